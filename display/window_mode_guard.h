#pragma once
// The window-mode guard (1.0 EN, under WndMode): once per drawn frame it
// reports the bordered window's load-time outcome, keeps the game window in
// the bordered window's shape and place, and wraps the Direct3D device's
// Reset so that a full-screen reset stays windowed.
#include <cstdint>

#include "game/game_addr.h"

namespace display {

void UpdateWindowModeGuard();
// The first-call report, then the upkeep of the window.
void EnforceBorderedWindow();
// What stands in the device's Reset slot (stdcall, as the device's methods).
int32_t QL_STDCALL DeviceResetHook(void* device, void* parameters);

// RenderWare's Reset call: load the device from 0x7897A8, push the
// presentation parameters (0xA0FD04) and the device, call slot 14.
inline constexpr uint8_t kResetCallBytes[16] = {0xA1, 0xA8, 0x97, 0x78, 0x00, 0x68, 0x04, 0xFD,
                                                0xA0, 0x00, 0x50, 0x8B, 0x08, 0xFF, 0x51, 0x38};

constexpr int32_t kGuardLogCap = 20;
constexpr uint32_t kGuardCheckEveryMs = 250;

}  // namespace display
