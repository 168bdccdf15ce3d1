/*
 * Once per frame, walks every live ped in the game's ped pool, finds the associations playing a
 * synced strip dance and rewrites their speed so that the animation's phase follows the beat
 * count. The game routine the association walk depends on is byte-checked once, and the verdict is
 * cached in Club().dance, so a mismatch stops the sync for the rest of the session.
 * DanceCycleBeats gives the cycle length, a model hash or, for video dances, the actor's beat slot
 * gives the offset, and ComputeDanceSpeed turns the phase error into a speed. The dancer count and
 * mean error go to a status file at most once a second.
 */
#include "club/dance_sync.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "beat/state.h"
#include "club/crowd_anims.h"
#include "club/dance_associations.h"
#include "club/dance_names.h"
#include "club/state.h"
#include "core/log.h"
#include "core/status_files.h"
#include "core/text_format.h"
#include "game/addresses.h"
#include "game/binding.h"
#include "game/pool.h"
#include "profiles/verified_build.h"

namespace club {

namespace {

// The first bytes of the game's first-association routine: the walk below
// relies on its list layout.
constexpr uint8_t kFirstAssociationBytes[] = {0x8B, 0x4C, 0x24, 0x04, 0x53, 0x89, 0xC8,
                                              0x51, 0x03, 0x05, 0x98, 0x87, 0x97, 0x00};
constexpr int32_t kMaxPedSlots = 1000;
constexpr size_t kHierarchyCheckedBytes = 40;
constexpr char kStripPrefix[] = "strip_";
constexpr uint64_t kStatusEveryMs = 1000;
constexpr wchar_t kStatusFileName[] = L"QuorlatineClubDance.json";

// 226 is left out: it has a name, but its speed is never steered here.
bool IsSyncedDance(int32_t id) { return id >= 227 && id <= 232; }

// The hierarchy's length when the association plays a "strip_" animation of
// a plausible length; nothing otherwise.
std::optional<float> StripLength(const CAnimBlendAssociation& a) {
  const CAnimBlendHierarchy* h = a.hierarchy.get();
  if (!game::IsReadableMemory(h, kHierarchyCheckedBytes)) return std::nullopt;
  // Compares the first six bytes at the hierarchy with "strip_" without its terminator, so any
  // name that begins with that prefix passes.
  if (std::memcmp(h, kStripPrefix, sizeof kStripPrefix - 1) != 0) return std::nullopt;
  const float length = h->totalLength;
  // Written as !(x > a) so that NaN lengths fail; the 0.25 s floor also keeps the later division
  // by length well away from zero.
  if (!std::isfinite(length) || !(length > 0.25f) || !(length < 60.0f)) return std::nullopt;
  return length;
}

// The beat slot of the club actor playing this ped, when one does.
std::optional<int32_t> ActorBeatSlot(const game::PoolView& pool, const CPed* ped) {
  for (const ActorRecord& r : Club().ClubActors)
    if (r.ped == ped && !r.removed && pool.Resolve(r.handle) == reinterpret_cast<uintptr_t>(ped)) return r.beatSlot;
  return std::nullopt;
}

bool VerifyFirstAssociationRoutine() {
  DanceSyncMemory& m = Club().dance;
  // A negative verdict means not yet checked; it becomes 1 or 0 on the first call and is never
  // checked again, so the log line is written once.
  if (m.verdict < 0) {
    const uintptr_t at = game::Resolve(game::Sym::AnimFirstAssociation);
    m.verdict = at && game::CompareCommittedBytes(reinterpret_cast<const void*>(at), kFirstAssociationBytes) ? 1 : 0;
    core::WriteLogLine(m.verdict ? "Club dance association function verified"
                                 : "Club dance sync disabled: signature mismatch");
  }
  return m.verdict == 1;
}

}  // namespace

int32_t DanceCycleBeats(int32_t dance, float lengthSeconds, bool videoDance) {
  if (videoDance && (dance == 227 || dance == 229)) return 16;
  if (videoDance && (dance == 228 || dance == 231)) return 4;
  // A 7.1 s animation gives round(3.55) = 4 halves and 16 beats; 0.9 s gives 0, which clamps up to
  // 4; 20 s gives 40, which clamps down to 32.
  const double halves = std::round(static_cast<double>(lengthSeconds) / 2.0);
  return static_cast<int32_t>(std::clamp(4.0 * halves, 4.0, 32.0));
}

DanceSpeed ComputeDanceSpeed(double beatCount, int32_t slot, int32_t cycleBeats, float length, float currentTime,
                             double tempo, bool paused) {
  // The target is the fraction of the cycle reached at beatCount shifted by slot beats: slot 2 at
  // beat 37 in a 16-beat cycle gives 39/16 = 2.4375, so phase 0.4375. fmod keeps a negative sign,
  // hence the line below.
  double target = std::fmod((static_cast<double>(slot) + beatCount) / cycleBeats, 1.0);
  if (target < 0.0) target += 1.0;
  // remainder wraps the difference into -0.5..0.5 so the dancer is steered the short way round: a
  // current phase of 0.9 against a target of 0.1 gives +0.2, not -0.8.
  const double error = std::remainder(target - static_cast<double>(currentTime) / length, 1.0);
  if (paused) return {0.0f, error};
  // base plays one cycle of length seconds in cycleBeats beats at the clamped tempo: a 4 s
  // animation over 8 beats at 120 BPM gives 4 * 120 / 480 = 1.0.
  const double base = length * std::clamp(tempo, 20.0, 300.0) / (cycleBeats * 60.0);
  // Not a number (a beat count that is not finite) falls to the slowest speed.
  const double speed = base + 2.0 * length * error;
  // An error of 0.1 on a 4 s animation adds 2 * 4 * 0.1 = 0.8 to the base before the 0.05..4
  // clamp.
  return {static_cast<float>(speed >= 0.05 ? std::min(speed, 4.0) : 0.05), error};
}

void FormatClubDanceStatus(uint32_t dancers, double bpm, double beat, double meanCycleError, std::string& out) {
  // Appends to out and does not clear it first.
  out += '{';
  core::JsonFields j(out);
  j.Key("dancers").Uint(dancers);
  j.Key("bpm").Double(bpm);
  j.Key("beat").Double(beat);
  j.Key("mean_cycle_error").Double(meanCycleError);
  out += '}';
}

std::string FormatClubDanceStatus(uint32_t dancers, double bpm, double beat, double meanCycleError) {
  std::string out;
  FormatClubDanceStatus(dancers, bpm, beat, meanCycleError, out);
  return out;
}

void UpdateDanceSync(const core::FrameContext& frame) {
  if (!profiles::Verified().IsRetailExecutable || !Club().SyncDances) return;
  if (!VerifyFirstAssociationRoutine()) return;
  const std::optional<game::PoolView> pool =
      game::ReadPool(game::Resolve(game::Sym::PedPool), game::kPedPoolEntrySize, kMaxPedSlots);
  if (!pool) return;

  const beat::BeatState& b = beat::Beat();
  // While DJ mode waits for its clock, the plugin's fixed BPM still feeds the status line, but no
  // dancer is steered unless the game is paused.
  const double tempo = b.DjMode && b.DjClockLive ? b.djClock.State().bpm : b.PluginBounceSettings.BPM;
  const bool waitingForClock = b.DjMode && !b.DjClockLive;
  const bool video = Club().VideoDance != 0;
  uint32_t dancers = 0;
  double errorSum = 0.0;

  for (int32_t i = 0; i < pool->size; ++i) {
    auto* ped = pool->Live<CPed>(i);
    if (!ped) continue;
    game::RwObjectHeader* clump = ped->entity.rwObject.get();
    if (!clump || clump->type != game::kRwClump) continue;
    WalkCheckedAssociations(clump, [&](CAnimBlendAssociation& a) {
      if (a.groupId != kAnimGroupStrip || !IsSyncedDance(a.animId)) return false;
      const std::optional<float> length = StripLength(a);
      if (!length || !std::isfinite(a.currentTime)) return false;
      const bool videoDance = video && IsVideoDance(a.animId);
      const int32_t cycle = DanceCycleBeats(a.animId, *length, videoDance);
      // The double modulo keeps the slot in 0..3 even when the sum is negative.
      int32_t slot = ((ped->entity.modelIndex * 3 + a.animId) % 4 + 4) % 4;
      // Video dances take the club actor's own beat slot, so actors of the same model are still
      // offset; a ped that no club actor plays keeps the hashed slot.
      if (videoDance) slot = ActorBeatSlot(*pool, ped).value_or(slot);
      // While waiting for the DJ clock an association keeps its current speed and is not counted;
      // when paused it is still visited so that its speed goes to 0.
      if (waitingForClock && !frame.paused) return false;
      const DanceSpeed s = ComputeDanceSpeed(frame.beatCount, slot, cycle, *length, a.currentTime, tempo, frame.paused);
      a.speed = s.speed;
      errorSum += std::fabs(s.error);
      ++dancers;
      // Returning false keeps the walk going, so every matching association on the ped is steered.
      return false;
    });
  }

  DanceSyncMemory& m = Club().dance;
  // nextStatusAt limits the status file to once per kStatusEveryMs; the steering above runs on
  // every frame regardless.
  if (frame.tickMs < m.nextStatusAt) return;
  m.nextStatusAt = frame.tickMs + kStatusEveryMs;
  std::string& text = core::StatusText();
  FormatClubDanceStatus(dancers, tempo, frame.beatCount, dancers ? errorSum / dancers : 0.0, text);
  core::WriteStatusFile(kStatusFileName, text);
}

}  // namespace club
