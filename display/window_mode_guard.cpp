/*
 * Keeps the game in the bordered window that the load-time mode substitution set up, and keeps the
 * Direct3D device from going full screen. Each UpdateWindowModeGuard call first runs
 * EnforceBorderedWindow, which reports once on the load-time outcome and then lets KeepWindow
 * restore the window's style, size and place. It then decides, once a device exists, whether to
 * wrap the device's Reset slot. DeviceResetHook turns full-screen Reset requests into windowed
 * ones before calling the entry it replaced. Guard state lives in Display().guard, while the
 * window size, anchor and substitution flag come from BorderedWindow().
 */
#include "display/window_mode_guard.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/crash_diagnostics.h"
#include "core/log.h"
#include "core/text_format.h"
#include "display/bordered_window.h"
#include "display/state.h"
#include "display/window_placement.h"
#include "game/addresses.h"
#include "game/binding.h"
#include "game/call.h"
#include "game/code.h"
#include "game/d3d8.h"
#include "game/hud.h"
#include "game/patch.h"
#include "platform/clock.h"
#include "platform/window.h"

namespace display {

namespace {

WindowGuardState& G() { return Display().guard; }

const RsGlobalType& Rs() { return *reinterpret_cast<const RsGlobalType*>(game::Resolve(game::Sym::RsGlobal)); }

std::string Describe(uint32_t address) {
  char text[96];
  core::DescribeCodeAddress(text, sizeof(text), address);
  return text;
}

// Runs once, from the first EnforceBorderedWindow call. Menu video modes are restored before the
// report whenever a mode was substituted, and the report picks one of four outcomes from the
// bordered-window record and RsGlobal's size.
void FirstCallReport() {
  BorderedWindowState& b = BorderedWindow();
  core::WriteLogLine(std::string("Window mode guard: ") + b.borderedWindowStatus);
  if (!b.installed) return;
  if (b.videoModeSubstituted) RestoreMenuVideoModes();
  char line[360];
  const RsGlobalType& rs = Rs();
  if (!b.modeSelectionRan) {
    std::snprintf(line, sizeof(line),
                  "Window mode guard: bordered window off - RwEngineSetSubSystem ran before the ASI patch");
  } else if (!b.videoModeSubstituted) {
    std::snprintf(
        line, sizeof(line), "Window mode guard: bordered window off - %s (selected mode %d is %dx%dx%d flags=%d)",
        b.videoModeStatus, b.userModeIndex, b.userMode.width, b.userMode.height, b.userMode.depth, b.userMode.flags);
  } else if (rs.maximumWidth == b.windowWidth && rs.maximumHeight == b.windowHeight) {
    std::snprintf(line, sizeof(line),
                  "Window mode guard: video mode %d (%dx%dx%d) replaced by %d (%dx%dx%d) for this session only, "
                  "RsGlobal %dx%d; gta_vc.set keeps mode %d (menu prefs restored %ld)",
                  b.userModeIndex, b.userMode.width, b.userMode.height, b.userMode.depth, b.chosenModeIndex,
                  b.chosenMode.width, b.chosenMode.height, b.chosenMode.depth, rs.maximumWidth, rs.maximumHeight,
                  b.userModeIndex, static_cast<long>(b.menuPrefsRestored));
  } else {
    // Clearing videoModeSubstituted below makes every later KeepWindow call return at once.
    std::snprintf(line, sizeof(line),
                  "Window mode guard: bordered window off - mode %d chosen but RsGlobal is %dx%d (vcmp-game.dll did "
                  "not take it); gta_vc.set keeps mode %d",
                  b.chosenModeIndex, rs.maximumWidth, rs.maximumHeight, b.userModeIndex);
    // The game did not open the chosen size: the window is left alone.
    b.videoModeSubstituted = false;
  }
  core::WriteLogLine(line);
}

// The game window's handle, when RsGlobal's platform record can be read.
uintptr_t GameWindow() {
  // platformState is an address whose first four bytes hold the handle; 0 or an unreadable address
  // gives 0, which KeepWindow treats as no window yet.
  const uint32_t record = Rs().platformState;
  if (record == 0 || !game::IsMemoryRangeReadable(reinterpret_cast<const void*>(uintptr_t{record}), 4)) return 0;
  return game::ReadGame<uint32_t>(record);
}

void KeepWindow() {
  BorderedWindowState& b = BorderedWindow();
  WindowGuardState& g = G();
  if (!b.videoModeSubstituted) return;
  // Ticks are cut to 32 bits, and the unsigned subtraction stays correct across a wrap. Before the
  // first placement every call checks; after it, checks happen at most once per
  // kGuardCheckEveryMs.
  const auto now = static_cast<uint32_t>(platform::TickCount64());
  if (g.applied && now - g.lastCheckMs < kGuardCheckEveryMs) return;
  g.lastCheckMs = now;

  const uintptr_t window = GameWindow();
  // A minimized window is left as it is.
  if (window == 0 || !platform::IsWindowHandle(window) || platform::IsWindowMinimized(window)) return;
  uint32_t style = 0, exStyle = 0;
  if (!platform::ReadWindowStyles(window, style, exStyle)) return;
  const uint32_t wanted = WantedWindowStyle(style);
  const bool topmost = (exStyle & platform::kExStyleTopmost) != 0;
  platform::WindowRect client;
  if (!platform::ReadClientRect(window, client)) return;
  // Nothing is changed unless WindowNeedsCorrection asks for it, given whether a placement
  // happened, the style, the client size, the wanted size and the topmost bit.
  if (!WindowNeedsCorrection(g.applied, style, client, b.windowWidth, b.windowHeight, topmost)) return;

  if (style != wanted) platform::WriteWindowStyle(window, wanted);
  platform::WindowRect outer{0, 0, b.windowWidth, b.windowHeight};
  // The outer size is the wanted client size grown by the wanted style's frame, with the topmost
  // bit left out, so the client area ends up windowWidth by windowHeight.
  if (!platform::AdjustWindowRectFor(outer, wanted, exStyle & ~platform::kExStyleTopmost)) return;
  platform::WindowRect rect, monitor, work;
  if (!platform::ReadWindowRect(window, rect) || !platform::ReadNearestMonitor(window, monitor, work)) return;
  const WindowPosition at =
      PlaceBorderedWindow(g.applied, rect, monitor, work, outer.Width(), outer.Height(), b.windowAnchor);
  uint32_t flags = platform::kPlaceNoActivate | platform::kPlaceFrameChanged;
  // For a topmost window the z-order may change, so the placement can drop the topmost bit that
  // the log line reports.
  if (!topmost) flags |= platform::kPlaceNoZOrder;
  platform::PlaceWindowNotTopmost(window, at.x, at.y, outer.Width(), outer.Height(), flags);

  // Every placement is counted and marks the window applied. Only the first kGuardLogCap
  // placements get a log line, read back after the move.
  ++g.placements;
  g.applied = true;
  if (g.placements > kGuardLogCap) return;
  uint32_t styleNow = 0, exNow = 0;
  platform::ReadWindowStyles(window, styleNow, exNow);
  platform::WindowRect rectNow, clientNow;
  platform::ReadWindowRect(window, rectNow);
  platform::ReadClientRect(window, clientNow);
  char line[300];
  std::snprintf(line, sizeof(line),
                "Window mode guard: bordered window #%ld style 0x%08lX -> 0x%08lX%s, window %ld,%ld %ldx%ld, client "
                "%ldx%ld (wanted %dx%d)",
                static_cast<long>(g.placements), static_cast<unsigned long>(style),
                static_cast<unsigned long>(styleNow), topmost ? " (topmost removed)" : "",
                static_cast<long>(rectNow.left), static_cast<long>(rectNow.top), static_cast<long>(rectNow.Width()),
                static_cast<long>(rectNow.Height()), static_cast<long>(clientNow.Width()),
                static_cast<long>(clientNow.Height()), b.windowWidth, b.windowHeight);
  core::WriteLogLine(line);
}

// Decides once whether and how the device's Reset is wrapped; undecided
// while the game has no device yet.
void DecideResetGuard() {
  // resetDecided is set on every outcome except a null device. The decision is therefore retried
  // on each call until the game has created its device, and made only once after that.
  WindowGuardState& g = G();
  std::string reason;
  if (!DetectWindowMode(reason)) {
    g.resetDecided = true;
    core::WriteLogLine("Window mode guard: off - " + reason);
    return;
  }
  const uintptr_t call = game::Resolve(game::Sym::D3dResetCall);
  if (!game::CompareCommittedBytes(reinterpret_cast<const void*>(call), kResetCallBytes)) {
    g.resetDecided = true;
    core::WriteLogLine("Window mode guard: off - RenderWare Reset call site not the 1.0 EN code");
    return;
  }
  const uint32_t device = game::ReadGame<uint32_t>(game::Resolve(game::Sym::D3dDevice));
  if (device == 0) return;
  g.resetDecided = true;
  const uint32_t vtable = game::IsMemoryRangeReadable(reinterpret_cast<const void*>(uintptr_t{device}), 4)
                              ? game::ReadGame<uint32_t>(device)
                              : 0;
  if (vtable == 0 ||
      !game::IsMemoryRangeReadable(reinterpret_cast<const void*>(uintptr_t{vtable}), game::d3d8::kVtableKnownBytes)) {
    core::WriteLogLine("Window mode guard: off - device vtable unreadable");
    return;
  }
  // The previous entry and the slot are saved before the slot is written, since the hook calls
  // savedReset. If the write is refused, resetSlot goes back to 0, which stops
  // UpdateWindowModeGuard from checking the slot.
  const uintptr_t slot = game::VtableSlotAddress(vtable, game::d3d8::kResetSlot);
  g.savedReset = game::ReadGame<uint32_t>(slot);
  g.resetSlot = slot;
  // A vtable is data: written without an instruction-cache flush.
  game::PatchPlan plan;
  plan.SetFlushAfterWrite(false);
  plan.AddEntry(slot, game::CodeAddress(&DeviceResetHook));
  if (!plan.Apply()) {
    g.resetSlot = 0;
    core::WriteLogLine("Window mode guard: off - VirtualProtect failed");
    return;
  }
  core::WriteLogLine("Window mode guard: on - device " + core::FormatHex32(device) + " vtable " +
                     core::FormatHex32(vtable) + " (" + Describe(vtable) + ") Reset slot wrapped, previous " +
                     core::FormatHex32(g.savedReset) + " (" + Describe(g.savedReset) +
                     "); full-screen Reset requests reach WndMode already windowed");
}

}  // namespace

// firstCallDone is set before the report, so the report is written only once.
void EnforceBorderedWindow() {
  WindowGuardState& g = G();
  if (!g.firstCallDone) {
    g.firstCallDone = true;
    FirstCallReport();
  }
  KeepWindow();
}

void UpdateWindowModeGuard() {
  EnforceBorderedWindow();
  WindowGuardState& g = G();
  if (!g.resetDecided) DecideResetGuard();
  // Nothing is logged while the slot still holds DeviceResetHook. The first time it holds anything
  // else, that is reported once, and the slot is not read again.
  if (!g.resetDecided || g.resetSlot == 0 || g.replacementReported) return;
  const uint32_t now = game::ReadGame<uint32_t>(g.resetSlot);
  if (now == game::CodeAddress(&DeviceResetHook)) return;
  g.replacementReported = true;
  core::WriteLogLine("Window mode guard: Reset slot was replaced afterwards by " + Describe(now) +
                     " (guard still runs if that hook calls the previous one)");
}

// Null parameters and windowed requests go to the previous Reset untouched. A full-screen request
// queries the current display mode through the device's own vtable, and WindowedResetParameters
// builds a windowed copy from the query's format, told whether the query succeeded (a non-negative
// result). The caller's parameters are left as they were, and the previous Reset's result is
// returned unchanged.
int32_t QL_STDCALL DeviceResetHook(void* device, void* parameters) {
  WindowGuardState& g = G();
  auto* requested = static_cast<game::d3d8::PresentParameters*>(parameters);
  if (!requested || requested->windowed != 0)
    return game::CallGameStd<int32_t(void*, void*)>(g.savedReset, device, parameters);
  game::d3d8::DisplayMode mode{};
  const uint32_t vtable = game::ReadGame<uint32_t>(reinterpret_cast<uintptr_t>(device));
  const uint32_t getDisplayMode = game::ReadVtableSlot(vtable, game::d3d8::kGetDisplayModeSlot);
  const int32_t queried = game::CallGameStd<int32_t(void*, void*)>(getDisplayMode, device, &mode);
  game::d3d8::PresentParameters copy = WindowedResetParameters(*requested, queried >= 0, mode.format);
  const int32_t result = game::CallGameStd<int32_t(void*, void*)>(g.savedReset, device, &copy);
  ++g.wrappedResets;
  if (g.wrappedResets <= kGuardLogCap) {
    char line[200];
    std::snprintf(line, sizeof(line),
                  "Window mode guard: device Reset #%ld passed on as windowed %ux%u format=%lu (WndMode re-subclass "
                  "skipped) -> 0x%08lX",
                  static_cast<long>(g.wrappedResets), static_cast<unsigned>(copy.backBufferWidth),
                  static_cast<unsigned>(copy.backBufferHeight), static_cast<unsigned long>(copy.backBufferFormat),
                  static_cast<unsigned long>(static_cast<uint32_t>(result)));
    core::WriteLogLine(line);
  }
  return result;
}

}  // namespace display
