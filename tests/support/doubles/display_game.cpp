/*
 * Gives the synthetic game a screen size, a video-mode engine, a device with a vtable, and helpers
 * that run the game paths the display code patches. The Register and Make helpers install fakes
 * that capture caller-owned structs by reference, so those structs must outlive any call into the
 * fakes. The Call helpers check whether a routine's entry starts with the jump opcode. If it does,
 * they follow the jump to the patched code; otherwise they perform the unpatched effect directly,
 * such as writing the FOV variable.
 */
#include "tests/support/doubles/display_game.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "display/bordered_window.h"
#include "display/widescreen_sites.h"
#include "game/addresses.h"
#include "game/code.h"
#include "game/hud.h"

namespace sim {

// Both sizes are written as 4 raw bytes at the RsGlobal record's maximum fields.
void SetScreenSize(SyntheticGame& game, int32_t width, int32_t height) {
  const uintptr_t rs = game::En10(game::Sym::RsGlobal);
  game.Write(rs + offsetof(RsGlobalType, maximumWidth), &width, 4);
  game.Write(rs + offsetof(RsGlobalType, maximumHeight), &height, 4);
  // The two fields before them hold something else, so that reading the
  // size from the wrong pair shows.
  game.WriteU32(rs + 4, 640);
  game.WriteU32(rs + 8, 480);
}

// The fake counts each call, then picks an aspect. A non-zero override wins; otherwise the result
// is 16/9, about 1.778, when the widescreen preference byte is non-zero, and 4/3 otherwise. It
// stores the result in the aspect variable before returning it, so readers of either see the same
// value.
void RegisterStockCalculateAspectRatio(SyntheticGame& game, StockAspectFake& fake) {
  SyntheticGame* g = &game;
  game.RegisterFunction<float()>(
      game::En10(game::Sym::DrawCalculateAspectRatio),
      [g, &fake]() {
        ++fake.calls;
        const bool wide = *g->At(game::En10(game::Sym::MenuPrefsUseWideScreen)) != 0;
        const float a = fake.override != 0.0f ? fake.override : wide ? 16.0f / 9.0f : 4.0f / 3.0f;
        g->Write(game::En10(game::Sym::DrawAspectRatio), &a, 4);
        return a;
      },
      "CDraw::CalculateAspectRatio");
}

float CallAspectSite(SyntheticGame& game, uint32_t site) {
  // The site's call destination is decoded from the bytes now at the site, so a redirected call
  // reaches its new target.
  const uint32_t target = game::CallDestinationOf(site, game.At(site));
  return game::CallGame<float()>(target);
}

void CallSetFov(SyntheticGame& game, float fov) {
  const uint32_t entry = game::En10(game::Sym::DrawSetFov);
  // A patched entry is followed to its jump target with the FOV. An unpatched one only has the FOV
  // variable written.
  if (*game.At(entry) == game::kJumpOpcode) {
    game::CallGame<void(float)>(game::JumpDestinationOf(entry, game.At(entry)), fov);
    return;
  }
  game.Write(game::En10(game::Sym::DrawFov), &fov, 4);
}

void DrawViewPass(SyntheticGame& game, float fov) {
  CallSetFov(game, fov);
  // The FOV is set before the aspect calls, so each call sees it. The sites then run in the order
  // the built-in table lists them.
  for (uint32_t site : display::BuiltInWidescreenTables().aspectCalls) CallAspectSite(game, site);
}

std::vector<display::VideoModeInfo> SimVideoModes() {
  return {{640, 480, 32, 0}, {1280, 720, 32, 1}, {1600, 900, 32, 1}, {1920, 1080, 32, 1}};
}

void RegisterFakeEngine(SyntheticGame& game, FakeEngine& e) {
  // The instance is written only when non-zero, so a zero leaves the game's value as it was.
  if (e.instance) game.WriteU32(game::En10(game::Sym::RwEngineInstance), e.instance);
  game.RegisterFunction<uint32_t(uint32_t, int32_t, void*, void*, int32_t)>(
      game::En10(game::Sym::RwEngineDeviceRequest),
      [&e](uint32_t device, int32_t request, void* a, void* b, int32_t index) {
        e.requests.push_back({device, request, a, b, index});
        return e.deviceResult;
      },
      "RenderWare device request");
  game.RegisterFunction<int32_t()>(
      game::En10(game::Sym::RwEngineVideoModeCount),
      [&e]() {
        ++e.countCalls;
        return static_cast<int32_t>(e.modes.size());
      },
      "RwEngineGetNumVideoModes");
  game.RegisterFunction<uint32_t(void*, int32_t)>(
      game::En10(game::Sym::RwEngineVideoModeInfo),
      [&e](void* record, int32_t index) -> uint32_t {
        e.queried.push_back(index);
        // An index out of range, or listed in unreadable, returns 0 and copies nothing. Otherwise
        // the mode is copied into the record and its address comes back with the low bit set, so a
        // record at 0x1000 returns 0x1001.
        if (index < 0 || static_cast<size_t>(index) >= e.modes.size() ||
            std::find(e.unreadable.begin(), e.unreadable.end(), index) != e.unreadable.end())
          return 0;
        std::memcpy(record, &e.modes[static_cast<size_t>(index)], sizeof(display::VideoModeInfo));
        return game::AddrOf(record) | 1u;
      },
      "RwEngineGetVideoModeInfo");
  // The game's list: one pointer per adapter mode, null where it offers none.
  auto* list = static_cast<uint32_t*>(game.Allocate(4 * std::max<size_t>(e.modes.size(), 1)));
  game.RegisterFunction<uint32_t()>(
      game::En10(game::Sym::GameVideoModeList),
      [&e, list]() -> uint32_t {
        ++e.listCalls;
        // The list is refilled on each call. Entry i is null only where listed holds false at i,
        // and entries past the end of listed stay non-null. Under noList the list is still
        // refilled but null is returned.
        for (size_t i = 0; i < e.modes.size(); ++i)
          list[i] = (i < e.listed.size() && !e.listed[i]) ? 0 : 0x00B7F000u + static_cast<uint32_t>(i);
        return e.noList ? 0 : game::AddrOf(list);
      },
      "the game's video mode list");
  SyntheticGame* g = &game;
  game.RegisterFunction<void(void*)>(
      game::En10(game::Sym::SaveSettingsCallee),
      [&e, g](void* menu) {
        // Both video-mode variables are read when the call happens, so each save records the menu
        // state of that moment.
        int32_t a, b;
        std::memcpy(&a, g->At(game::En10(game::Sym::MenuVideoMode)), 4);
        std::memcpy(&b, g->At(game::En10(game::Sym::MenuSavedVideoMode)), 4);
        e.saves.push_back({menu, a, b});
      },
      "SaveSettings' callee");
}

uint32_t JumpTargetOf(SyntheticGame& game, uint32_t entry) {
  const uint32_t target = game::JumpDestinationOf(entry, game.At(entry));
  // A destination of 0 means no jump was decoded there; the test aborts with the address instead
  // of calling into nothing.
  if (target == 0) {
    std::fprintf(stderr, "synthetic game: no jump at 0x%08X\n", static_cast<unsigned>(entry));
    std::abort();
  }
  return target;
}

int32_t CallRwEngineSetSubSystem(SyntheticGame& game, int32_t index) {
  const uint32_t entry = game::En10(game::Sym::RwEngineSetSubSystem);
  // If patched, the jump target gets the index. Unpatched, the device request goes to instance +
  // 0x10, and any non-zero answer maps to 1, otherwise 0.
  if (*game.At(entry) == game::kJumpOpcode) return game::CallGame<int32_t(int32_t)>(JumpTargetOf(game, entry), index);
  const uint32_t instance = game.ReadU32(game::En10(game::Sym::RwEngineInstance));
  const uint32_t r = game::CallGame<uint32_t(uint32_t, int32_t, void*, void*, int32_t)>(
      game::En10(game::Sym::RwEngineDeviceRequest), instance + 0x10u, 0x10, nullptr, nullptr, index);
  return r != 0 ? 1 : 0;
}

namespace {

// The trampoline as the processor would run it: its displaced bytes hold a
// call of SaveSettings' callee on the menu object and a jump back behind the
// entry, where the game's save goes on (nothing more of it is simulated).
void RunTrampoline(uint32_t trampoline, void* menu) {
  // The trampoline is read as bytes at its own address: a fixed four-byte prologue, a call decoded
  // at offset 4 and a jump at offset 9.
  const auto* t = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(trampoline));
  static constexpr uint8_t kPrologue[4] = {0x53, 0x55, 0x89, 0xCB};
  const uint32_t callee = game::CallDestinationOf(trampoline + 4, t + 4);
  const uint32_t back = game::JumpDestinationOf(trampoline + 9, t + 9);
  // The trampoline runs only if the prologue matches, a call target exists and the jump goes back
  // to SaveSettings + 9. Otherwise the test aborts.
  if (std::memcmp(t, kPrologue, 4) != 0 || callee == 0 || back != game::En10(game::Sym::SaveSettings) + 9) {
    std::fprintf(stderr, "synthetic game: the settings-save trampoline is not runnable\n");
    std::abort();
  }
  game::CallGameThis<void(void*)>(callee, menu);
}

}  // namespace

