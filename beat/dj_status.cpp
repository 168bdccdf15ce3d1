/*
 * Pure helpers that turn the DJ clock's flags into a state number, decide from report structs kept
 * by the caller which log lines and help texts are due on a change, throttle the status file and
 * format its JSON line. Each report call updates its struct.
 */
#include "beat/dj_status.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>

#include "core/text_format.h"

namespace beat {

int32_t DjClockStateNumber(bool djMode, int32_t socketError, bool live) {
  if (!djMode) return 0;
  // A socket error outranks liveness: in DJ mode any nonzero error gives 3, even while a clock is
  // live.
  if (socketError != 0) return 3;
  return live ? 2 : 1;
}

std::optional<DjClockAnnouncement> ReportDjClockState(DjClockReport& report, int32_t state,
                                                      int32_t socketError, bool malibuLayout) {
  if (state == report.lastLogged) return std::nullopt;
  report.lastLogged = state;
  DjClockAnnouncement a;
  a.logLine = "DJ clock state=" + std::to_string(state) +
              " (0 off, 1 waiting, 2 live, 3 socket error) WSA=" + std::to_string(socketError);
  if (state == 3) {
    a.helpText = "DJ clock: socket error; see log";
  } else if (state == 2) {
    if (!report.connectedShown) a.helpText = "DJ clock connected";
    // Set on every entry to state 2, so later returns to state 2 give a log line without a help
    // text.
    report.connectedShown = true;
  } else if (state == 1 && !report.waitingShown && !report.connectedShown) {
    report.waitingShown = true;
    a.helpText = malibuLayout ? "DJ mode: waiting for rhythm. F11 menu, DJ mode: local music"
                              : "DJ mode: waiting for rhythm. F2: local music";
  }
  return a;
}

std::optional<std::string> ReportDjAudioState(DjAudioReport& report, bool djMode, bool anyStatusAccepted,
                                              int32_t kind) {
  if (!djMode || !anyStatusAccepted) {
    // Resetting to -1 means the first kind seen after DJ mode returns, or after the first accepted
    // packet, is announced again.
    report.lastAnnounced = -1;
    return std::nullopt;
  }
  if (kind == report.lastAnnounced) return std::nullopt;
  report.lastAnnounced = kind;
  return "DJ audio bridge kind=" + std::to_string(kind) +
         " (0 not running, 1 connecting, 2 buffering, 3 live, 4 lost, 5 denied, 6 source offline, 7 live/beat "
         "waiting)";
}

bool DjStatusFileDue(uint64_t& nextTick, uint64_t tick) {
  if (tick < nextTick) return false;
  // The next write is due 500 ms after this tick. For example, ticks at 1000 and 1600 write, and a
  // tick at 1400 does not.
  nextTick = tick + 500;
  return true;
}

void FormatDjClockStatusJson(const DjClockStatusInput& in, std::string& out) {
  // A beat time ahead of now, or no beat yet, gives age_ms -1 instead of a wrapped unsigned
  // difference.
  const bool beatAhead = in.clock.lastBeatMessageMs > in.nowMs;
  const int64_t ageMs = (!in.clock.haveBeat || beatAhead)
                            ? -1
                            : static_cast<int64_t>(in.nowMs - in.clock.lastBeatMessageMs);
  out += '{';
  core::JsonFields j(out);
  j.Key("mode").Text("DJ");
  j.Key("live").Bool(in.live);
  j.Key("bpm").Double(in.clock.bpm);
  j.Key("phase").Double(DjClockPhase(in.clock, in.nowMs, in.offsetMs));
  j.Key("packets").Uint(in.packets);
  j.Key("age_ms").Int(ageMs);
  j.Key("socket_error").Int(in.socketError);
  j.Key("audio_kind").Int(in.audioKind);
  j.Key("audio_state").Int(in.audioState);
  j.Key("audio_delay_ms").Int(in.audioDelayMs);
  j.Key("audio_loss_permille").Uint(in.audioLossPermille);
  j.Key("audio_packets").Uint(in.audioPackets);
  j.Key("audio_rejected").Uint(in.audioRejected);
  out += '}';
}

std::string FormatDjClockStatusJson(const DjClockStatusInput& in) {
  std::string out;
  FormatDjClockStatusJson(in, out);
  return out;
}

}  // namespace beat
