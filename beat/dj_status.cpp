#include "beat/dj_status.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>

#include "core/text_format.h"

namespace beat {

int32_t DjClockStateNumber(bool djMode, int32_t socketError, bool live) {
  if (!djMode) return 0;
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
  nextTick = tick + 500;
  return true;
}

std::string FormatDjClockStatusJson(const DjClockStatusInput& in) {
  const bool beatAhead = in.clock.lastBeatMessageMs > in.nowMs;
  const int64_t ageMs = (!in.clock.haveBeat || beatAhead)
                            ? -1
                            : static_cast<int64_t>(in.nowMs - in.clock.lastBeatMessageMs);
  char numbers[320];
  std::snprintf(numbers, sizeof numbers,
                "\"packets\":%" PRIu64 ",\"age_ms\":%" PRId64 ",\"socket_error\":%" PRId32
                ",\"audio_kind\":%" PRId32 ",\"audio_state\":%" PRId32 ",\"audio_delay_ms\":%" PRId32
                ",\"audio_loss_permille\":%" PRIu32 ",\"audio_packets\":%" PRIu64 ",\"audio_rejected\":%" PRIu64,
                in.packets, ageMs, in.socketError, in.audioKind, in.audioState, in.audioDelayMs,
                in.audioLossPermille, in.audioPackets, in.audioRejected);
  std::string out = "{\"mode\":\"DJ\",\"live\":";
  out += in.live ? "true" : "false";
  out += ",\"bpm\":";
  out += core::FormatDefaultDouble(in.clock.bpm);
  out += ",\"phase\":";
  out += core::FormatDefaultDouble(DjClockPhase(in.clock, in.nowMs, in.offsetMs));
  out += ',';
  out += numbers;
  out += '}';
  return out;
}

}  // namespace beat