void CallSaveSettings(SyntheticGame& game, void* menu) {
  const uint32_t entry = game::En10(game::Sym::SaveSettings);
  // An unpatched entry calls the callee directly on the menu object.
  if (*game.At(entry) != game::kJumpOpcode) {
    game::CallGameThis<void(void*)>(game::En10(game::Sym::SaveSettingsCallee), menu);
    return;
  }
  const uint32_t trampoline = static_cast<uint32_t>(display::BorderedWindow().trampoline);
  game::seam::Entry existing;
  // The runner is registered only once per trampoline address, so repeated saves reuse the first
  // registration.
  if (!game::seam::Find(trampoline, existing))
    game.RegisterFunction<void(void*)>(
        trampoline, [trampoline](void* m) { RunTrampoline(trampoline, m); }, "settings-save trampoline");
  game::CallGameThis<void(void*)>(JumpTargetOf(game, entry), menu);
}

void MakeFakeDevice(SyntheticGame& game, FakeDevice& d) {
  auto* vtable = static_cast<uint32_t*>(game.Allocate(4 * 16));
  auto* device = static_cast<uint32_t*>(game.Allocate(16));
  device[0] = game::AddrOf(vtable);
  d.device = game::AddrOf(device);
  d.vtable = game::AddrOf(vtable);
  const uint32_t nothing = static_cast<uint32_t>(game.NewFakeFunctionAddress());
  game.RegisterFunction<int32_t(void*)>(
      nothing, [](void*) { return 0; }, "Direct3D device method");
  // Slots 0 to 14 share one method that returns 0. The two named slots are then pointed at their
  // own fakes.
  for (uint32_t i = 0; i < 15; ++i) vtable[i] = nothing;
  d.getDisplayMode = static_cast<uint32_t>(game.NewFakeFunctionAddress());
  d.reset = static_cast<uint32_t>(game.NewFakeFunctionAddress());
  vtable[game::d3d8::kGetDisplayModeSlot] = d.getDisplayMode;
  vtable[game::d3d8::kResetSlot] = d.reset;
  game.RegisterFunction<int32_t(void*, void*)>(
      d.getDisplayMode,
      [&d](void*, void* out) {
        ++d.getDisplayModeCalls;
        // The mode is always 1920 x 1080 at 60 with the chosen format. It is written only when the
        // result is non-negative, so a negative result leaves the output untouched.
        game::d3d8::DisplayMode mode{1920, 1080, 60, d.displayFormat};
        if (d.displayResult >= 0) std::memcpy(out, &mode, sizeof(mode));
        return d.displayResult;
      },
      "IDirect3DDevice8::GetDisplayMode");
  game.RegisterFunction<int32_t(void*, void*)>(
      d.reset,
      [&d](void* device, void* parameters) {
        game::d3d8::PresentParameters p{};
        // A null parameter block is recorded as all zeros, and the device address is recorded with
        // it.
        if (parameters) std::memcpy(&p, parameters, sizeof(p));
        d.resets.push_back(p);
        d.resetDevices.push_back(game::AddrOf(device));
        return d.resetResult;
      },
      "IDirect3DDevice8::Reset");
}

