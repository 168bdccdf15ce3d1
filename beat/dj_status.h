#pragma once
// What the DJ clock tells the player and the outside tools: its state number
// with the log line and help texts on each change, the audio bridge
// announcements, and the status file "QuorlatineDJClock.json".
#include <cstdint>
#include <optional>
#include <string>

#include "beat/beat_clock.h"

namespace beat {

// 0 off, 1 waiting, 2 live, 3 socket error.
int32_t DjClockStateNumber(bool djMode, int32_t socketError, bool live);

// What has been said about the DJ clock so far in this process.
struct DjClockReport {
  int32_t lastLogged = -1;
  bool connectedShown = false;
  bool waitingShown = false;
};

// On a change of state: the log line and the help text to show (empty when
// none is due: "connected" only the first time, "waiting" once and only while
// "connected" was never shown, the socket error every time).
struct DjClockAnnouncement {
  std::string logLine;
  std::string helpText;
};
std::optional<DjClockAnnouncement> ReportDjClockState(DjClockReport& report, int32_t state,
                                                      int32_t socketError, bool malibuLayout);

// The audio bridge state last announced; -1 while DJ mode is off or no status
// packet was accepted yet.
struct DjAudioReport {
  int32_t lastAnnounced = -1;
};
// The log line when kind (GetDjAudioState) changed; the caller then shows the
// bridge's status text in the help box.
std::optional<std::string> ReportDjAudioState(DjAudioReport& report, bool djMode, bool anyStatusAccepted,
                                              int32_t kind);

// The status file is rewritten at most every 500 ms (tick = GetTickCount64).
inline constexpr const char* kDjClockStatusFileName = "QuorlatineDJClock.json";
bool DjStatusFileDue(uint64_t& nextTick, uint64_t tick);

// The receiver's state as the status file shows it.
struct DjClockStatusInput {
  bool live = false;             // DjClockLive
  DjClockTiming clock;           // of the receiver's DjClockState
  uint64_t packets = 0;          // datagrams committed
  uint64_t nowMs = 0;            // NowMs
  double offsetMs = 0.0;         // [DJClock] OffsetMs
  int32_t socketError = 0;       // the receiver's last socket error
  int32_t audioKind = 0;         // GetDjAudioState now
  int32_t audioState = 0;        // the last status packet's raw state
  int32_t audioDelayMs = -1;
  uint32_t audioLossPermille = 0;
  uint64_t audioPackets = 0;     // status packets accepted
  uint64_t audioRejected = 0;    // status packets rejected
};

// One JSON object on one line, without a line end; the form with `out`
// appends to it.
std::string FormatDjClockStatusJson(const DjClockStatusInput& in);
void FormatDjClockStatusJson(const DjClockStatusInput& in, std::string& out);

}  // namespace beat
