/*
 * Carries out the board and leave requests kept in TaxiState, one step per call, by giving the
 * local player's ped a game objective once the right conditions hold. UpdateTaxiBoarding waits for
 * a fresh, live cab, checks that the player is alive, on foot and within 12 m, and sets the
 * enter-as-passenger objective when the ped is standing or idle. UpdateTaxiLeaving waits until the
 * player is in the tracked cab in state 50 and the cab has nearly stopped, then sets the leave-car
 * objective. Once a request has a result other than pending, later calls leave it alone, though
 * boarding's state trace keeps logging until traceUntil.
 */
#include "taxi/boarding.h"

#include "club/local_player.h"
#include "club/ped_memory.h"
#include "core/log.h"
#include "game/functions.h"
#include "taxi/game_layout.h"
#include "taxi/state.h"
#include "taxi/taxi_game.h"

namespace taxi {

namespace {

constexpr uint64_t kCabFreshMs = 3000;
constexpr float kBoardReach = 12.0f;  // m, horizontal
constexpr uint32_t kObjectiveLeaveCar = 16;
constexpr uint32_t kObjectiveEnterAsPassenger = 17;
constexpr int32_t kPedStateStanding = 0;
constexpr int32_t kPedStateIdle = 1;
constexpr int32_t kPedStateDriving = 50;
constexpr int32_t kPedStateGettingIn = 58;

// The tracked cab when it was found within the last 3 s and its slot still
// holds a live cab: the objective's target and three of its bytes are
// written, so a vehicle the game has deleted or swapped since is no target.
CVehicle* FreshLiveCab(uint64_t now) {
  const LocalCab& cab = Taxi().localCab;
  // Because the subtraction is unsigned, a tick later than now also wraps to a large value and
  // counts as stale.
  if (cab.vehicle == 0 || now - cab.tick > kCabFreshMs) return nullptr;
  CVehicle* vehicle = IsVehicleInPool(game::PtrAt<CVehicle>(cab.vehicle));
  // The slot must still be in the vehicle pool and still hold the cab model.
  return vehicle && layout::ModelOf(vehicle) == layout::kCabModel ? vehicle : nullptr;
}

void TraceBoarding(BoardRequest& request, CPed* player, uint64_t now) {
  // Logs only on changes of ped state, and keeps doing so after the result is set.
  if (!player || now >= request.traceUntil) return;
  const int32_t state = layout::PedStateOf(player);
  if (state == request.lastLoggedPedState) return;
  core::LogLine("Taxi board: ped state %d -> %d objective=%d inVehicle=%d",
                static_cast<int>(request.lastLoggedPedState), static_cast<int>(state),
                static_cast<int>(layout::ObjectiveOf(player)), layout::IsInVehicle(player) ? 1 : 0);
  request.lastLoggedPedState = state;
}

}  // namespace

void UpdateTaxiBoarding(uint64_t now) {
  TaxiState& t = Taxi();
  BoardRequest& request = t.boardRequest;
  if (request.id == 0) return;
  CPed* player = club::GetLocalPlayerPed();
  TraceBoarding(request, player, now);
  if (request.result != kBoardPending) return;

  if (now > request.deadline) {
    // Past the deadline, the result tells apart a cab that was tracked from no cab at all.
    request.result = t.localCab.vehicle != 0 ? kBoardWindowOver : kBoardNoCab;
    core::LogLine("Taxi board: no passenger objective set, result %d", static_cast<int>(request.result));
    return;
  }
  CVehicle* cab = FreshLiveCab(now);
  // Without a fresh cab the request waits; only the deadline ends it.
  if (!cab) return;
  if (!player || !club::IsPedAlive(player) || layout::IsInVehicle(player)) {
    request.result = kBoardPlayerNotOnFoot;
    core::WriteLogLine("Taxi board: player not on foot or not alive");
    return;
  }
  const Vec3 p = layout::PositionOf(player);
  const Vec3 c = layout::PositionOf(cab);
  const float dx = p.x - c.x;
  const float dy = p.y - c.y;
  // The negated comparison sends a NaN distance down the too-far branch.
  if (!(dx * dx + dy * dy <= kBoardReach * kBoardReach)) {
    request.result = kBoardTooFar;
    core::WriteLogLine("Taxi board: player too far from the cab");
    return;
  }
  const int32_t state = layout::PedStateOf(player);
  // Any other ped state just waits for a later call.
  if (state != kPedStateStanding && state != kPedStateIdle) return;

  // The three bytes at kCabBytes are zeroed on the cab before the objective is given.
  for (uint32_t i = 0; i < 3; ++i) layout::SetField<uint8_t>(cab, layout::kCabBytes + i, 0);
  game::ped::SetObjectiveTarget(player, kObjectiveEnterAsPassenger, cab);
  request.result = kBoardObjectiveSet;
  core::LogLine("Taxi board: ENTER_CAR_AS_PASSENGER objective set for the local cab, objective now %d",
                static_cast<int>(layout::ObjectiveOf(player)));
}

void UpdateTaxiLeaving(uint64_t now) {
  TaxiState& t = Taxi();
  LeaveRequest& request = t.leaveRequest;
  if (request.id == 0 || request.result != kLeavePending) return;
  CPed* player = club::GetLocalPlayerPed();
  if (now > request.deadline) {
    request.result = kLeaveTimedOut;
    core::WriteLogLine("Taxi leave: timed out (cab not stopped / ped busy)");
    return;
  }
  if (!player) {
    request.result = kLeaveNotInCab;
    core::WriteLogLine("Taxi leave: player not in the cab");
    return;
  }
  const bool inVehicle = layout::IsInVehicle(player);
  const int32_t state = layout::PedStateOf(player);
  // While the ped is getting in and not yet inside, the request waits instead of failing.
  if (!inVehicle && state == kPedStateGettingIn) return;
  const uint32_t cab = t.localCab.vehicle;
  // The player's vehicle must be the tracked cab's address itself, not merely any vehicle.
  if (cab == 0 || !inVehicle || layout::VehicleOf(player) != cab) {
    request.result = kLeaveNotInCab;
    core::WriteLogLine("Taxi leave: player not in the cab");
    return;
  }
  // The player sits in it, so the cab is a live vehicle.
  CVehicle* vehicle = game::PtrAt<CVehicle>(cab);
  const Vec2 move = layout::MoveSpeedOf(vehicle);
  // The move speed is per 1/50 s, so its square times 2500 is in (m/s)², and ≤ 0.25 means ≤ 0.5
  // m/s; a NaN speed, or a ped state other than 50, makes the request wait.
  if (!((move.x * move.x + move.y * move.y) * 2500.0f <= 0.25f) || state != kPedStateDriving) return;
  game::ped::SetObjectiveTarget(player, kObjectiveLeaveCar, vehicle);
  request.result = kLeaveObjectiveSet;
  core::WriteLogLine("Taxi leave: OBJECTIVE_LEAVE_CAR set for the local passenger");
}

}  // namespace taxi
