/*
 * Applies the club's actor records to the game's peds and to the local player. It requests a
 * record's model, prepares a ped the game has just created, hides a ped, resets it to its home,
 * and restores its model. Each function writes health, armour, flags and animations on the ped and
 * mirrors the change in the ActorRecord. Hiding and resetting keep the ped in the pool and switch
 * its world presence, visibility and collision together.
 */
#include "club/crowd_peds.h"

#include "bounce/render_restore.h"
#include "club/club_ped.h"
#include "club/crowd_anims.h"
#include "club/crowd_game.h"
#include "club/ped_memory.h"
#include "club/state.h"
#include "core/log.h"
#include "game/functions.h"

namespace club {

namespace {

// Flags the club keeps on its peds, as it places and resets them.
constexpr uint8_t kClearedFlag14E = 0x02;
constexpr uint8_t kSetFlag150 = 0x01;
constexpr uint8_t kEntityFlag52Cleared = 0x02;
constexpr uint8_t kEntityFlags53Cleared = 0x3E;
constexpr uint8_t kCreatedByte160 = 2;
// The first special character slot's model id.
constexpr int32_t kFirstSpecialModel = 109;
constexpr int32_t kStreamFlags = 2;
constexpr float kFullHealth = 100.0f;
constexpr float kHideFadeDelta = -12.0f;
constexpr float kRespawnStandBlend = 16.0f;

// Clears the given bits: Without(0x3F, 0x3E) is 0x01.
uint8_t Without(uint8_t value, uint8_t bits) { return static_cast<uint8_t>(value & ~bits); }

void PlaceAtHome(CPed* ped, const ActorRecord& record) {
  PlacePed(ped, record.home);
  SetPedHeading(ped, record.heading);
}

}  // namespace

void RequestActorModel(const ActorRecord& record) {
  // Special characters are asked for by slot counted from model 109, so a record with model 110
  // and name "igken" asks for slot 1.
  if (record.specialModel)
    game::streaming::RequestSpecialChar(record.model - kFirstSpecialModel, record.specialModel, kStreamFlags);
  else
    game::streaming::RequestModel(record.model, kStreamFlags);
}

void PrepareCreatedPed(CPed* ped, const ActorRecord& record, const CPed* player) {
  *GetPedHealthPtr(ped) = kFullHealth;
  ped->flags14E = Without(ped->flags14E, kClearedFlag14E);
  ped->flags150 |= kSetFlag150;
  ped->entity.flags52 = Without(ped->entity.flags52, kEntityFlag52Cleared);
  ped->entity.flags53 = Without(ped->entity.flags53, kEntityFlags53Cleared);
  ped->entity.flags51 |= kEntityCollisionFlag;
  ped->armour = 0.0f;
  ped->byte160 = kCreatedByte160;
  ped->byte5DC = 0;
  ped->word18C = 0;
  ped->word5BC = 0;
  ped->entity.area = player->entity.area;
  SetPedHeading(ped, record.heading);
}

void HideClubPed(ActorRecord& record, CPed* ped) {
  bounce::RestoreRenderFrames();
  FadeOutStripAnims(ped, kHideFadeDelta);
  MakePedIdle(ped);
  game::RemoveFromWorld(&ped->entity);
  // Invisible and without collision; ResetClubPedInPlace sets both flags again.
  ped->entity.flags52 = Without(ped->entity.flags52, kEntityVisibleFlag);
  ped->entity.flags51 = Without(ped->entity.flags51, kEntityCollisionFlag);
  record.removed = 1;
  record.path.clear();
  record.busy = 0;
}

void ResetClubPedInPlace(ActorRecord& record) {
  // The pool may be unreadable and is then passed as null; when RecordPed gives no ped, the reset
  // does nothing.
  const std::optional<game::PoolView> pool = game::ReadPedPool();
  CPed* ped = RecordPed(record, pool ? &*pool : nullptr);
  if (!ped) return;
  bounce::RestoreRenderFrames();
  // A ped not marked removed is still in the world, so it is taken out before being moved and
  // added back at the end; a hidden one is already out.
  if (!record.removed) game::RemoveFromWorld(&ped->entity);
  FadeOutStripAnims(ped);
  MakePedIdle(ped);
  PlaceAtHome(ped, record);
  *GetPedHealthPtr(ped) = kFullHealth;
  ped->entity.flags52 |= kEntityVisibleFlag;
  ped->entity.flags51 |= kEntityCollisionFlag;
  ped->flags14E = Without(ped->flags14E, kClearedFlag14E);
  ped->armour = 0.0f;
  ped->moveSpeed = {0.0f, 0.0f, 0.0f};
  record.removed = 0;
  record.hitReactionUntil = 0;
  record.hiddenUntil = 0;
  record.killedAt = 0;
  record.health = kFullHealth;
  record.steppingAside = 0;
  record.steppedAside = 0;
  record.returnCheckAt = 0;
  record.settleUntil = 0;
  record.bumpMs = 0;
  record.busy = 0;
  record.path.clear();
  // Door staff return to their post, everyone else to their spot.
  record.state = record.door ? kActorDoorPost : kActorAtSpot;
  game::AddToWorld(&ped->entity);
}

bool RestoreActorSkin(ActorRecord& record, CPed* ped) {
  RequestActorModel(record);
  // Each call repeats the request, so calling until this returns true waits for the streamed
  // model.
  if (!IsModelLoaded(record.model)) return false;
  FadeOutStripAnims(ped);
  MakePedIdle(ped);
  bounce::RestoreRenderFrames();
  if (!SetEntityModel(&ped->entity, record.model)) return false;
  PlaceAtHome(ped, record);
  core::LogLine("Club guest skin changed: model=%d", static_cast<int>(record.model));
  return true;
}

void ApplyAuthoritativeSpawn(CPed* player) {
  float* health = GetPedHealthPtr(player);
  // Read before the write so the log shows the health the spawn replaced.
  const float oldHealth = *health;
  *GetPedHealthPtr(player) = kFullHealth;
  player->armour = 0.0f;
  if (player->entity.rwObject) FadeOutStripAnims(player);
  MakePedIdle(player);
  player->entity.flags51 |= kEntityCollisionFlag;
  // Only the player table's own entry for this ped is set back to state 0.
  if (CPlayerInfo* info = LocalPlayerInfo(); info && info->ped.get() == player) info->state = 0;
  if (game::RwObjectHeader* clump = player->entity.rwObject.get())
    game::anim::Blend(clump, kAnimGroupStandard, kAnimStandIdle, kRespawnStandBlend);
  ++Club().NativeSpawnCount;
  core::LogLine("Authoritative native spawn applied: oldHp=%f newHp=100", static_cast<double>(oldHealth));
}

}  // namespace club
