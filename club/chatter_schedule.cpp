/*
 * Timing and loudness rules for the club's guest lines, as plain functions over one ChatterState.
 * A single xorshift stream, seeded on first use, draws every random gap. NextChatterTime keeps a
 * timer per speaker key, ScheduleCrowdAudio books a played line into the gaps, timers and history,
 * and WasChatterSampleRecent consults that history.
 */
#include "club/chatter_schedule.h"

#include <algorithm>
#include <cmath>

namespace club {

namespace {

constexpr uint32_t kZeroReplacement = 0x9E3779B9u;
constexpr uint64_t kUnheardMs = 15000;
constexpr uint64_t kAnyLineGapMs = 7000;
constexpr uint64_t kShoutGapMs = 20000;

// Offset so negative cells stay non-negative: -4 m gives floor(-1.33) = -2, then 4094.
uint32_t CellCoordinate(float metres) {
  return static_cast<uint32_t>(static_cast<int64_t>(std::floor(metres / 3.0f)) + 0x1000);
}

}  // namespace

void SeedChatterRandom(ChatterState& state, uint64_t now) {
  // Only an unseeded stream takes the seed, so later calls leave it untouched.
  if (state.rng == kChatterUnseeded) state.rng = (static_cast<uint32_t>(now) * 0x9E3779B1u) ^ kChatterUnseeded;
}

uint32_t NextChatterRandom(ChatterState& state) {
  uint32_t x = state.rng;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  // Only a zero state yields zero, and replacing it keeps the stream from sticking there.
  if (x == 0) x = kZeroReplacement;
  state.rng = x;
  return x;
}

uint64_t NextChatterTime(ChatterState& state, uint64_t key, uint64_t now, bool longFirst) {
  for (SpeakerTimer& timer : state.timers) {
    if (timer.key != key) continue;
    // Heard at 0, then asked at 16000 with next past gives a new time of 18500..24999.
    if (now > timer.last + kUnheardMs && now > timer.next) timer.next = now + 2500 + NextChatterRandom(state) % 6500;
    timer.last = now;
    return timer.next;
  }
  const uint32_t r = NextChatterRandom(state);
  const uint64_t next = longFirst ? now + 30000 + r % 30000 : now + 2500 + r % 6500;
  state.timers.push_back({key, next, now});
  // Only the oldest timer is dropped once 256 is exceeded.
  if (state.timers.size() > kMaxSpeakerTimers) state.timers.erase(state.timers.begin());
  return next;
}

void ScheduleCrowdAudio(ChatterState& state, uint16_t sample, uint64_t key, uint64_t now, CrowdAudioKind kind) {
  const bool shout = kind == CrowdAudioKind::Shout;
  state.nextAny = now + kAnyLineGapMs;
  if (shout) state.nextShout = now + kShoutGapMs;
  // Every timer with this key is reset, with no early exit: shouts wait 60..120 s, talk waits
  // 15..40 s.
  for (SpeakerTimer& timer : state.timers) {
    if (timer.key != key) continue;
    const uint32_t r = NextChatterRandom(state);
    timer.last = now;
    timer.next = shout ? now + 60000 + r % 60000 : now + 15000 + r % 25000;
  }
  // Expired entries are pruned before each push, which bounds the history to 300 s of lines.
  std::erase_if(state.history, [now](const PlayedSample& p) { return p.at + kSampleMemoryMs <= now; });
  state.history.push_back({sample, now});
}

bool WasChatterSampleRecent(const ChatterState& state, uint16_t sample, uint64_t now) {
  return std::any_of(state.history.begin(), state.history.end(),
                     [&](const PlayedSample& p) { return p.sample == sample && p.at + kSampleMemoryMs > now; });
}

uint8_t CrowdAudioVolume(uint8_t maximum, float range, float distance) {
  // Written as !(range > 0) so that NaN also gives 0.
  if (!(range > 0.0f)) return 0;
  const float inner = range / 5.0f;
  if (distance < inner) return maximum;
  // With range 20, inner is 4; distance 12 gives share 0.5, and volume is a quarter of maximum.
  const float share = (range - distance) / (range - inner);
  const float v = static_cast<float>(maximum) * share * share;
  // Not a number is silence.
  if (!(v > 0.0f)) return 0;
  return v >= 127.0f ? 127 : static_cast<uint8_t>(v);
}

int32_t ShoutTimingPhase(const ChoreographyStep& step, uint32_t t) {
  // Widened to 64 bits so that start plus both durations cannot wrap.
  const uint64_t start = step.start;
  if (t < start) return 0;
  if (t < start + step.moveMs) return 1;
  if (t < start + step.moveMs + step.pauseMs) return 2;
  return 3;
}

uint64_t TalkSpeakerKey(uint32_t planId, int32_t groupId) {
  // The plan id fills bits 20..51 with bit 16 set; bit 61, which marks shout keys, is never set
  // here.
  return (uint64_t{planId} << 20) | 0x10000u | static_cast<uint64_t>(static_cast<uint32_t>(groupId));
}

uint64_t ShoutSpeakerKey(Vec3 home) {
  return (uint64_t{1} << 61) | (uint64_t{CellCoordinate(home.x)} << 16) | CellCoordinate(home.y);
}

}  // namespace club
