#include "club/club_chatter.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "beat/dj_clock.h"
#include "club/chatter_schedule.h"
#include "club/chatter_table.h"
#include "club/club_ped.h"
#include "club/local_player.h"
#include "club/ped_memory.h"
#include "club/state.h"
#include "core/log.h"
#include "core/state.h"
#include "game/addresses.h"
#include "game/binding.h"
#include "game/functions.h"
#include "game/ped_comment.h"
#include "platform/ini.h"
#include "profiles/verified_build.h"

namespace club {

namespace {

constexpr float kAudibleRange = 40.0f;
constexpr float kTalkReachSquared = 144.0f;  // 12 m
constexpr float kShoutReachSquared = 64.0f;  // 8 m
constexpr uint8_t kClearVolume = 127;
constexpr uint8_t kBlockedVolume = 31;
constexpr uint8_t kCommentKind = 10;
constexpr uint64_t kChatIdleFreshMs = 1500;
constexpr uint64_t kNoFreshSampleMs = 15000;
// A cue shout may reuse a sample after 60 s: asked as "recent" from 240 s
// ahead of now.
constexpr uint64_t kCueSampleLookAheadMs = 240000;
constexpr size_t kMaxShoutCandidates = 16;
constexpr uint64_t kLateCueMs = 1500;
constexpr uint64_t kCueSpeakerKey = 0;
constexpr int32_t kChatIdleAnim = 11;
constexpr uintptr_t kLowestListener = 0x400000;

ChatterState& Chatter() { return Club().chatter; }

// One run of the game's code as the ped-comment queue needs it: bytes (-1
// for any), or a 32-bit word.
struct CodeRun {
  game::Sym at;
  int32_t offset;
  std::vector<int32_t> bytes;
};
struct CodeWord {
  game::Sym at;
  int32_t offset;
  uint32_t value;
};

bool RunMatches(const CodeRun& run) {
  const uintptr_t at = game::Resolve(run.at);
  if (!at) return false;
  const auto* p = reinterpret_cast<const uint8_t*>(at + static_cast<uintptr_t>(run.offset));
  return game::IsMemoryRangeReadable(p, run.bytes.size()) && game::MatchBytePattern(p, run.bytes);
}

bool WordMatches(const CodeWord& word) {
  const uintptr_t at = game::Resolve(word.at);
  if (!at) return false;
  const uintptr_t p = at + static_cast<uintptr_t>(word.offset);
  return game::IsMemoryRangeReadable(reinterpret_cast<const void*>(p), 4) && game::ReadGame<uint32_t>(p) == word.value;
}

bool CheckPedCommentCode() {
  using game::Sym;
  // The add of the queue's offset in the audio manager, the call of the add
  // routine (its displacement a call of 0x5DDF10), the add routine's
  // prologue, the write of the hold byte, the sample compare, the push of
  // the listener position and the line-of-sight call after it (a call of
  // 0x4DA560), and the load of the audio manager.
  const CodeRun runs[] = {
      {Sym::PedCommentQueueOffsetAdd, 0, {0x81, 0xC5, 0x40, 0x4B, 0x00, 0x00}},
      {Sym::PedCommentAddCall, 0, {0x89, 0xE9, 0x50, 0xE8}},
      {Sym::PedCommentAdd, 0, {0x53, 0x56, 0x89, 0xCB, 0x57, 0x83, 0xEC, 0x10, 0x8B, 0x74, 0x24, 0x20}},
      {Sym::PedCommentHoldWrite, 0, {0xC6, 0x86, 0x8B, 0x04, 0x00, 0x00, 0x01}},
      {Sym::PedCommentSampleCompare, 0, {0x3D, 0x70, 0x17, 0x00, 0x00}},
      {Sym::PedCommentListenerPush, 0, {0x68}},
      {Sym::PedCommentSightCall, 0, {0xE8}},
      {Sym::AudioManagerLoad, 0, {0xB9, 0x18, 0xD7, 0x78, 0x00}},
  };
  const CodeWord addCall{Sym::PedCommentAddCall, 4, 0xFFFF2A02u};
  const CodeWord sightCall{Sym::PedCommentSightCall, 1, 0xFFEEF0B8u};
  return RunMatches(runs[0]) && RunMatches(runs[1]) && WordMatches(addCall) && RunMatches(runs[2]) &&
         RunMatches(runs[3]) && RunMatches(runs[4]) && RunMatches(runs[5]) && RunMatches(runs[6]) &&
         RunMatches(runs[7]) && WordMatches(sightCall);
}

bool PedChatterOn() {
  ChatterState& c = Chatter();
  if (c.pedChatter < 0)
    c.pedChatter = platform::IniReadInt(core::Core().PluginIniWide, "Club", "PedChatter", 1) != 0 ? 1 : 0;
  return c.pedChatter == 1;
}

// A byte of the game's data at a fixed address; nothing when unreadable.
uint8_t* GameByte(game::Sym s) {
  const uintptr_t at = game::Resolve(s);
  return at && game::IsMemoryRangeReadable(reinterpret_cast<const void*>(at), 1) ? reinterpret_cast<uint8_t*>(at)
                                                                                 : nullptr;
}

bool AudioReady() {
  const uint8_t* ready = GameByte(game::Sym::AudioManagerReady);
  return ready && *ready != 0;
}

float DistanceSquared(Vec3 a, Vec3 b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

// The comment for the ped's line at its place, with its volume; nothing when
// the ped has no voice in the audio manager, the listener is unknown, the
// ped is out of earshot or the line would be silent.
bool MakeComment(CPed* ped, uint16_t sample, game::PedComment& comment) {
  if (ped->audioEntity < 0) return false;
  const game::RwV3d* listener = LocatePedCommentQueue();
  if (!listener) return false;
  const Vec3 at = PedPosition(ped);
  const float distance = std::sqrt(DistanceSquared({listener->x, listener->y, listener->z}, at));
  if (!(distance < kAudibleRange)) return false;
  game::LineOfSightFlags sight;
  sight.buildings = true;
  sight.vehicles = sight.peds = sight.objects = sight.dummies = false;
  sight.ignoreSeeThrough = sight.ignoreSomeObjects = false;
  const bool clear = game::IsLineOfSightClear(*listener, {at.x, at.y, at.z}, sight);
  const uint8_t volume = CrowdAudioVolume(clear ? kClearVolume : kBlockedVolume, kAudibleRange, distance);
  if (volume == 0) return false;
  comment = {sample, ped->audioEntity, {at.x, at.y, at.z}, distance, volume, kCommentKind};
  return true;
}

struct Speaker {
  size_t index;
  uint64_t key;
};

}  // namespace

const game::RwV3d* LocatePedCommentQueue() {
  const uintptr_t push = game::Resolve(game::Sym::PedCommentListenerPush);
  if (!push || !game::IsMemoryRangeReadable(reinterpret_cast<const void*>(push + 1), 4)) return nullptr;
  const uint32_t operand = game::ReadGame<uint32_t>(push + 1);
  if (operand < kLowestListener) return nullptr;
  const auto* listener = game::PtrAt<const game::RwV3d>(operand);
  return game::IsReadableMemory(listener, sizeof(game::RwV3d)) ? listener : nullptr;
}

bool VerifyPedCommentQueue() {
  ChatterState& c = Chatter();
  if (c.verdict < 0) {
    c.verdict = CheckPedCommentCode() ? 1 : 0;
    core::WriteLogLine(c.verdict ? "Club chatter: VC 1.0 ped-comment queue verified"
                                 : "Club chatter disabled: ped-comment queue signature mismatch");
  }
  return c.verdict == 1;
}

void UpdateClubChatter(const core::FrameContext& frame) {
  const bool on = PedChatterOn();
  ClubState& club = Club();
  if (!on || !profiles::Verified().IsRetailExecutable || !club.LocalCrowd || !club.PlayerInClubRoom || frame.paused)
    return;
  if (!DetectPrivatePedMemory()) return;
  const std::optional<game::PoolView> pool = game::ReadPedPool();
  CPed* player = GetLocalPlayerPed();
  if (!pool || !player || !IsPedAlive(player) || !VerifyPedCommentQueue()) return;

  ChatterState& chatter = Chatter();
  const uint64_t now = frame.tickMs;
  SeedChatterRandom(chatter, now);
  const uint8_t* hold = GameByte(game::Sym::PedCommentHold);
  if (now < chatter.nextAny || !AudioReady() || !hold || *hold != 0) return;

  const CrowdMusicState& music = club.music;
  const bool waiting = music.waiting;
  const bool liveBeat = beat::GetDjModeState() == 2;
  const Vec3 playerAt = PedPosition(player);
  std::vector<Speaker> talkers, shouters;
  for (size_t i = 0; i < club.ClubActors.size(); ++i) {
    const ActorRecord& r = club.ClubActors[i];
    CPed* ped = r.removed ? nullptr : RecordPed(r, &*pool);
    if (!ped || r.busy || r.state != kActorAtSpot || !(*GetPedHealthPtr(ped) > 0.0f) || ped->pedState == kPedStateDie ||
        ped->pedState == kPedStateDead)
      continue;
    if (r.dj || r.security || r.door || !ModelHasChatter(r.model)) continue;
    const auto t = static_cast<uint32_t>(now - music.startAt);
    const bool groupTalk = waiting && r.choreoStarted && r.planId == music.planId && r.groupId >= 0 &&
                           r.groupSize >= 2 && uint64_t{t} >= uint64_t{r.step.start} + r.step.moveMs + r.step.pauseMs;
    // Its chat idle began less than 1.5 s ago.
    const bool justChatting = r.variation.anim == kChatIdleAnim && now < r.nextVariationAt &&
                              now + r.variation.durationMs < r.nextVariationAt + kChatIdleFreshMs;
    const bool liveShout = liveBeat && !waiting && !r.choreoStarted && r.danceAnim != 0 && !r.bartender;
    const float d2 = DistanceSquared(PedPosition(ped), playerAt);
    CrowdAudioKind mode;
    if (groupTalk && d2 <= kTalkReachSquared)
      mode = CrowdAudioKind::Talk;
    else if (!groupTalk && liveShout && d2 <= kShoutReachSquared)
      mode = CrowdAudioKind::Shout;
    else
      continue;
    const bool shout = mode == CrowdAudioKind::Shout;
    const uint64_t key = shout ? ShoutSpeakerKey(r.home) : TalkSpeakerKey(music.planId, r.groupId);
    const uint64_t next = NextChatterTime(chatter, key, now, shout);
    if (next > now) continue;
    if (shout)
      shouters.push_back({i, key});
    else if (justChatting)
      talkers.push_back({i, key});
  }

  const bool talk = !talkers.empty();
  if (!talk && now < chatter.nextShout) return;
  const std::vector<Speaker>& list = talk ? talkers : shouters;
  if (list.empty()) return;
  const Speaker speaker = list[NextChatterRandom(chatter) % list.size()];
  const ActorRecord& r = club.ClubActors[speaker.index];

  const std::span<const ClubChatterRow> rows = ClubChatterTable();
  uint32_t variants = 1;
  for (const ClubChatterRow& row : rows)
    if (row.model == r.model) variants = std::max<uint32_t>(variants, row.variant + 1u);
  const uint32_t variant = variants > 1 ? static_cast<uint32_t>(speaker.index % variants) : 0;
  const uint8_t use = talk ? kChatterTalk : kChatterShout;
  std::vector<uint16_t> fresh;
  for (const ClubChatterRow& row : rows)
    if (row.model == r.model && row.variant == variant && (row.use & use) &&
        !WasChatterSampleRecent(chatter, row.sample, now))
      fresh.push_back(row.sample);
  if (fresh.empty()) {
    // Everything it could say was heard lately: let it rest.
    for (SpeakerTimer& timer : chatter.timers)
      if (timer.key == speaker.key) timer.next = now + kNoFreshSampleMs;
    return;
  }
  const uint16_t sample = fresh[NextChatterRandom(chatter) % fresh.size()];

  game::PedComment comment{};
  if (!MakeComment(r.ped, sample, comment)) return;
  game::AddPedComment(comment);
  ScheduleCrowdAudio(chatter, sample, speaker.key, now, talk ? CrowdAudioKind::Talk : CrowdAudioKind::Shout);
  core::LogLine("Club chatter: model=%d sample=%u %s volume=%u player_m=%d", static_cast<int>(r.model),
                static_cast<unsigned>(sample), talk ? "talk" : "shout", static_cast<unsigned>(comment.volume),
                static_cast<int>(std::sqrt(core::HorizontalDistanceSquared(PedPosition(r.ped), playerAt))));
}

void UpdateCrowdShouts(uint64_t now, const game::PoolView* pool, bool inRoom) {
  CrowdMusicState& music = Club().music;
  if (!music.waiting || music.shoutCursor >= music.shoutCues.size()) return;
  const ShoutCue cue = music.shoutCues[music.shoutCursor];
  const auto t = static_cast<uint32_t>(now - music.startAt);
  if (t < cue.delayMs) return;
  // A cue is used up whether or not it sounds.
  ++music.shoutCursor;
  if (cue.actor >= Club().ClubActors.size()) return;
  const ActorRecord& r = Club().ClubActors[cue.actor];
  const bool sounds = inRoom && uint64_t{t} <= uint64_t{cue.delayMs} + kLateCueMs && !r.removed && RecordPed(r, pool) &&
                      r.choreoStarted && !r.steppingAside && ShoutTimingPhase(r.step, t) == 1;
  if (!sounds || !PlayCrowdShoutLine(r, now)) return;
  ++music.shouts;
  core::LogLine("Club crowd shout: model=%d at %u ms", static_cast<int>(r.model), t);
}

bool PlayCrowdShoutLine(const ActorRecord& record, uint64_t now) {
  if (!record.ped || !PedChatterOn() || !VerifyPedCommentQueue() || !AudioReady()) return false;
  ChatterState& chatter = Chatter();
  SeedChatterRandom(chatter, now);
  std::vector<uint16_t> candidates;
  for (const ClubChatterRow& row : ClubChatterTable()) {
    if (candidates.size() >= kMaxShoutCandidates) break;
    if (row.model == record.model && IsCrowdShoutSample(row.sample) &&
        !WasChatterSampleRecent(chatter, row.sample, now + kCueSampleLookAheadMs))
      candidates.push_back(row.sample);
  }
  if (candidates.empty()) return false;
  const uint16_t sample = candidates[NextChatterRandom(chatter) % candidates.size()];
  game::PedComment comment{};
  if (!MakeComment(record.ped, sample, comment)) return false;
  // The game holds its queue while its own ped comments play; a cue cannot
  // wait, so it takes the queue over.
  if (uint8_t* hold = GameByte(game::Sym::PedCommentHold)) *hold = 0;
  game::AddPedComment(comment);
  ScheduleCrowdAudio(chatter, sample, kCueSpeakerKey, now, CrowdAudioKind::Shout);
  core::LogLine("Club crowd shout line: model=%d sample=%u volume=%u", static_cast<int>(record.model),
                static_cast<unsigned>(sample), static_cast<unsigned>(comment.volume));
  return true;
}

}  // namespace club
