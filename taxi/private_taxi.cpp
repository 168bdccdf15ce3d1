#include "taxi/private_taxi.h"

#include "club/local_player.h"
#include "club/state.h"
#include "game/functions.h"
#include "profiles/verified_build.h"
#include "taxi/boarding.h"
#include "taxi/cab_presentation.h"
#include "taxi/entry_hooks.h"
#include "taxi/native_drive.h"
#include "taxi/road_graph.h"
#include "taxi/state.h"
#include "taxi/step_exchange.h"

namespace taxi {

void UpdatePrivateTaxi(const core::FrameContext& frame) {
  if (!profiles::Verified().IsRetailExecutable || frame.paused) return;
  if (!club::Club().LocalCrowd) {
    if (Taxi().cosmeticDriver.ped != 0) RemoveCosmeticDriver("club layer off");
    // The taxi is off, but a cab it was driving is not left rolling.
    StopTaxiDrive(frame.tickMs);
    return;
  }
  const uint64_t now = frame.tickMs;
  RetryTaxiFiles();
  UpdateTaxiRoadGraphExport(now);
  HandleTaxiStep(now);
  LogRadarBlips();
  DriveTaxi(now);
  UpdateTaxiBoarding(now);
  UpdateTaxiLeaving(now);
  UpdateCosmeticDriver();

  // The game's own exit button of a locked-in passenger asks the controller
  // to stop instead.
  CPed* player = club::GetLocalPlayerPed();
  if (!player || !IsTaxiPassengerLocked(player)) return;
  void* pad = game::GetPad(0);
  // The query answers in al; the rest of eax is whatever the game left.
  if (pad && (game::pad::ExitPress(static_cast<CPad*>(pad)) & 0xFF) != 0) RequestTaxiExit();
}

}  // namespace taxi
