#include "app/game_process_frame.h"

#include <vector>

#include "app/config.h"
#include "app/startup_patches.h"
#include "bounce/building_groups.h"
#include "bounce/render_restore.h"
#include "bounce/scenery_ground.h"
#include "bounce/vehicle_render_hooks.h"
#include "camera/free_camera.h"
#include "city/city_traffic.h"
#include "club/bike_stand.h"
#include "club/booth_screen.h"
#include "club/club_chatter.h"
#include "club/dance_sync.h"
#include "club/join_fade.h"
#include "club/local_crowd.h"
#include "club/smoking.h"
#include "club/stage_props.h"
#include "compat/vcmp_ped_layout_fix.h"
#include "core/log.h"
#include "display/widescreen.h"
#include "game/addresses.h"
#include "game/binding.h"
#include "game/call.h"
#include "net/bridge_session.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "profiles/active_profile.h"
#include "taxi/private_taxi.h"
#include "ui/menu_game.h"
#include "ui/menu_state.h"

namespace app {

bool EscWithheld = false;

namespace {

FrameStepObserver g_observer = nullptr;

void Note(const char* step) {
  if (g_observer) g_observer(step);
}

struct ComponentUpdate {
  const char* name;
  void (*run)();
};

constexpr ComponentUpdate kComponentUpdates[] = {
    {"UpdateVcmpPedLayoutFix", &compat::UpdateVcmpPedLayoutFix},
    {"ApplyFreeCameraSettings", &camera::ApplyFreeCameraSettings},
    {"ApplyWidescreenSettings", &display::ApplyWidescreenSettings},
    {"ReattachTransportHooks", [] { bounce::ReattachTransportHooks(StartupPatches()); }},
    {"RestoreRenderFrames", &bounce::RestoreRenderFrames},
    {"UpdateLocalCrowd", &club::UpdateLocalCrowd},
    {"UpdateClubChatter", &club::UpdateClubChatter},
    {"UpdateJoinFade", &club::UpdateJoinFade},
    {"UpdateCityTraffic", &city::UpdateCityTraffic},
    {"UpdatePrivateTaxi", &taxi::UpdatePrivateTaxi},
    {"UpdateSmokingInference", &club::UpdateSmokingInference},
    {"UpdateBikeStand", &club::UpdateBikeStand},
    {"UpdateDanceSync", &club::UpdateDanceSync},
    {"UpdateBoothScreen", &club::UpdateBoothScreen},
};

void RunSession() {
  net::BridgeSession& session = net::GetBridgeSession();
  if (!session.enabled) return;
  Note("TickSession");
  net::TickSession(session);
  // "QuorlatineNet.json" on the first frame, then at most once a second; a
  // file that cannot be written is tried again a second later.
  net::WriteSessionStatusFileWhenDue(session, core::PluginFolder);
}

// The game's Esc field, when the running build has the variable mapped.
uintptr_t GameEscField() {
  const uintptr_t keys = game::Resolve(game::Sym::PadTempKeyState);
  if (keys == 0) return 0;
  const uintptr_t field = keys + kPadEscFieldOffset;
  return game::IsMemoryRangeReadable(reinterpret_cast<const void*>(field), 2) ? field : 0;
}

void RunEscEdge() {
  if (!profiles::ActiveMenuBinding || !(ui::PluginMenuState.open || EscWithheld)) return;
  const bool down = platform::IsKeyDown(kEscVirtualKey);
  const uintptr_t field = GameEscField();
  const bool gameEsc = field != 0 && game::ReadGame<uint16_t>(field) != 0;
  // While the game's own front-end menu is shown, Esc belongs to it.
  if (ui::PluginMenuState.open && (down || gameEsc) && !ui::IsGameMenuActive()) {
    ui::SetMenuOpen(false);
    EscWithheld = true;
    core::WriteLogLine("Esc closed the Quorlatine menu; Esc edge withheld from the pause menu");
  }
  if (EscWithheld) {
    if (field != 0) game::WriteGame<uint16_t>(field, 0);
    if (!down) EscWithheld = false;
  }
}

void RunDeferredScenery() {
  // Requests that the steps below queue start a new list for the next frame.
  const std::vector<bounce::SceneryBox> taken = bounce::TakeDeferredGroundRequests();
  bounce::SceneryTraceAllowed = true;
  for (const bounce::SceneryBox& box : taken) {
    Note("TraceSceneryGround");
    float ground = box.minZ;
    TraceSceneryGround(box, ground);
  }
  Note("UpdateClubRoomGroup");
  bounce::UpdateClubRoomGroup();
  Note("UpdateStageProps");
  club::UpdateStageProps();
  bounce::SceneryTraceAllowed = false;
}

}  // namespace

void OnGameProcessFrame() {
  RunSession();
  RunEscEdge();
  for (const ComponentUpdate& update : kComponentUpdates) {
    Note(update.name);
    update.run();
  }
  RunDeferredScenery();
}

void SetFrameStepObserver(FrameStepObserver observer) { g_observer = observer; }

void ResetGameProcessFrameForTest() {
  EscWithheld = false;
  net::GetBridgeSession().nextStatusWrite = 0;
  g_observer = nullptr;
  bounce::SceneryTraceAllowed = false;
  bounce::SceneryGroundCache.deferred.clear();
}

}  // namespace app
