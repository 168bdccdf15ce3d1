#pragma once
// When the club's guests may speak: one random stream, a timer per speaker,
// the gaps after any line and after a shout, the samples heard lately, and
// how loud a line is at a distance. Plain functions over the chatter's state;
// times are GetTickCount64 milliseconds.
#include <cstdint>
#include <vector>

#include "club/club_vec.h"
#include "club/records.h"

namespace club {

// The random state before its first use in a run.
constexpr uint32_t kChatterUnseeded = 0x01234567;
constexpr size_t kMaxSpeakerTimers = 256;
constexpr uint64_t kSampleMemoryMs = 300000;

struct SpeakerTimer {
  uint64_t key = 0;
  uint64_t next = 0;  // ms: not before
  uint64_t last = 0;  // ms: last asked
};

struct PlayedSample {
  uint16_t sample = 0;
  uint64_t at = 0;  // ms
};

struct ChatterState {
  uint32_t rng = kChatterUnseeded;
  uint64_t nextAny = 0;              // no line of any kind before
  uint64_t nextShout = 0;            // no live-beat shout before
  std::vector<SpeakerTimer> timers;  // oldest first, at most 256
  std::vector<PlayedSample> history;
  // Decided once a run: [Club] PedChatter (-1 not read yet, 0 off, 1 on) and
  // the check of the game's ped-comment code (-1 not yet, 0 mismatch, 1
  // verified).
  int8_t pedChatter = -1;
  int8_t verdict = -1;
};

enum class CrowdAudioKind : uint8_t { Talk = 1, Shout = 2 };

// Seeds the stream from now on its first use in a run.
void SeedChatterRandom(ChatterState& state, uint64_t now);
// One xorshift32 step; never 0.
uint32_t NextChatterRandom(ChatterState& state);

// The speaker's next allowed time, its timer made on first use (30..60 s
// away when longFirst, else 2.5..9 s; the oldest timer goes beyond 256). A
// speaker unheard for more than 15 s whose time has passed gets a fresh
// 2.5..9 s.
uint64_t NextChatterTime(ChatterState& state, uint64_t key, uint64_t now, bool longFirst);

// Books a line that was played: the gaps (7 s after any line, 20 s after a
// shout), the speaker's next time, and the sample in the history.
void ScheduleCrowdAudio(ChatterState& state, uint16_t sample, uint64_t key, uint64_t now, CrowdAudioKind kind);

// The sample was played within 300 s before now.
bool WasChatterSampleRecent(const ChatterState& state, uint16_t sample, uint64_t now);

// The volume of a line at distance (m) within range: full within a fifth of
// the range, then falling off with the square; 0 when range <= 0.
uint8_t CrowdAudioVolume(uint8_t maximum, float range, float distance);

// 0 before the step's start, 1 in its move phase, 2 in its pause, 3 after.
int32_t ShoutTimingPhase(const ChoreographyStep& step, uint32_t t);

// A group's conversation in a plan; the 3 m cell of a guest's home.
uint64_t TalkSpeakerKey(uint32_t planId, int32_t groupId);
uint64_t ShoutSpeakerKey(Vec3 home);

}  // namespace club