void PublishDevice(SyntheticGame& game, const FakeDevice& d) {
  game.WriteU32(game::En10(game::Sym::D3dDevice), d.device);
}

int32_t CallGameReset(SyntheticGame& game, const game::d3d8::PresentParameters& parameters) {
  const uint32_t call = game::En10(game::Sym::D3dResetCall);
  const uint8_t* code = game.At(call);
  uint32_t deviceVariable, parametersAt;
  std::memcpy(&deviceVariable, code + 1, 4);
  std::memcpy(&parametersAt, code + 6, 4);
  // The call site must match a fixed byte pattern. The 32-bit operands at offsets 1 and 6 give the
  // device variable and the parameter block, and byte 15 gives the vtable offset.
  if (code[0] != 0xA1 || code[5] != 0x68 || code[10] != 0x50 || code[11] != 0x8B || code[12] != 0x08 ||
      code[13] != 0xFF || code[14] != 0x51) {
    std::fprintf(stderr, "synthetic game: 0x%08X is not the Reset call\n", static_cast<unsigned>(call));
    std::abort();
  }
  // The parameters go into the game's own block. The device is then loaded from its variable, its
  // vtable from the device's first word, and the method from the vtable at that offset. The method
  // is called with the standard calling convention.
  game.Write(parametersAt, &parameters, sizeof(parameters));
  const uint32_t device = game.ReadU32(deviceVariable);
  const uint32_t vtable = game.ReadU32(device);
  const uint32_t slot = game.ReadU32(vtable + code[15]);
  return game::CallGameStd<int32_t(void*, void*)>(slot, reinterpret_cast<void*>(uintptr_t{device}),
                                                  game.At(parametersAt));
}

game::d3d8::PresentParameters FullScreenParameters(uint32_t width, uint32_t height) {
  game::d3d8::PresentParameters p{};
  p.backBufferWidth = width;
  p.backBufferHeight = height;
  p.backBufferFormat = 23;  // R5G6B5: the full-screen request's own format
  p.backBufferCount = 1;
  p.swapEffect = 1;
  p.windowed = 0;
  p.enableAutoDepthStencil = 1;
  p.autoDepthStencilFormat = 80;
  p.fullScreenRefreshRate = 60;
  p.fullScreenPresentationInterval = 1;
  return p;
}

void SetGameWindowHandle(SyntheticGame& game, uint32_t handle) {
  // The 16-byte record holds the handle in its first word, and RsGlobal's platform state is
  // pointed at it.
  auto* record = static_cast<uint32_t*>(game.Allocate(16));
  record[0] = handle;
  game.WriteU32(game::En10(game::Sym::RsGlobal) + offsetof(RsGlobalType, platformState), game::AddrOf(record));
}

}  // namespace sim
