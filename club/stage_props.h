#pragma once
// The club's stage props: the DJ booth (object model 6000) and the speaker
// stacks (6001), found in the game's object pool, squashed on the beat with
// the club's stage room group and about their own base, and held still (with
// the reason logged once) whenever the bounce may not run. The scenery
// PreRender hook bounces a prop while the game draws it; the last step of
// the game-process frame does so only when the hook has not for a second.
#include <cstdint>

#include "club/object_pool.h"
#include "game/game_addr.h"

struct CEntity;

namespace club {

// The stage props' models: the DJ booth, a speaker stack and the light rig.
constexpr bool IsStagePropModel(int32_t model) { return model >= 6000 && model <= 6002; }

void UpdateStageProps();

// Called by the scenery PreRender hook for every object with a model id from
// 6000 to 6002.
void LogStagePropPreRender(CEntity* prop);
// A stage prop's bounce, right after its stock PreRender ("PreRender") or from
// the game-process update ("game-process update").
void ApplyStagePropBounce(CEntity* prop, const char* path);

// Why a prop is not bounced (or bounced only in part); logged once per prop
// kind and reason.
enum StagePropHoldReason : int32_t {
  kHoldBounceOff = 0,
  kHoldNoFrame = 1,
  kHoldNoMeshBounds = 2,
  kHoldRoomNotReady = 3,
  kHoldParentNotInvertible = 4,
  kHoldNotInObjectPool = 5,
  kHoldWaitingForDjClock = 6,
};
// The reason's text; null for a code outside 0..7 that has none.
const char* StagePropHoldText(int32_t code);
// Logs "stage prop held still: <text> model=<id>" once per kind and code;
// codes without a text log nothing. Changes nothing in the game.
void HoldStagePropStill(const CEntity* prop, int32_t code);

// Diagnostics: one line per new {model, vtable, entity} of models 6000..6002.
void ProbeStageProp(const CEntity* entity);
// The entity is in one of the game's entity lists (its count and array at
// these 1.0 EN addresses).
bool IsEntityInGameList(game::GameAddr countAt, game::GameAddr arrayAt, const CEntity* entity);

// The stage prop's side of the scenery PreRender, behind the prop's stock
// PreRender: notes the time and bounces the prop.
void BounceStagePropAfterPreRender(CEntity* prop);
// Hands the stage props (objects of models 6000 to 6002) to the club inside
// the scenery PreRender, and their frame changes back to it after the frame.
void RegisterStagePropHandlers();

}  // namespace club
