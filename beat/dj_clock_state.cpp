/*
 * Turns the DJ audio bridge's fixed 64-byte status packet into a checked status, derives the
 * bridge state and its one-line help text, and adapts the clock state to the DjClockTiming view
 * read by the beat clock's phase function. GetDjAudioState and FormatDjAudioStatus both treat a
 * status older than 2000 ms as a bridge that is not running.
 */
#include "beat/dj_clock_state.h"

#include <cstdio>
#include <cstring>

#include "beat/osc_reader.h"

namespace beat {

const uint8_t kDjAudioStatusHeader[kDjAudioStatusHeaderBytes] = {
    '/', 'q', 'l', '/', 'a', 'u', 'd', 'i', 'o', '/', 's', 't', 'a', 't', 'u', 's', 0, 0, 0, 0,
    ',', 'i', 'i', 'i', 'i', 'i', 'i', 'i', 'i', 0, 0, 0};

DjClockTiming DjClockTimingOf(const DjClockState& s) {
  DjClockTiming t;
  t.bpm = s.bpm;
  t.beat = s.beat;
  t.refMs = s.refMs;
  t.lastBeatMessageMs = s.lastBeatMessageMs;
  t.beatChangedMs = s.beatChangedMs;
  t.haveBeat = s.haveBeat;
  t.playing = s.playing;
  return t;
}

double DjClockState::DjClockPhase(uint64_t now, double offset) const {
  return beat::DjClockPhase(DjClockTimingOf(*this), now, offset);
}

bool ParseDjAudioStatus(const uint8_t* data, size_t length, uint64_t now, DjAudioStatus& status) {
  if (!data || length != kDjAudioStatusPacketBytes) return false;
  if (std::memcmp(data, kDjAudioStatusHeader, kDjAudioStatusHeaderBytes) != 0) return false;
  // After the 32-byte header come big-endian 32-bit words: version at 32, state at 36, the two
  // delays at 40 and 44, loss at 48, beat sync at 52, sync at 56, sequence at 60.
  auto i32 = [&](size_t at) { return static_cast<int32_t>(ReadBigEndian32(data + at)); };
  auto u32 = [&](size_t at) { return ReadBigEndian32(data + at); };
  int32_t version = i32(32), state = i32(36), delay = i32(40), secondDelay = i32(44), beatSync = i32(52);
  uint32_t loss = u32(48), sync = u32(56), sequence = u32(60);
  if (version != 1) return false;
  // Only the sent states 1..6 are accepted; 0 and the derived 7 never come from the packet.
  if (state < kDjAudioConnecting || state > kDjAudioSourceOffline) return false;
  // -1 means unknown. A delay of 60001, for example, rejects the whole packet, and the previous
  // status stays as it was.
  if (delay < -1 || delay > 60000 || secondDelay < -1 || secondDelay > 60000) return false;
  if (loss > 1000 || sync > 3 || sequence > 65535) return false;
  if (beatSync != 0 && beatSync != 1) return false;
  status.packets += 1;
  status.state = state;
  status.delayMs = delay;
  status.secondDelayMs = secondDelay;
  status.lossPermille = loss;
  status.beatSync = beatSync;
  status.sync = sync;
  status.sequence = sequence;
  status.received = 1;
  status.receivedMs = now;
  status.valid = true;
  return true;
}

namespace {

bool IsFresh(const DjAudioStatus& a, uint64_t now) {
  // The now >= receivedMs test keeps the unsigned subtraction from wrapping. For example, with a
  // packet received at 10000, now 11999 is fresh and 12001 is not.
  return a.valid && now >= a.receivedMs && now - a.receivedMs <= kDjAudioFreshMs;
}

}  // namespace

int32_t GetDjAudioState(const DjAudioStatus& status, uint64_t now) {
  if (!IsFresh(status, now)) return kDjAudioNotRunning;
  // A live bridge that has not reported beat sync is shown as the derived state 7.
  if (status.state == kDjAudioLive && status.beatSync == 0) return kDjAudioLiveBeatWaiting;
  return status.state;
}

void FormatDjAudioStatus(const DjAudioStatus& status, uint64_t now, wchar_t* buffer, size_t size) {
  if (!buffer || size == 0) return;
  // The text is ASCII and built with integer formats only, so it reads the
  // same from every C library.
  char text[128];
  const char* fixed = nullptr;
  if (!IsFresh(status, now)) {
    fixed = "DJ audio: bridge not running";
  } else {
    switch (status.state) {
      case kDjAudioConnecting: fixed = "DJ audio: connecting..."; break;
      case kDjAudioBuffering: fixed = "DJ audio: buffering..."; break;
      case kDjAudioLost: fixed = "DJ audio: lost - reconnecting"; break;
      case kDjAudioDenied: fixed = "DJ audio: access denied (check ticket)"; break;
      case kDjAudioSourceOffline: fixed = "DJ audio: DJ source offline"; break;
      case kDjAudioLive: {
        char delay[24], loss[32];
        if (status.delayMs < 0)
          std::snprintf(delay, sizeof(delay), "? ms");
        else
          std::snprintf(delay, sizeof(delay), "%d ms", static_cast<int>(status.delayMs));
        loss[0] = 0;
        // Loss below 1.0 % is left out. For example, 37 permille prints as 3.7 %.
        if (status.lossPermille >= 10)
          std::snprintf(loss, sizeof(loss), " / loss %u.%u %%", static_cast<unsigned>(status.lossPermille / 10),
                        static_cast<unsigned>(status.lossPermille % 10));
        std::snprintf(text, sizeof(text), "DJ audio: live / delay %s%s%s", delay,
                      status.beatSync == 1 ? "" : " / beat sync waiting", loss);
        break;
      }
      default: fixed = "DJ audio: bridge not running"; break;
    }
  }
  if (fixed) std::snprintf(text, sizeof(text), "%s", fixed);
  size_t i = 0;
  // Copies at most size-1 characters, widening each byte, so the terminator always fits. For
  // example, size 10 keeps the first 9 characters.
  for (; i + 1 < size && text[i] != 0; ++i) buffer[i] = static_cast<wchar_t>(static_cast<unsigned char>(text[i]));
  buffer[i] = 0;
}

}  // namespace beat
