/*
 * Runs once per game frame. It closes any drawing pass still open, builds a FrameContext from the
 * clock, the beat values the drawing frame last wrote, pause and window state, then ticks the
 * bridge session, handles the Esc edge, runs each entry of kComponentUpdates in array order, and
 * ends with the deferred scenery work. Note hands each step's name to the optional observer just
 * before the step runs, so a host test sees the exact order. EscWithheld in App() carries the Esc
 * state from one frame to the next.
 */
#include "app/game_process_frame.h"

#include <vector>

#include "app/config.h"
#include "app/state.h"
#include "beat/beat_clock.h"
#include "beat/dj_state.h"
#include "beat/state.h"
#include "bounce/building_groups.h"
#include "bounce/render_restore.h"
#include "bounce/scenery_ground.h"
#include "bounce/state.h"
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
#include "core/frame_context.h"
#include "core/log.h"
#include "core/state.h"
#include "display/widescreen.h"
#include "game/addresses.h"
#include "game/binding.h"
#include "game/call.h"
#include "net/bridge_session.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "profiles/verified_build.h"
#include "taxi/private_taxi.h"
#include "ui/menu_game.h"
#include "ui/menu_state.h"
#include "ui/state.h"

namespace app {

namespace {

// With no observer set, steps run without any report.
void Note(const char* step) {
  if (App().observer) App().observer(step);
}

// One row of the update table: the name the observer hears and the function it runs.
struct ComponentUpdate {
  const char* name;
  void (*run)(const core::FrameContext& frame);
};

// Array order is run order. The lambdas adapt functions that take no frame; the transport-hook row
// passes the start-up patch plan kept in App().
constexpr ComponentUpdate kComponentUpdates[] = {
    {"UpdateVcmpPedLayoutFix", [](const core::FrameContext&) { compat::UpdateVcmpPedLayoutFix(); }},
    {"ApplyFreeCameraSettings", &camera::ApplyFreeCameraSettings},
    {"ApplyWidescreenSettings", &display::ApplyWidescreenSettings},
    {"ReattachTransportHooks", [](const core::FrameContext&) { bounce::ReattachTransportHooks(App().startupPatches); }},
    {"RestoreRenderFrames", [](const core::FrameContext&) { bounce::RestoreRenderFrames(); }},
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
  // A disabled session gets neither a tick nor a status file, and the observer hears nothing for
  // it.
  if (!session.enabled) return;
  Note("TickSession");
  net::TickSession(session);
  // "QuorlatineNet.json" on the first frame, then at most once a second; a
  // file that cannot be written is tried again a second later.
  net::WriteSessionStatusFileWhenDue(session, core::Core().PluginFolder);
}

// The game's Esc field, when the running build has the variable mapped.
uintptr_t GameEscField() {
  // Resolve gives 0 for an unmapped symbol; the 2-byte readability check covers the whole 16-bit
  // field before any read or write.
  const uintptr_t keys = game::Resolve(game::Sym::PadTempKeyState);
  if (keys == 0) return 0;
  const uintptr_t field = keys + kPadEscFieldOffset;
  return game::IsMemoryRangeReadable(reinterpret_cast<const void*>(field), 2) ? field : 0;
}

void RunEscEdge() {
  // Acts only with a menu binding, and only while the menu is open or an earlier Esc is still
  // being withheld.
  if (!profiles::Verified().ActiveMenuBinding || !(ui::Ui().PluginMenuState.open || App().EscWithheld)) return;
  const bool down = platform::IsKeyDown(kEscVirtualKey);
  const uintptr_t field = GameEscField();
  // Either the real key or the game's own copy of it counts as an Esc press.
  const bool gameEsc = field != 0 && game::ReadGame<uint16_t>(field) != 0;
  // While the game's own front-end menu is shown, Esc belongs to it.
  if (ui::Ui().PluginMenuState.open && (down || gameEsc) && !ui::IsGameMenuActive()) {
    ui::SetMenuOpen(false);
    // Set before the block below, so the game's field is already cleared in the frame the menu
    // closes.
    App().EscWithheld = true;
    core::WriteLogLine("Esc closed the Quorlatine menu; Esc edge withheld from the pause menu");
  }
  if (App().EscWithheld) {
    // The field is cleared on every frame while withheld, including the frame of release: a press
    // held three frames is cleared on all three and on the fourth, when the flag drops.
    if (field != 0) game::WriteGame<uint16_t>(field, 0);
    if (!down) App().EscWithheld = false;
  }
}

// Takes the queued ground requests first, then opens the scenery-trace window for the traces, the
// club room group and the stage props, and closes it afterwards.
void RunDeferredScenery() {
  // Requests that the steps below queue start a new list for the next frame.
  const std::vector<bounce::SceneryBox> taken = bounce::TakeDeferredGroundRequests();
  bounce::Bounce().SceneryTraceAllowed = true;
  for (const bounce::SceneryBox& box : taken) {
    Note("TraceSceneryGround");
    // Each trace starts from the box's lowest Z.
    float ground = box.minZ;
    TraceSceneryGround(box, ground);
  }
  Note("UpdateClubRoomGroup");
  bounce::UpdateClubRoomGroup();
  Note("UpdateStageProps");
  club::UpdateStageProps();
  bounce::Bounce().SceneryTraceAllowed = false;
}

}  // namespace

void OnGameProcessFrame() {
  // A drawing pass whose HUD never came ends here at the latest.
  beat::EndDrawingPass();
  core::FrameContext frame;
  frame.tickMs = platform::TickCount64();
  frame.nowMs = beat::NowMs();
  frame.beatPhase = beat::Beat().BeatPhase;
  frame.beatCount = beat::Beat().BeatCount;
  frame.paused = game::IsGamePaused();
  frame.windowInFront = platform::IsOwnWindowInFront();

  RunSession();
  RunEscEdge();
  for (const ComponentUpdate& update : kComponentUpdates) {
    // The observer hears each update's name before it runs, so a crash report from the observer
    // names the step in progress.
    Note(update.name);
    update.run(frame);
  }
  RunDeferredScenery();
}

void SetFrameStepObserver(FrameStepObserver observer) { App().observer = observer; }

}  // namespace app
