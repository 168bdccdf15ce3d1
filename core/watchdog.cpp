/*
 * A detached thread wakes each second and compares the game's frame counter with the last value it
 * saw. A new frame closes a silence of 3 s or more with a resume line and clears the per-silence
 * state. A repeated value counts as one more silent second, classed as a window pause, a menu
 * pause or a stall, each with its own schedule and per-process cap. Lines go into a two-slot
 * buffer and are appended after the decision.
 */
#include "core/watchdog.h"

#include <atomic>
#include <cinttypes>
#include <cstdio>

#include "core/crash_diagnostics.h"
#include "core/stage.h"
#include "game/addresses.h"
#include "game/binding.h"
#include "platform/clock.h"
#include "platform/diagnostics.h"
#include "platform/threads.h"

namespace core {

namespace {

constinit std::atomic<uint32_t> g_gameThreadId{0};
constinit std::atomic<uintptr_t> g_menuByte{0};
constinit std::atomic<bool> g_started{false};

template <class... Args>
void AddLine(WatchdogLines& out, const char* format, Args... args) {
  if (out.count >= 2) return;
  int n = std::snprintf(out.text[out.count], kWatchdogLineCapacity, format, args...);
  if (n < 0) return;
  // snprintf returns the length it wanted, so a 450-character line is cut and its length is
  // recorded as 399.
  out.length[out.count] = static_cast<size_t>(n) < kWatchdogLineCapacity ? static_cast<size_t>(n)
                                                                         : kWatchdogLineCapacity - 1;
  ++out.count;
}

void AddPausedCapLine(WatchdogState& st, uint64_t tick, WatchdogLines& out) {
  // Only the report that brings the count to the cap, the 120th, adds this line, because
  // PauseLineDue refuses every later one.
  if (st.pausedReports == kWatchdogPausedCap)
    AddLine(out, "%" PRIu64 " WATCHDOG cap reached (%" PRId32 " paused reports per process): further paused lines suppressed\n",
            tick, kWatchdogPausedCap);
}

// A pause line is due on the first report of this kind and every 60 s after;
// a change of kind reports at once.
bool PauseLineDue(const WatchdogState& st, bool menu) {
  if (st.pausedReports >= kWatchdogPausedCap || st.silentSeconds < 3) return false;
  // A menu pause reported at 3 s stays quiet from 4 to 59 s and reports again at 60 s. A switch to
  // a window pause at 10 s reports at once.
  bool sameKindRepeat = st.pausedReported && st.lastPauseWasMenu == menu && st.silentSeconds % 60 != 0;
  return !sameKindRepeat;
}

}  // namespace

bool WatchdogFrameSeen(WatchdogState& st, uint32_t frame, uint64_t tick, WatchdogLines& out) {
  if (frame == st.lastFrame) return false;
  int32_t s = st.silentSeconds;
  // The generic line is used when a stall was reported or no pause was. Otherwise the line names
  // the last pause kind.
  if (s >= 3) {
    if (st.stallReported || !st.pausedReported)
      AddLine(out, "%" PRIu64 " WATCHDOG: frames resumed after about %" PRId32 " s\n", tick, s);
    else if (st.lastPauseWasMenu)
      AddLine(out, "%" PRIu64 " WATCHDOG: paused (game menu) ended; frames resumed after about %" PRId32 " s\n", tick, s);
    else
      AddLine(out,
              "%" PRIu64 " WATCHDOG: paused (window minimized/background) ended; frames resumed after about %" PRId32
              " s\n",
              tick, s);
  }
  st.lastFrame = frame;
  st.silentSeconds = 0;
  st.stallSeconds = 0;
  st.stallReported = false;
  st.pausedReported = false;
  st.lastPauseWasMenu = false;
  return true;
}

void WatchdogSilentSecond(WatchdogState& st, const WatchdogSilence& in, WatchdogLines& out) {
  // silentSeconds counts every silent second. stallSeconds is zeroed by each pause second, so a
  // stall that follows a pause starts its schedule over.
  st.silentSeconds += 1;
  int32_t s = st.silentSeconds;

  // A minimized or background window takes precedence over the menu, but only when the window
  // state is known.
  if (in.windowKnown && (in.windowMinimized || in.windowBackground)) {
    st.stallSeconds = 0;
    if (PauseLineDue(st, false)) {
      st.pausedReports += 1;
      st.pausedReported = true;
      st.lastPauseWasMenu = false;
      AddLine(out,
              "%" PRIu64 " WATCHDOG: paused (window %s) for about %" PRId32
              " s; no frame drawn; last plugin stage=%s; frame=%" PRIu32 "\n",
              in.tick, in.windowMinimized ? "minimized" : "background", s, in.stage, in.frame);
      AddPausedCapLine(st, in.tick, out);
    }
    return;
  }

  if (in.menuActive) {
    st.stallSeconds = 0;
    if (PauseLineDue(st, true)) {
      st.pausedReports += 1;
      st.pausedReported = true;
      st.lastPauseWasMenu = true;
      AddLine(out,
              "%" PRIu64 " WATCHDOG: paused (game menu) for about %" PRId32
              " s; no frame drawn; last plugin stage=%s; frame=%" PRIu32 "\n",
              in.tick, s, in.stage, in.frame);
      AddPausedCapLine(st, in.tick, out);
    }
    return;
  }

  st.stallSeconds += 1;
  int32_t t = st.stallSeconds;
  // Stall lines come at 3, 10, 20 and 30 s of stall and on, up to 30 per process, and the 30th
  // also brings the cap line.
  if (st.stallReports < kWatchdogStallCap && (t == 3 || t % 10 == 0)) {
    st.stallReported = true;
    st.stallReports += 1;
    AddLine(out,
            "%" PRIu64 " WATCHDOG: no frame drawn for about %" PRId32 " s; last plugin stage=%s; frame=%" PRIu32
            "; window=%s\n",
            in.tick, s, in.stage, in.frame, in.windowKnown ? "foreground" : "unknown");
    if (st.stallReports == kWatchdogStallCap)
      AddLine(out,
              "%" PRIu64 " WATCHDOG cap reached (%" PRId32
              " stall reports per process): further stall lines suppressed; resume lines still logged\n",
              in.tick, kWatchdogStallCap);
  }
}

void WatchdogTick(WatchdogState& st, uintptr_t& window) {
  WatchdogLines lines;
  uint32_t frame = FrameCounter.load(std::memory_order_relaxed);
  uint64_t tick = platform::TickCount64();
  if (!WatchdogFrameSeen(st, frame, tick, lines)) {
    WatchdogSilence in;
    in.tick = tick;
    in.frame = frame;
    in.stage = LastPluginStage.load(std::memory_order_relaxed);
    platform::WindowFacts w = platform::ProbeGameWindow(g_gameThreadId.load(), window);
    in.windowKnown = w.known;
    in.windowMinimized = w.minimized;
    in.windowBackground = w.background;
    uintptr_t menu = g_menuByte.load();
    // The byte is read only once the address is nonzero and the range is readable.
    in.menuActive = menu != 0 && game::IsMemoryRangeReadable(reinterpret_cast<const void*>(menu), 1) &&
                    *reinterpret_cast<const volatile uint8_t*>(menu) != 0;
    WatchdogSilentSecond(st, in, lines);
  }
  for (int i = 0; i < lines.count; ++i) AppendDiagnosticText(lines.text[i], lines.length[i]);
}

void WatchdogThread() {
  WatchdogState st;
  // Starting from the current counter keeps the first tick from treating frames drawn before the
  // thread began as new.
  st.lastFrame = FrameCounter.load(std::memory_order_relaxed);
  uintptr_t window = 0;
  for (;;) {
    platform::SleepMs(1000);
    WatchdogTick(st, window);
  }
}

void StartWatchdog(bool menuBindingVerified) {
  if (menuBindingVerified) {
    uintptr_t manager = game::Resolve(game::Sym::FrontEndMenuManager);
    if (manager) g_menuByte.store(manager + game::kMenuActiveOffset);
  }
  // exchange returns the earlier value, so only the first call records the calling thread as the
  // game thread and starts the watchdog. The menu address above is still stored on every verified
  // call.
  if (g_started.exchange(true)) return;
  g_gameThreadId.store(platform::CurrentThreadId());
  platform::StartDetachedThread(&WatchdogThread);
}

uint32_t WatchdogGameThreadId() { return g_gameThreadId.load(); }
uintptr_t WatchdogMenuByteAddress() { return g_menuByte.load(); }

void ResetWatchdogForTest() {
  g_gameThreadId.store(0);
  g_menuByte.store(0);
  g_started.store(false);
}

}  // namespace core
