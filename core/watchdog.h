#pragma once
// The watchdog: a thread that wakes once a second and notes in the log when
// the game stops drawing frames, telling a pause (window minimized or in the
// background, the game's own menu) from a stall.
#include <cstddef>
#include <cstdint>

namespace core {

constexpr int32_t kWatchdogPausedCap = 120;
constexpr int32_t kWatchdogStallCap = 30;
constexpr size_t kWatchdogLineCapacity = 400;

struct WatchdogState {
  uint32_t lastFrame = 0;
  int32_t silentSeconds = 0;  // seconds without a new frame
  int32_t stallSeconds = 0;   // of those, seconds outside any pause
  int32_t stallReports = 0;
  int32_t pausedReports = 0;
  bool stallReported = false;
  bool pausedReported = false;
  bool lastPauseWasMenu = false;
};

// What one silent second looks like.
struct WatchdogSilence {
  uint64_t tick = 0;
  uint32_t frame = 0;
  const char* stage = "";
  bool windowKnown = false;
  bool windowMinimized = false;
  bool windowBackground = false;
  bool menuActive = false;  // the game's menu byte is known, readable and set
};

// Lines one second produces (at most two: a report and its cap line).
struct WatchdogLines {
  char text[2][kWatchdogLineCapacity];
  size_t length[2] = {};
  int count = 0;
};

// A new frame since the last second: the resume line when the silence lasted
// 3 s or more, then the state starts over. False when the frame is the same.
bool WatchdogFrameSeen(WatchdogState& state, uint32_t frame, uint64_t tick, WatchdogLines& out);
// One more second without a frame: a pause or stall line when due.
void WatchdogSilentSecond(WatchdogState& state, const WatchdogSilence& silence, WatchdogLines& out);

// One wake-up of the watchdog thread: reads the frame counter, the game
// window and the menu byte, and appends what is due to the log. `window` is
// the thread's cache of the game window.
void WatchdogTick(WatchdogState& state, uintptr_t& window);
// The thread procedure; never returns.
void WatchdogThread();

// First drawn frame: records the game menu's active byte (when the menu
// binding is known), and once per process the game thread and the watchdog
// thread.
void StartWatchdog(bool menuBindingVerified);
uint32_t WatchdogGameThreadId();
uintptr_t WatchdogMenuByteAddress();

void ResetWatchdogForTest();

}  // namespace core
