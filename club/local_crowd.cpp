/*
 * Drives the local club crowd once per frame. It runs only on the retail executable with
 * LocalCrowd on, while unpaused, and once private ped memory is detected. It reads the ped pool
 * and the player, places the player in the room, builds the layout and survey, and streams the
 * animation blocks. The blocks' loaded flag decides both the player's dance and whether actor peds
 * can be created. It then follows the DJ beat and handles F12 and movement. Movement also marks
 * the player as pushing through guests. Each actor record then gets its upkeep through a shared
 * CrowdFrame, and the counts are written out once a second.
 */
#include "club/local_crowd.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <optional>

#include "beat/state.h"
#include "club/club_chatter.h"
#include "club/club_control.h"
#include "club/club_events.h"
#include "club/club_floor_survey.h"
#include "club/club_ped.h"
#include "club/club_performance.h"
#include "club/club_room.h"
#include "club/club_security.h"
#include "club/crowd_anims.h"
#include "club/crowd_choreography.h"
#include "club/crowd_game.h"
#include "club/crowd_layout.h"
#include "club/crowd_peds.h"
#include "club/join_fade.h"
#include "club/local_player.h"
#include "club/ped_memory.h"
#include "club/state.h"
#include "club/step_aside_guest.h"
#include "core/log.h"
#include "core/state.h"
#include "game/addresses.h"
#include "game/binding.h"
#include "game/functions.h"
#include "game/pool.h"
#include "platform/cursor.h"
#include "platform/ini.h"
#include "platform/input.h"
#include "profiles/verified_build.h"

