#pragma once
// The parts of the game's Direct3D 8 device that the plug-in touches: two
// vtable slots and the two records they take.
#include <cstddef>
#include <cstdint>

namespace game::d3d8 {

constexpr uint32_t kGetDisplayModeSlot = 8;  // (device, D3DDISPLAYMODE*)
constexpr uint32_t kResetSlot = 14;          // (device, D3DPRESENT_PARAMETERS*)
constexpr uint32_t kVtableKnownBytes = 60;   // through the Reset slot

struct DisplayMode {
  uint32_t width;
  uint32_t height;
  uint32_t refreshRate;
  uint32_t format;
};
static_assert(sizeof(DisplayMode) == 16);

struct PresentParameters {
  uint32_t backBufferWidth;
  uint32_t backBufferHeight;
  uint32_t backBufferFormat;
  uint32_t backBufferCount;
  uint32_t multiSampleType;
  uint32_t swapEffect;
  uint32_t deviceWindow;
  uint32_t windowed;
  uint32_t enableAutoDepthStencil;
  uint32_t autoDepthStencilFormat;
  uint32_t flags;
  uint32_t fullScreenRefreshRate;
  uint32_t fullScreenPresentationInterval;
};
static_assert(sizeof(PresentParameters) == 52);
static_assert(offsetof(PresentParameters, windowed) == 28);

}  // namespace game::d3d8
