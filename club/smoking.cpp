/*
 * Each frame, decides for every ped of type 0 to 3 in the ped pool, and for the local player
 * whatever its type, whether it should smoke. It then blends in or stops "strip" animation 226 to
 * match. Per-slot memory in Club().smoking.peds follows the pool's size and is reset when a slot
 * frees or holds a different ped or handle. CanSmoke decides on inputs gathered here. The local
 * player's inputs also carry keys, the panel and the escort, and its reason goes to the status
 * file written at most once a second.
 */
#include "club/smoking.h"

#include <string>

#include "club/club_room.h"
#include "club/crowd_anims.h"
#include "club/crowd_game.h"
#include "club/local_player.h"
#include "club/smoking_decision.h"
#include "club/state.h"
#include "core/status_files.h"
#include "game/binding.h"
#include "game/functions.h"
#include "game/pool.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "profiles/verified_build.h"

namespace club {

namespace {

constexpr uint64_t kIdleBeforeSmokingMs = 500;
constexpr uint64_t kStatusEveryMs = 1000;
constexpr int32_t kSmokingAnim = 226;
constexpr float kSmokingBlendSpeed = 5.0f;
constexpr float kStopBlendDelta = -16.0f;
constexpr uint16_t kRepeatInPlaceFlags = 0x13;
constexpr uint16_t kFreezeFlag = 0x20;
constexpr int32_t kStreamFlags = 2;
constexpr int32_t kLastPlayerPedType = 3;
constexpr int kStickDeadZone = 10;
constexpr float kStillSpeedSquared = 2.5e-05f;

// The keys that move or act: W, A, S, D, the arrows, Space, F and both
// mouse buttons.
constexpr int kInputKeys[] = {'W', 'A', 'S', 'D', 0x26, 0x28, 0x25, 0x27, 0x20, 'F', 0x01, 0x02};

// The "strip" block is asked for every frame; ready once it is in memory and
// its group exists.
bool StripReady() {
  const std::optional<AnimTables> tables = KnownAnimTables();
  if (!tables) return false;
  const int32_t strip = game::anim::BlockIndex("strip");
  const std::optional<int32_t> count = AnimBlockCount(*tables);
  if (strip < 0 || !count || strip >= *count) return false;
  // The request is repeated each frame until the block streams in; its model index is the
  // animation stream base plus the block's index.
  if (const std::optional<int32_t> base = AnimStreamBase()) game::streaming::RequestModel(*base + strip, kStreamFlags);
  return IsAnimGroupCreated(*tables, kAnimGroupStrip) && IsAnimBlockLoaded(*tables, strip);
}

bool LocalInputActive(bool windowInFront) {
  // Keys count only while the window is in front; the stick is checked either way. Example: a
  // stick X of 11 counts as input, 10 does not.
  if (windowInFront)
    for (int key : kInputKeys)
      if (platform::IsKeyDown(key)) return true;
  const CPad* pad = PadZero();
  return pad && (pad->leftStickX > kStickDeadZone || pad->leftStickX < -kStickDeadZone ||
                 pad->leftStickY > kStickDeadZone || pad->leftStickY < -kStickDeadZone);
}

// The weapon in the active slot; -1 for a slot number of 10 or more.
int32_t ActiveWeapon(const CPed* ped) {
  return ped->activeWeaponSlot < kPedWeaponSlots ? ped->weapons[ped->activeWeaponSlot].type : -1;
}

void WriteStatus(int32_t count, const char* reason, int32_t area, int32_t weapon, int32_t state) {
  std::string& text = core::StatusText();
  FormatSmokingStatus(count, reason, area, weapon, state, text);
  core::WriteStatusFile(L"QuorlatineSmoking.json", text);
}

}  // namespace

void UpdateSmokingInference(const core::FrameContext& frame) {
  if (!profiles::Verified().IsRetailExecutable || !Club().LocalCrowd || game::IsGamePaused()) return;
  const std::optional<game::PoolView> pool = game::ReadPedPool();
  if (!pool) return;
  SmokingState& smoking = Club().smoking;
  // A resize keeps existing entries and their idle timers; a larger pool adds blank entries at the
  // end.
  smoking.peds.resize(static_cast<size_t>(pool->size));
  const uint64_t now = platform::TickCount64();
  const CPed* local = GetLocalPlayerPed();
  const bool stripReady = StripReady();

  // The reason stays "player_not_found" when no pool slot holds the local ped or its slot is
  // skipped.
  const char* reason = "player_not_found";
  int32_t count = 0, area = -1, weapon = -1, state = -1;
  for (int32_t i = 0; i < pool->size; ++i) {
    SmokingPed& e = smoking.peds[static_cast<size_t>(i)];
    const uint8_t flag = game::ReadGame<uint8_t>(pool->flags + static_cast<uintptr_t>(i));
    auto* ped = reinterpret_cast<CPed*>(pool->entries + static_cast<uintptr_t>(i) * pool->entrySize);
    const bool isLocal = ped == local;
    // Free slots, peds without an RW object, and non-local peds of a type above 3 are skipped, and
    // their entry is cleared.
    if ((flag & game::kPoolSlotFree) || !ped->entity.rwObject || (!isLocal && ped->pedType > kLastPlayerPedType)) {
      e = SmokingPed{};
      continue;
    }
    const int32_t handle = game::PoolHandle(i, flag);
    // A different ped or handle in the slot means a new occupant, so its idle timer starts from
    // scratch.
    if (e.ped != ped || e.handle != handle) e = SmokingPed{ped, handle};

    const Vec3 pos{ped->entity.placement.pos.x, ped->entity.placement.pos.y, ped->entity.placement.pos.z};
    SmokingInputs in;
    in.stripReady = stripReady;
    in.insideClub = IsInClubRoom(pos);
    in.outside = IsOutsideClubRoom(pos, ped->entity.area != 0);
    in.unarmed = ActiveWeapon(ped) == 0;
    in.inVehicle = ped->inVehicle != 0;
    in.idleState = ped->pedState == 0 || ped->pedState == 1;
    // Only horizontal speed counts: a squared speed below 2.5e-05 means under 0.005 per axis
    // combined.
    in.still = ped->moveSpeed.x * ped->moveSpeed.x + ped->moveSpeed.y * ped->moveSpeed.y < kStillSpeedSquared;
    if (isLocal) {
      in.inputActive = LocalInputActive(frame.windowInFront);
      in.panelOpen = Club().control.guiFocus != 0;
      in.escorted = Club().security.escort.active;
      area = ped->entity.area;
      weapon = ActiveWeapon(ped);
      state = ped->pedState;
      reason = SmokingReason(in);
    }

    if (!CanSmoke(in)) {
      // The stop applies only to a ped this code set smoking, by giving its existing association a
      // negative blend delta.
      if (e.active)
        if (CAnimBlendAssociation* a = FindStripAssociation(ped)) a->blendDelta = kStopBlendDelta;
      e.active = 0;
      e.idleSince = 0;
      continue;
    }
    if (e.idleSince == 0) e.idleSince = now;
    // Example: idle since 1000 ms, at 1400 the 400 ms is under 500 and it waits; from 1500 on, the
    // animation is blended each frame while the ped stays eligible.
    if (now - e.idleSince < kIdleBeforeSmokingMs) continue;
    CAnimBlendAssociation* a =
        game::anim::Blend(ped->entity.rwObject.get(), kAnimGroupStrip, kSmokingAnim, kSmokingBlendSpeed);
    if (!a) continue;
    a->speed = 1.0f;
    // The freeze flag is cleared and the repeat flags are set on the association, keeping its
    // other flags.
    a->flags = static_cast<uint16_t>((a->flags & ~kFreezeFlag) | kRepeatInPlaceFlags);
    e.active = 1;
    // The count is the number of peds whose animation was blended this frame.
    ++count;
    if (isLocal) reason = "smoking";
  }

  // The file is written at most once a second, with the count and reason of the frame that writes
  // it.
  if (now < smoking.nextStatusWrite) return;
  smoking.nextStatusWrite = now + kStatusEveryMs;
  WriteStatus(count, reason, area, weapon, state);
}

}  // namespace club
