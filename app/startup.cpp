/*
 * Starts the plug-in in a fixed order: log and crash paths from the module folder, exception
 * handlers, the start-up line, build verification, configuration and registrations, then the
 * render patches as one plan. Event handlers are added only after every patch applied, each
 * refused event is logged, and the outcome tells how far it got. Helpers turn a module path into
 * its folder, a version number into a name and a refused event into a log line.
 */
#include <cinttypes>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/config.h"
#include "app/drawing_frame.h"
#include "app/game_process_frame.h"
#include "app/startup.h"
#include "app/state.h"
#include "beat/dj_state.h"
#include "bounce/install.h"
#include "bounce/ped_render_hooks.h"
#include "bounce/render_restore.h"
#include "bounce/scenery_prerender.h"
#include "bounce/vehicle_render_hooks.h"
#include "city/city_actors.h"
#include "club/club_overlay.h"
#include "club/join_fade.h"
#include "club/smoking_render.h"
#include "club/stage_props.h"
#include "club/video_dance_render.h"
#include "core/config_file.h"
#include "core/crash_diagnostics.h"
#include "core/help_text.h"
#include "core/log.h"
#include "core/state.h"
#include "display/bordered_window.h"
#include "game/binding.h"
#include "game/call.h"
#include "game/events.h"
#include "game/patch.h"
#include "game/version.h"
#include "platform/diagnostics.h"
#include "platform/files.h"
#include "platform/module.h"
#include "profiles/verified_build.h"
#include "profiles/verify.h"
#include "taxi/taxi_hooks.h"
#include "taxi/taxi_steering.h"
#include "ui/help_message.h"
#include "ui/menu_game.h"
#include "ui/menu_manager.h"
#include "ui/menu_panel.h"

