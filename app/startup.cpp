#include "app/startup.h"

#include <string>
#include <vector>

#include "app/config.h"
#include "app/drawing_frame.h"
#include "app/game_process_frame.h"
#include "bounce/ped_render_hooks.h"
#include "bounce/render_restore.h"
#include "bounce/scenery_prerender.h"
#include "bounce/vehicle_render_hooks.h"
#include "club/club_overlay.h"
#include "club/join_fade.h"
#include "club/smoking_render.h"
#include "club/stage_props.h"
#include "club/video_dance_render.h"
#include "core/config_file.h"
#include "core/crash_diagnostics.h"
#include "core/help_text.h"
#include "core/log.h"
#include "game/binding.h"
#include "game/call.h"
#include "game/events.h"
#include "game/patch.h"
#include "game/version.h"
#include "platform/diagnostics.h"
#include "platform/module.h"
#include "profiles/active_profile.h"
#include "profiles/hook_tables.h"
#include "profiles/verify.h"
#include "taxi/taxi_steering.h"
#include "ui/help_message.h"
#include "ui/menu_manager.h"
#include "ui/menu_panel.h"

namespace app {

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

game::GameAddr LightCallHookFor(uint32_t callTarget, bool retail) {
  struct Row {
    uint32_t steamFunction;
    game::GameAddr (*hook)();
  };
  static const Row kRows[] = {
      {bounce::kScaledCoronaFunction, [] { return game::CodeAddress(&bounce::ScaledCoronaCallHook); }},
      {bounce::kMovedCoronaFunction, [] { return game::CodeAddress(&bounce::MovedCoronaCallHook); }},
      {bounce::kRemapPositionFunction, [] { return game::CodeAddress(&bounce::RemapPositionHook); }},
      {bounce::kScaledLightFunction, [] { return game::CodeAddress(&bounce::ScaledLightCallHook); }},
      {bounce::kLightFrameFunction, [] { return game::CodeAddress(&bounce::LightFrameCallHook); }},
      {bounce::kProjectedLightFunction, [] { return game::CodeAddress(&bounce::ProjectedLightCallHook); }},
  };
  for (const Row& r : kRows)
    if (game::TranslateSteamAddress(r.steamFunction, retail) == callTarget) return r.hook();
  return 0;
}

namespace {

constexpr uint32_t kPreRenderSlot = 12;
constexpr uint32_t kRenderSlot = 13;
constexpr uint32_t kCutsceneSlots[3] = {2, 6, 13};  // destructor, DeleteRwObject, Render

struct LightPatch {
  uintptr_t site;
  game::GameAddr hook;
};

// Collects every place the pass writes, makes them all writable, writes, puts
// the protections back and flushes. False, with nothing written and every
// protection as before, when any target cannot be made writable.
bool InstallRenderPatches() {
  bool retail = game::IsRetailExecutable;
  std::vector<game::PatchTarget> targets;
  targets.reserve(profiles::TransportHookTable.size() + 1 + profiles::LightCallSiteList.size() +
                  profiles::SceneryVtables.size());
  for (const auto& row : profiles::TransportHookTable)
    targets.push_back({game::ResolveGameAddress(row.vtable) + 4 * kPreRenderSlot, 8, 0});
  uintptr_t cutscene = game::ResolveGameAddress(profiles::CutsceneObjectVtable);
  targets.push_back({cutscene + 4 * 2, 48, 0});
  std::vector<LightPatch> lights;
  lights.reserve(profiles::LightCallSiteList.size());
  for (const auto& entry : profiles::LightCallSiteList) {
    // Verification only admits sites that call one of the six; a site that
    // names another target is left alone rather than pointed at a wrong hook.
    game::GameAddr hook = LightCallHookFor(entry.target, retail);
    if (hook == 0) continue;
    uintptr_t site = game::ResolveGameAddress(entry.site);
    lights.push_back({site, hook});
    targets.push_back({site, 5, 0});
  }
  for (uint32_t vtable : profiles::SceneryVtables)
    targets.push_back({game::ResolveGameAddress(vtable) + 4 * kPreRenderSlot, 4, 0});

  if (!game::MakeTargetsWritable(targets)) return false;

  for (const auto& row : profiles::TransportHookTable) {
    if (row.kind >= bounce::kTransportKinds) continue;
    uintptr_t vtable = game::ResolveGameAddress(row.vtable);
    bounce::OriginalTransportRender[row.kind] = game::ReadVtableSlot(vtable, kRenderSlot);
    bounce::OriginalTransportPreRender[row.kind] = game::ReadVtableSlot(vtable, kPreRenderSlot);
    game::WriteVtableSlot(vtable, kRenderSlot, game::CodeAddress(&bounce::TransportRenderHook));
    game::WriteVtableSlot(vtable, kPreRenderSlot, game::CodeAddress(&bounce::TransportPreRenderHook));
  }
  const game::GameAddr cutsceneHooks[3] = {game::CodeAddress(&bounce::CutsceneDestructorHook),
                                           game::CodeAddress(&bounce::CutsceneDeleteRwObjectHook),
                                           game::CodeAddress(&bounce::CutsceneRenderHook)};
  for (size_t i = 0; i < 3; ++i)
    bounce::OriginalCutsceneSlots[i] = game::WriteVtableSlot(cutscene, kCutsceneSlots[i], cutsceneHooks[i]);
  for (const auto& light : lights) game::WriteCallDisplacement(light.site, light.hook);
  game::GameAddr sceneryHook = game::CodeAddress(&bounce::SceneryPreRenderHook);
  for (uint32_t vtable : profiles::SceneryVtables)
    game::WriteVtableSlot(game::ResolveGameAddress(vtable), kPreRenderSlot, sceneryHook);

  game::RestoreTargetProtections(targets);
  game::FlushPatchedCode();
  return true;
}

}  // namespace

StartupOutcome RunPluginStartup() {
  std::string folder = PluginFolderOf(platform::OwnModulePath());
  core::PluginIni = folder + "Quorlatine.ini";
  core::PluginLog = folder + "Quorlatine.log";
  core::SetDiagnosticLogPath(core::PluginLog);

  core::SetHelpTextSink(&ui::ShowHelpMessageNow);

  platform::AddVectoredExceptionHandler(true, &core::FirstChanceExceptionHandler);
  // The handle is kept even when invalid: the crash handler then writes nothing.
  core::SetCrashLogHandle(platform::OpenSharedAppendFile((folder + "Quorlatine-crash.log").c_str()));
  platform::AddVectoredExceptionHandler(false, &core::CrashExceptionHandler);

  core::WriteLogLine(std::string("Quorlatine private club integration 2026-10-26 startup; ") +
                     GameVersionName(game::QueryGameVersion()));

  if (!profiles::VerifyExecutableProfile()) return StartupOutcome::Inert;  // it logged its reason

  core::SetConfigLoader(&LoadConfig);
  LoadConfig(true);
  bounce::ReserveRenderRestoreLists();
  club::RegisterStagePropHandlers();
  taxi::RegisterTaxiSteering();

  if (!InstallRenderPatches()) {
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
  game::menuManagerEvent.AddBefore(&ui::OnMenuManagerEvent);

  core::WriteLogLine(std::string("F11 music picker enabled in gameplay, pause and main menu; Quorlatine menu on F11 in "
                                 "gameplay (") +
                     (profiles::ActiveMenuBinding ? profiles::ActiveMenuBinding->name : "unavailable") + ")");

  game::gameProcessEvent.AddBefore([] { OnGameProcessFrame(); });

  core::WriteLogLine(std::string("verified ") + (profiles::ActiveProfile ? profiles::ActiveProfile->name : "") +
                     " full Render/PreRender for cars, bikes, boats, helicopters and planes; occupants, " +
                     std::to_string(profiles::LightCallSiteList.size()) +
                     " light callsites, replay, cutscenes, atomic aircraft, standing actor anchors and cutscene "
                     "destruction guards enabled");
  return StartupOutcome::Running;
}

}  // namespace app