namespace club {

namespace {

// Interval of the diagnostic probe, which logs even while the crowd is off.
constexpr uint64_t kProbeEveryMs = 30000;
constexpr int32_t kMaxCursorHides = 16;
constexpr int kKeyF12 = 0x7B;
constexpr int kKeyControl = 0x11;
constexpr int kKeyShift = 0x10;
// W, A, S, D, the four arrows, Space and F.
constexpr int kMovementKeys[] = {'W', 'A', 'S', 'D', 0x25, 0x26, 0x27, 0x28, 0x20, 'F'};
// A stick axis counts as moved only beyond ±10.
constexpr int16_t kStickRest = 10;
// No dancing for 12 s after the player was hit.
constexpr uint64_t kRecentHitMs = 12000;
constexpr uint64_t kAutoDanceAfterMs = 500;
// Movement held for 1.5 s with less than 0.25 units of travel (0.0625 squared) is logged.
constexpr uint64_t kMovementHeldLogMs = 1500;
constexpr float kHeldStillSquared = 0.0625f;
// Caps the frame time handed to step-aside.
constexpr uint64_t kMaxFrameMs = 100;
constexpr uint64_t kCreationSpacingMs = 150;
// 120 squared: door staff are kept up while the player is within 120 units, even outside the room.
constexpr float kDoorStaffReachSquared = 14400.0f;
// A dead guest stays solid for 2.5 s. After 30 s, once unseen, it is hidden for 1 s.
constexpr uint64_t kDeadSolidUntilMs = 2500;
constexpr uint64_t kDeadHiddenAfterMs = 30000;
constexpr uint64_t kHiddenForMs = 1000;
constexpr uint64_t kStatusEveryMs = 1000;
constexpr int32_t kStreamFlags = 2;
constexpr int32_t kPedTypeCivilian = 4;
constexpr float kFullHealth = 100.0f;
constexpr float kRefaceRate = 2.1f;  // rad/s
// In radians: a heading this close ends the reface.
constexpr float kRefacedWithin = 0.03f;
// Flags the DJ keeps every frame, as the created peds lose them.
constexpr uint8_t kDjFlag52 = 0x02;
constexpr uint8_t kDjFlags53 = 0x3E;

uint8_t Flag(bool value) { return value ? 1 : 0; }

CrowdDriverState& Driver() { return Club().crowd; }

// State 0 counts as idle, as does kPedStateIdle.
bool IsIdlePedState(int32_t state) { return state == 0 || state == kPedStateIdle; }

// The cursor of the clean view: hidden (at most 16 hides) while the
// view is clean, the panel does not have the input and the game window has
// the focus; every hide undone otherwise.
void AdjustCursor(bool windowInFront) {
  CrowdDriverState& d = Driver();
  const ClubControlState& c = Club().control;
  if (c.cleanView && !c.guiFocus && windowInFront) {
    // Hides only from a count of zero, so a hidden cursor is not hidden again each frame.
    if (d.cursorHideCount != 0) return;
    // Stops once the returned value goes negative, or after 16 calls.
    while (d.cursorHideCount < kMaxCursorHides) {
      const int32_t shown = platform::ShowCursor(false);
      ++d.cursorHideCount;
      if (shown < 0) break;
    }
    return;
  }
  // Undoes exactly as many hides as were counted.
  for (; d.cursorHideCount > 0; --d.cursorHideCount) platform::ShowCursor(true);
}

// The player's place: in the room, and on the dance floor of it.
void LocatePlayer(Vec3 p) {
  const bool inRoom = IsInClubRoom(p);
  const ClubLocalPoint local = WorldToClubLocal(p.x, p.y);
  Club().PlayerInClubRoom = Flag(inRoom);
  // The floor is a box in club coordinates: u between -2.6 and 14.5, |v| under 6.5 and z under
  // 12.5. For example, u=0 and v=7 is in the room but off the floor.
  Club().PlayerOnDanceFloor =
      Flag(inRoom && -2.6f < local.u && local.u < 14.5f && std::fabs(local.v) < 6.5f && p.z < 12.5f);
}

// The "strip" and "riot" blocks: streamed in while the player is in the
// room, and whether they are loaded. False ends the frame: the game is not
// laid out as the crowd expects.
bool UpdateAnimationBlocks(bool probe, bool inRoom, bool& stripLoaded) {
  const std::optional<AnimTables> tables = KnownAnimTables();
  if (!tables) {
    core::LogOnce(Driver().animationTablesUnknownLogged,
                  "Local crowd: animation tables not known for this build; no club crowd");
    return false;
  }
  const int32_t strip = game::anim::BlockIndex("strip");
  const std::optional<int32_t> count = AnimBlockCount(*tables);
  if (probe)
    core::LogLine("Local crowd strip block=%d num=%d", static_cast<int>(strip), static_cast<int>(count.value_or(-1)));
  const std::optional<int32_t> base = AnimStreamBase();
  // A missing block count, strip index or streaming base ends the frame.
  if (!count || strip < 0 || strip >= *count || !base) return false;
  // Streaming ids are the base plus the block index, requested only while the player is in the
  // room.
  if (inRoom) game::streaming::RequestModel(*base + strip, kStreamFlags);
  stripLoaded = IsAnimGroupCreated(*tables, kAnimGroupStrip) && IsAnimBlockLoaded(*tables, strip);

  const int32_t riot = game::anim::BlockIndex("riot");
  const bool riotValid = riot >= 0 && riot < *count;
  if (riotValid && inRoom) game::streaming::RequestModel(*base + riot, kStreamFlags);
  // A missing riot block is not fatal: its flags are cleared and the frame goes on.
  if (!riotValid || !IsAnimGroupCreated(*tables, kAnimGroupRiot) || !IsAnimBlockLoaded(*tables, riot)) {
    Club().RiotAnimsLoaded = 0;
    Club().MalibuClapReady = 0;
    return true;
  }
  // Measured once per load, since the flag is cleared when the block drops. Only a clap of 2.0 ±
  // 0.02 s enables the clap.
  if (!Club().RiotAnimsLoaded) {
    const float length = ReadAnimTimeSafe(game::anim::GroupAssociation(kAnimGroupRiot, kAnimClap));
    Club().MalibuClapReady = Flag(std::fabs(length - 2.0f) < 0.02f);
    core::LogLine("Club crowd: riot.ifp loaded; slot 225 length=%f%s", static_cast<double>(length),
                  Club().MalibuClapReady ? " (Malibu clap)" : " (stock, clap disabled)");
    Club().RiotAnimsLoaded = 1;
  }
  return true;
}

// The DJ's beat for the crowd: 0 DJ mode off, 1 no live beat, 2 live.
void FollowDjState(uint64_t now, const game::PoolView* pool) {
  CrowdMusicState& music = Club().music;
  const int32_t state = !beat::Beat().DjMode ? 0 : beat::Beat().DjClockLive ? 2 : 1;
  // Only changes of state act.
  if (state == music.lastDjState) return;
  const int32_t previous = music.lastDjState;
  music.lastDjState = state;
  // Entering state 1 marks the crowd as waiting and tells the music update whether the beat was
  // live just before. Moves between 0 and 2 leave waiting alone.
  if (state == 1 && !music.waiting) {
    music.waiting = 1;
    UpdateCrowdMusicState(now, previous == 2, pool);
  } else if (state != 1 && music.waiting) {
    music.waiting = 0;
    ResumeDancingOnBeat(now);
  }
}

void HandleF12(bool focused) {
  CrowdDriverState& d = Driver();
  ClubControlState& c = Club().control;
  if (!focused) {
    d.f12Latch = 0;
    return;
  }
  const bool down = platform::IsKeyDown(kKeyF12);
  // Acts on the press edge only. The latch is cleared while unfocused, so a key still held when
  // focus returns fires once.
  if (down && !d.f12Latch) {
    if (platform::IsKeyDown(kKeyControl)) {
      c.danceLabels = Flag(!c.danceLabels);
      // The label toggle is written back to the ini so it lasts across runs.
      platform::IniWriteText(core::Core().PluginIniWide, "Club", "DebugDanceLabels", c.danceLabels ? "1" : "0");
    } else if (platform::IsKeyDown(kKeyShift)) {
      c.selectedDance = NextPlayerDance(c.selectedDance);
      core::LogLine("Player dance selected: %d", static_cast<int>(c.selectedDance));
    } else {
      c.danceRequested = Flag(!c.danceRequested);
      // Plain F12 also sets the automatic dance to match, so turning it off stops the auto
      // restart.
      c.autoDance = c.danceRequested;
      core::WriteLogLine(c.danceRequested ? "F12 player dance on" : "F12 player dance off");
    }
  }
  d.f12Latch = Flag(down);
}

struct Movement {
  bool keys = false;
  bool stick = false;
  int16_t stickX = 0;
  int16_t stickY = 0;
  bool any() const { return keys || stick; }
};

Movement ReadMovement(bool focused, const CPad* pad) {
  Movement m;
  // Keys count only with the window focused; the stick is read whatever the focus.
  if (focused)
    m.keys = std::any_of(std::begin(kMovementKeys), std::end(kMovementKeys),
                         [](int key) { return platform::IsKeyDown(key); });
  if (pad) {
    m.stickX = pad->leftStickX;
    m.stickY = pad->leftStickY;
    // Example: an axis at 10 is at rest, one at 11 is moving.
    m.stick = m.stickX < -kStickRest || m.stickX > kStickRest || m.stickY < -kStickRest || m.stickY > kStickRest;
  }
  return m;
}

// Whether the player dances this frame, from F12, club control and the
// automatic dance; and its animation.
bool UpdatePlayerDance(CPed* player, const CPad* pad, const Movement& moving, bool inRoom, bool animsLoaded,
                       bool escort, uint64_t now) {
  ClubControlState& c = Club().control;
  CrowdDriverState& d = Driver();
  const uint64_t hitAt = Club().LastPlayerHitTime;
  const bool recentlyHit = hitAt != 0 && now - hitAt < kRecentHitMs;
  // Any blocker clears the request and restarts the hold timer. The automatic dance therefore
  // needs 500 ms without one; with the last blocker at 1000, it asks at 1500.
  if (moving.any() || recentlyHit || escort || !inRoom || player->inVehicle || !IsPedAlive(player)) {
    c.danceRequested = 0;
    c.danceHoldStart = now;
  } else if (c.autoDance && !c.guiFocus) {
    if (c.danceHoldStart == 0) c.danceHoldStart = now;
    if (now - c.danceHoldStart >= kAutoDanceAfterMs) c.danceRequested = 1;
  }
  // The request may stay set while these checks keep the player from dancing.
  const bool dances = c.danceRequested && !moving.any() && inRoom && animsLoaded && !player->inVehicle &&
                      IsIdlePedState(player->pedState);

  if (moving.any() && !player->inVehicle && !escort) {
    d.lastMovementInputAt = now;
    const Vec3 at = PedPosition(player);
    if (d.movementHeldSince == 0) {
      d.movementHeldSince = now;
      d.movementLogged = 0;
      d.movementStart = at;
    } else if (!d.movementLogged && now - d.movementHeldSince >= kMovementHeldLogMs &&
               core::HorizontalDistanceSquared(at, d.movementStart) < kHeldStillSquared) {
      d.movementLogged = 1;
      core::LogLine(
          "Player movement held without displacement: keys=%d stick=%d pad=%d,%d control_mask=%d gui_focus=%d "
          "clean=%d dance_requested=%d dance_blend=%f ped_state=%d move_state=%d on_floor=%d",
          Flag(moving.keys), Flag(moving.stick), pad ? moving.stickX : 0, pad ? moving.stickY : 0,
          pad ? static_cast<int>(pad->disablePlayerControls) : -1, c.guiFocus, c.cleanView, c.danceRequested,
          static_cast<double>(StrongestStripBlend(player)), static_cast<int>(player->pedState),
          static_cast<int>(player->moveState), Club().PlayerOnDanceFloor);
    }
  } else {
    d.movementHeldSince = 0;
  }

  if (dances)
    BlendRepeating(player, kAnimGroupStrip, c.selectedDance, 4.0f);
  else
    FadeOutStripAnims(player, -8.0f);
  return dances;
}

// What every actor's upkeep shares in one frame.
struct CrowdFrame {
  // Built once per frame in UpdateLocalCrowd and shared by every actor's upkeep.
  uint64_t now = 0;
  CPed* player = nullptr;
  Vec3 playerAt;
  const game::PoolView* pool = nullptr;
  bool inRoom = false;
  bool animsLoaded = false;
  bool pushing = false;
  uint32_t frameMs = 0;
  float timeStep = 0.0f;
};

// Makes a ped for a record that has none; the ped, or null while it waits.
CPed* CreateActorPed(ActorRecord& record, const CrowdFrame& f) {
  CrowdDriverState& d = Driver();
  // A record hidden after death waits out its hiddenUntil.
  if (f.now < record.hiddenUntil) return nullptr;
  // The model is requested before the spacing check, so it streams while creation waits.
  RequestActorModel(record);
  if (f.now < d.nextCreationAt || !f.animsLoaded || !IsModelLoaded(record.model)) return nullptr;
  CPed* ped = game::AddPed(kPedTypeCivilian, record.model, {record.home.x, record.home.y, record.home.z}, 0);
  // Spacing starts even when AddPed fails. While the join fade holds the arrival, peds are created
  // every frame.
  d.nextCreationAt = f.now + (JoinFadeWantsUnspacedCreation() ? 0 : kCreationSpacingMs);
  if (!ped) return nullptr;
  // A ped the game's pool does not hold could never be found again.
  const int32_t handle = f.pool->HandleOf(reinterpret_cast<uintptr_t>(ped));
  if (handle < 0) return nullptr;
  record.ped = ped;
  record.handle = handle;
  record.killedAt = 0;
  record.health = kFullHealth;
  record.busy = 0;
  record.path.clear();
  // Door records start at their post, others at their spot.
  record.state = record.door ? kActorDoorPost : kActorAtSpot;
  PrepareCreatedPed(ped, record, f.player);
  core::LogLine("Local club actor created: model=%d", static_cast<int>(record.model));
  return ped;
}

// Turns a guest back to its own heading at 2.1 rad/s once it has settled.
void Reface(ActorRecord& record, CPed* ped, const CrowdFrame& f) {
  const std::optional<float> d = TurnPedTowards(ped, record.heading, kRefaceRate, f.timeStep);
  // With no angle returned the reface stays pending.
  if (d && std::fabs(*d) < kRefacedWithin) record.refacePending = 0;
}

void UpdateActor(ActorRecord& record, uint32_t index, const CrowdFrame& f, CrowdFrameCounts& counts) {
  // A handle that no longer resolves to the stored ped means the ped is gone, so the record
  // forgets it and a new one is created.
  if (f.pool->Resolve(record.handle) != reinterpret_cast<uintptr_t>(record.ped)) {
    record.ped = nullptr;
    record.handle = -1;
    record.killedAt = 0;
  }
  const bool nearDoor =
      record.door && core::HorizontalDistanceSquared(f.playerAt, record.home) < kDoorStaffReachSquared;
  // A record not wanted this frame, or any record while the player is out of the room and away
  // from the door, keeps no ped.
  if ((!f.inRoom && !nearDoor) || !record.present) {
    if (!record.ped || record.removed) return;
    // In the room a ped that is not wanted stays until nobody sees it go.
    if (f.inRoom && game::IsEntityVisible(&record.ped->entity)) {
      if (record.doorActor) UpdateClubActor(record, f.player);
      return;
    }
    HideClubPed(record, record.ped);
    return;
  }

  CPed* ped = record.ped;
  if (!ped) {
    ped = CreateActorPed(record, f);
    if (!ped) return;
  } else {
    // A hidden ped is reused in place once hiddenUntil has passed.
    if (record.removed) {
      if (f.now < record.hiddenUntil) return;
      ResetClubPedInPlace(record);
    }
    // A ped whose skin cannot be restored is skipped this frame.
    if (ped->entity.modelIndex != record.model && !RestoreActorSkin(record, ped)) return;
  }

  ++counts.localPeds;
  // The DJ is kept at full health, with its flags and zero armour set again every frame.
  if (record.dj) {
    *GetPedHealthPtr(ped) = kFullHealth;
    ped->entity.flags52 |= kDjFlag52;
    ped->entity.flags53 |= kDjFlags53;
    ped->armour = 0.0f;
  }
  // Takes the player's area value so the ped matches it.
  ped->entity.area = f.player->entity.area;
  ped->byte5DC = 0;
  const float health = *GetPedHealthPtr(ped);
  // Damage is logged on a drop of more than 0.01 from the last frame.
  if (health < record.health - 0.01f)
    core::LogLine("Local crowd damage: model=%d health=%f", static_cast<int>(record.model),
                  static_cast<double>(health));
  record.health = health;

  // A health that is not a number is no life either.
  if (!(health > 0.0f) || ped->pedState == kPedStateDie || ped->pedState == kPedStateDead) {
    ++counts.dead;
    if (record.killedAt == 0) {
      record.killedAt = f.now;
      core::LogLine("Local club actor killed: model=%d", static_cast<int>(record.model));
      PlayKnockDown(ped);
    }
    // After 2.5 s dead the ped loses collision and is forced into the dead state.
    if (f.now >= record.killedAt + kDeadSolidUntilMs) {
      ped->entity.flags51 = static_cast<uint8_t>(ped->entity.flags51 & ~kEntityCollisionFlag);
      ped->pedState = kPedStateDead;
    }
    // After 30 s, once unseen, the ped is hidden. The removed check above then holds the record
    // until hiddenUntil, then resets the ped in place.
    if (f.now >= record.killedAt + kDeadHiddenAfterMs && !game::IsEntityVisible(&ped->entity)) {
      if (!record.removed) HideClubPed(record, ped);
      record.hiddenUntil = f.now + kHiddenForMs;
    }
    return;
  }

  if (ped->entity.flags51 & kEntityCollisionFlag) ++counts.solidAlive;
  UpdateClubActor(record, f.player);
  // Busy actors are counted as reacting and left alone.
  if (record.busy) {
    ++counts.reacting;
    return;
  }
  // A guest stepping aside for the player uses the whole frame.
  if (StepAsideGuest(record, ped, f.player, f.pushing, f.frameMs, f.now, f.pool)) return;

  const bool idle = IsIdlePedState(ped->pedState);
  if (idle) {
    ped->pedState = 0;
    ped->moveState = kPedMoveStateStill;
  }
  if (record.dj && idle && record.danceAnim == 0) BlendRepeating(ped, kAnimGroupStandard, kAnimStandIdle, 3.0f);
  if (record.danceAnim == 0) return;
  // Dancing waits for the loaded blocks, an idle ped and the end of any hit reaction.
  if (!f.animsLoaded || !idle || f.now < record.hitReactionUntil) return;
  if (UpdateGuestDance(record, index, ped, f.now, f.pool)) return;

  // After choreography that ended on the tired animation, the ped blends to stand idle first.
  if (record.choreoStarted && record.currentAnim == kAnimTired)
    if (game::RwObjectHeader* clump = ped->entity.rwObject.get())
      game::anim::Blend(clump, kAnimGroupStandard, kAnimStandIdle, 4.0f);
  // A guest that stepped aside swaps dance 227 for the fallback dance.
  const int32_t dance = record.steppedAside && record.danceAnim == 227 ? kAnimFallbackDance : record.danceAnim;
  // Blends at 3.0 when coming back from choreography and at 8.0 otherwise.
  CAnimBlendAssociation* association = BlendRepeating(ped, kAnimGroupStrip, dance, record.choreoStarted ? 3.0f : 8.0f);
  if (record.choreoStarted) {
    record.choreoStarted = 0;
    record.currentAnim = -1;
    record.refacePending = 1;
  }
  // The heading is restored only after settleUntil.
  if (record.refacePending && f.now >= record.settleUntil) Reface(record, ped, f);
  if (association) ++counts.danceAssociations;
}

}  // namespace

int32_t NextPlayerDance(int32_t selected) {
  // Cycles 228, 231, 229, 227 and back to 228; any other value restarts at 228.
  switch (selected) {
    case 228: return 231;
    case 231: return 229;
    case 229: return 227;
    default: return 228;
  }
}

void BlankPadForInputLock(CPad* pad) {
  // Zeroes fixed byte ranges of the pad in place. Which ranges depends on pad->mode: mode 2 clears
  // four two-byte and four four-byte fields, other modes seven two-byte fields.
  auto* bytes = reinterpret_cast<uint8_t*>(pad);
  const auto clear16 = [bytes](uint32_t offset) { std::memset(bytes + offset, 0, 2); };
  const auto clear32 = [bytes](uint32_t offset) { std::memset(bytes + offset, 0, 4); };
  clear16(0x22);
  clear16(0x0C);
  if (pad->mode == 2) {
    for (uint32_t offset : {0x20u, 0x36u, 0xCCu, 0x78u}) clear16(offset);
    for (uint32_t offset : {0x4Au, 0xE0u, 0x8Cu, 0xB6u}) clear32(offset);
  } else {
    for (uint32_t offset : {0x4Cu, 0x36u, 0xE2u, 0xCCu, 0x8Eu, 0x78u, 0xB8u}) clear16(offset);
  }
  clear16(0xA2);
}

void UpdateLocalCrowd(const core::FrameContext& frame) {
  ClubState& club = Club();
  CrowdDriverState& d = Driver();
  const uint64_t now = frame.tickMs;
  const bool retail = profiles::Verified().IsRetailExecutable;
  const bool on = retail && club.LocalCrowd;
  // Control, event files and the cursor are kept up even while paused.
  if (on) {
    RecordClubPerformance();
    ApplyClubControl();
    RetryClubEventFiles();
    AdjustCursor(frame.windowInFront);
  }
  bool probe = false;
  if (now >= d.probeDueAt) {
    d.probeDueAt = now + kProbeEveryMs;
    core::LogLine("Local crowd probe enabled=%d retail=%d paused=%d", club.LocalCrowd, Flag(retail),
                  Flag(frame.paused));
    probe = true;
  }
  // Everything below needs the crowd on, the game running and the private ped memory known.
  if (!on || frame.paused || !DetectPrivatePedMemory()) return;

  CPad* pad = PadZero();
  // Done before ReadMovement reads the same pad this frame.
  if (IsClubInputLocked() && pad) BlankPadForInputLock(pad);

  const std::optional<game::PoolView> pool = game::ReadPedPool();
  CPed* player = GetLocalPlayerPed();
  if (probe) {
    const uintptr_t poolPointer = game::Resolve(game::Sym::PedPool);
    // The raw pool pointer is read only when its memory is readable; otherwise 0 is logged.
    const uint32_t poolAt = poolPointer && game::IsMemoryRangeReadable(reinterpret_cast<const void*>(poolPointer), 4)
                                ? game::ReadGame<uint32_t>(poolPointer)
                                : 0;
    core::LogLine("Local crowd pool/player=%u/%u", static_cast<unsigned>(poolAt),
                  static_cast<unsigned>(game::AddrOf(player)));
  }
  if (!pool || !player || !player->entity.rwObject) return;

  if (club.control.pendingRespawnUntil != 0) {
    // A pending respawn is applied only before it expires, and cleared either way.
    if (now <= club.control.pendingRespawnUntil) ApplyAuthoritativeSpawn(player);
    club.control.pendingRespawnUntil = 0;
  }
  InstallLocalCallSiteHooks();
  const Vec3 playerAt = PedPosition(player);
  LocatePlayer(playerAt);
  const bool inRoom = club.PlayerInClubRoom;
  BuildClubLayout();
  UpdateClubFloorSurvey(now, inRoom);
  UpdateDoorStaff(player);

  bool animsLoaded = false;
  // Stops the frame when the game is not laid out as the crowd expects.
  if (!UpdateAnimationBlocks(probe, inRoom, animsLoaded)) return;
  RegroupPartnerlessGuests(now, &*pool);
  FollowDjState(now, &*pool);
  UpdateCrowdShouts(now, &*pool, inRoom);

  const bool focused = frame.windowInFront;
  HandleF12(focused);
  const Movement moving = ReadMovement(focused, pad);
  const bool escort = IsClubEscortActive();
  const bool dances = UpdatePlayerDance(player, pad, moving, inRoom, animsLoaded, escort, now);

  // 0 on the first frame, capped at 100 ms. For example, a 250 ms gap counts as 100.
  const uint32_t frameMs = d.lastFrameAt == 0 ? 0 : static_cast<uint32_t>(std::min(now - d.lastFrameAt, kMaxFrameMs));
  d.lastFrameAt = now;

  CrowdFrame f;
  f.now = now;
  f.player = player;
  f.playerAt = playerAt;
  f.pool = &*pool;
  f.inRoom = inRoom;
  f.animsLoaded = animsLoaded;
  // Pushing means the player is moving on foot, alive and unescorted in the room; step-aside uses
  // it.
  f.pushing = moving.any() && inRoom && !player->inVehicle && IsPedAlive(player) && !escort;
  f.frameMs = frameMs;
  f.timeStep = GameFrameStep();
  CrowdFrameCounts counts;
  counts.animationsLoaded = Flag(animsLoaded);
  counts.playerDancing = Flag(dances);
  counts.moving = Flag(moving.any());
  for (size_t i = 0; i < club.ClubActors.size(); ++i)
    UpdateActor(club.ClubActors[i], static_cast<uint32_t>(i), f, counts);
  d.counts = counts;

  // Status outputs are written once a second, from this frame's counts.
  if (now >= d.nextStatusAt) {
    d.nextStatusAt = now + kStatusEveryMs;
    WriteClubStatusOutputs(counts);
  }
}

}  // namespace club