namespace app {

// "C:\Games\x.dll" gives "C:\Games\"; a bare "x.dll" gives an empty string.
std::string PluginFolderOf(const std::string& modulePath) {
  size_t cut = modulePath.find_last_of("\\/");
  return cut == std::string::npos ? std::string() : modulePath.substr(0, cut + 1);
}

const char* GameVersionName(int version) {
  switch (version) {
    case game::kGameVersion10En:
      return "GTA VC 1.0 EN";
    case game::kGameVersion11En:
      return "GTA VC 1.1 EN";
    case game::kGameVersionSteam:
      return "GTA VC Steam";
    default:
      return "Unknown";
  }
}

// The refused site is printed as 8 uppercase hex digits: 0x1234 becomes "00001234".
std::optional<std::string> EventRefusedLine(const game::GameEventBase& event) {
  if (event.HookState() != game::EventHookState::Refused) return std::nullopt;
  std::string line = std::string("game event not hooked: ") + game::EventLogName(event.Id()) + " (";
  switch (event.Refusal()) {
    case game::EventRefusal::NoCallAtSite: {
      char site[16];
      std::snprintf(site, sizeof(site), "%08" PRIX32, event.RefusedSite());
      line += std::string("no call at ") + site;
      break;
    }
    case game::EventRefusal::NotWritable: line += "its call sites cannot be made writable"; break;
    default: line += "no call site in this executable"; break;
  }
  return line + "); its handlers never run";
}

namespace {

void LogRefusedEvent(const game::GameEventBase& event) {
  if (auto line = EventRefusedLine(event)) core::WriteLogLine(*line);
}

}  // namespace

StartupOutcome RunPluginStartup() {
  core::Core().PluginIni = PluginFolderOf(platform::OwnModulePath()) + "Quorlatine.ini";
  // The files the plug-in writes are named by the wide module path: the narrow
  // one turns every character outside the code page into '?', a folder that
  // does not exist.
  const std::wstring folder = core::FolderOfPath(platform::OwnModulePathWide());
  core::Core().PluginLog = platform::Utf8FromWide(folder + L"Quorlatine.log");
  // The return value records whether the wide log path fits the fixed diagnostic copy; it is
  // logged only after the start-up line.
  const bool diagnosticPathFits = core::SetDiagnosticLogPath(folder + L"Quorlatine.log");

  // The first-chance handler is registered before the crash log is opened, the crash handler after
  // it.
  platform::AddVectoredExceptionHandler(true, &core::FirstChanceExceptionHandler);
  // The handle is kept even when invalid: the crash handler then writes nothing.
  core::SetCrashLogHandle(platform::OpenSharedAppendFile((folder + L"Quorlatine-crash.log").c_str()));
  platform::AddVectoredExceptionHandler(false, &core::CrashExceptionHandler);

  core::WriteLogLine(std::string("Quorlatine private club integration 2026-10-26 startup; ") +
                     GameVersionName(game::QueryGameVersion()));
  if (!diagnosticPathFits) core::WriteLogLine(kDiagnosticPathTooLongLine);

  // Verification comes before any configuration, registration or patch, so a refused build stays
  // inert.
  if (!profiles::VerifyExecutableProfile(profiles::Verified())) return StartupOutcome::Inert;  // it logged its reason

  LoadConfig(true);
  bounce::ReserveRenderRestoreLists();
  club::RegisterStagePropHandlers();
  city::RegisterCityActors();
  taxi::RegisterTaxiSteering();
  taxi::RegisterTaxiHooks();

  // The plan is reset and refilled, so a second start-up does not apply stale entries; on refusal
  // no handler is registered.
  game::PatchPlan& patches = App().startupPatches;
  patches = game::PatchPlan();
  bounce::Install(patches);
  if (!patches.Apply()) {
    core::WriteLogLine(kPatchRefusedLine);
    return StartupOutcome::PatchesRefused;
  }

  game::pedRenderEvent.AddBefore(&bounce::OnPedRender);
  game::pedRenderEvent.AddBefore(&club::VideoDanceRenderHook);
  game::pedRenderEvent.AddAfter(&club::SmokingPropsRenderHook);
  game::drawingEvent.AddBefore(&OnDrawingFrame);
  game::drawingEvent.AddAfter(&club::OnDrawClubOverlay);
  game::drawHudEvent.AddAfter(&ui::DrawMenuPanel);
  game::drawHudEvent.AddAfter(&club::OnDrawJoinFade);
  // Ends the drawing pass that OnDrawingFrame begins; the game-process frame ends it too when no
  // HUD was drawn.
  game::drawHudEvent.AddAfter(&beat::EndDrawingPass);
  game::menuManagerEvent.AddBefore(&ui::OnMenuManagerEvent);
  const game::GameEventBase* registered[] = {&game::pedRenderEvent, &game::drawingEvent, &game::drawHudEvent,
                                             &game::menuManagerEvent};
  // Each registered event is checked, and only refused ones produce a line.
  for (const game::GameEventBase* event : registered) LogRefusedEvent(*event);

  core::WriteLogLine(std::string("F11 music picker enabled in gameplay, pause and main menu; Quorlatine menu on F11 in "
                                 "gameplay (") +
                     (ui::IsPluginMenuAvailable() ? profiles::Verified().ActiveMenuBinding->name : "unavailable") +
                     ")");

  // The per-frame update is registered last, after the render and menu handlers.
  game::gameProcessEvent.AddBefore([] { OnGameProcessFrame(); });
  LogRefusedEvent(game::gameProcessEvent);

  // An empty profile name is logged when no profile is active.
  core::WriteLogLine(std::string("verified ") +
                     (profiles::Verified().ActiveProfile ? profiles::Verified().ActiveProfile->name : "") +
                     " full Render/PreRender for cars, bikes, boats, helicopters and planes; occupants, " +
                     std::to_string(profiles::Verified().LightCallSiteList.size()) +
                     " light callsites, replay, cutscenes, atomic aircraft, standing actor anchors and cutscene "
                     "destruction guards enabled");
  return StartupOutcome::Running;
}

void RunLoadTimeInstalls() { display::InstallBorderedWindow(); }

}  // namespace app
