#include "sim/golden_functions.h"

#include <algorithm>
#include <string>

#include "compat/records.h"
#include "game/addresses.h"
#include "game/version.h"
#include "profiles/executable_profiles.h"
#include "sim/camera_game.h"
#include "sim/profile_image.h"
#include "sim/synthetic_modules.h"

namespace sim {
namespace {

using namespace profiles;

const char* const kVehicleClass[] = {"CAutomobile", "CBoat", "CHeli", "CPlane", "CBike"};

void AddFunctions(std::vector<scenario::GoldenName>& out, const ExecutableProfile& p, const MenuBinding& m, bool retail,
                  uint32_t shift) {
  auto line = [&](uint32_t address, const std::string& name, const char* suffix = "") {
    if (address) out.push_back({address + shift, name + suffix});
  };
  for (int i = 0; i < profiles::kProfileVehicleCount; ++i) {
    out.push_back({p.vehicles[i].vtable + shift, std::string("vtable.") + kVehicleClass[i]});
    line(p.vehicles[i].preRender, kVehicleClass[i], "::PreRender");
    line(p.vehicles[i].render, kVehicleClass[i], "::Render");
  }
  line(p.cutsceneVtable, "vtable.CCutsceneObject");
  line(p.cutsceneDestructor, "CCutsceneObject::~CCutsceneObject");
  line(p.cutsceneDeleteRwObject, "CCutsceneObject::DeleteRwObject");
  line(p.cutsceneRender, "CCutsceneObject::Render");
  line(p.rwFrameUpdateObjects, "RwFrameUpdateObjects");
  line(p.rwFrameGetLTM, "RwFrameGetLTM");
  line(p.skinClumpHierarchyGetter, "GetAnimHierarchyFromSkinClump");
  // The light call sites the plug-in rewrites, by the game code that makes
  // the call (a vehicle's render code, a scenery object's PreRender); the
  // light functions they called join the list by their table rows below.
  for (uint32_t i = 0; i < p.lightCount; ++i) line(p.lights[i].site, "data.vehicle light call site");
  for (const LightCallSite& row : profiles::SceneryLightCallSites(retail))
    line(row.site, "data.scenery light call site");
  line(m.fontPrintString, "CFont::PrintString");
  line(m.findPlayerPed, "FindPlayerPed");
  line(m.padGetPad, "CPad::GetPad");
  line(m.hudSetHelpMessage, "CHud::SetHelpMessage");
  line(m.sprite2dDrawRect, "CSprite2d::DrawRect");
  line(m.fontDrawFonts, "CFont::DrawFonts");
  // The scenery classes whose PreRender slot is patched, their stock entry
  // and the ground trace the scenery bounce calls.
  const uint32_t* scenery = retail ? profiles::SceneryVtables10En : profiles::SceneryVtablesSteam;
  for (size_t i = 0; i < profiles::kSceneryVtableCount; ++i)
    out.push_back({scenery[i] + shift, "vtable.scenery" + std::to_string(i)});
  line(retail ? startup_checks::kRetailSceneryPreRender : startup_checks::kSteamSceneryPreRender, "CEntity::PreRender");
  line(retail ? startup_checks::kRetailSignatures[0].address : startup_checks::kSteamGroundTrace.address,
       "ground trace");
  // The font state calls of the menu panel, and the game objects a scene
  // fills in or a frame passes.
  line(m.fontSetScale, "CFont::SetScale");
  line(m.fontSetColor, "CFont::SetColor");
  line(m.fontSetFontStyle, "CFont::SetFontStyle");
  line(m.fontSetJustifyOff, "CFont::SetJustifyOff");
  line(m.fontSetRightJustifyOff, "CFont::SetRightJustifyOff");
  line(m.fontSetCentreOff, "CFont::SetCentreOff");
  line(m.fontSetBackgroundOff, "CFont::SetBackgroundOff");
  line(m.fontSetPropOn, "CFont::SetPropOn");
  line(m.fontSetWrapx, "CFont::SetWrapx");
  line(m.fontSetDropShadowPosition, "CFont::SetDropShadowPosition");
  line(m.fontSetDropColor, "CFont::SetDropColor");
  line(m.frontEndMenuManager, "data.FrontEndMenuManager");
  const int version = retail ? game::kGameVersion10En : game::kGameVersionSteam;
  line(game::SymbolAddress(game::Sym::ModelInfoTable, version), "data.CModelInfo::ms_modelInfoPtrs");
  // The instruction whose operand the scenery's table lookup follows, which
  // VC:MP rewrites when it moves the table (1.0 EN).
  if (retail && !shift) line(game::En10(game::Sym::ModelInfoTableLoad), "data.model info table load");
  // The call sites of the game's events as the plug-in's table has them,
  // where the DLL host must fire its events for the plug-in's hooks to run
  // (1.1 EN fires none).
  if (!shift)
    for (game::Sym site :
         {game::Sym::GameProcessEventSite, game::Sym::MenuManagerEventSite, game::Sym::MenuManagerEventSite2,
          game::Sym::DrawingEventSite, game::Sym::DrawHudEventSite, game::Sym::PedRenderEventSite})
      line(game::SymbolAddress(site, version), std::string("data.") + game::Row(site).name);
  // The game functions the free camera calls (1.0 EN layout only).
  if (retail)
    for (const NamedGameFunction& fn : FreeCameraGameFunctions()) line(fn.address, fn.name);
  // The game's calls the taxi's call-site hooks stand in front of (1.0 EN).
  if (retail) {
    line(game::En10(game::Sym::PadExitPress), "pad exit-button press query");
    line(game::En10(game::Sym::PadExitState), "pad exit-button state query");
    line(game::En10(game::Sym::PedSetObjectiveTarget), "ped objective setter");
  }
  // Every other row of the address table that a shared fake stands for, by
  // the game name both give it: a piece of the world that fakes a game
  // function names it as the table does.
  // (The game functions behind the event sites are fakes of their own, not
  // functions of the list.)
  const int events = scenario::FindFake(scenario::EventTargetName(scenario::Event::DrawHud));
  for (const game::SymbolRow& row : game::kSymbols) {
    const uint32_t address = retail ? row.en10 : row.steam;
    if (!address || scenario::FindFake(row.name) <= events) continue;
    bool listed = false;
    for (const scenario::GoldenName& g : out) listed = listed || (g.address == address + shift && g.name == row.name);
    if (!listed) line(address, row.name);
  }
  // The game's data a piece of the world lays out or reads.
  const std::vector<std::string> data = scenario::PieceDataNames();
  for (const game::SymbolRow& row : game::kSymbols) {
    const uint32_t address = retail ? row.en10 : row.steam;
    if (address && std::find(data.begin(), data.end(), row.name) != data.end())
      line(address, std::string("data.") + row.name);
  }
}

}  // namespace

std::vector<scenario::GoldenName> GoldenFunctionList(Build build) {
  std::vector<scenario::GoldenName> out;
  if (build == Build::Steam)
    AddFunctions(out, profiles::ExecutableProfileSteam, profiles::MenuBindingSteam, false, 0);
  else if (build == Build::En10 || build == Build::En11)
    AddFunctions(out, profiles::ExecutableProfile10En, profiles::MenuBinding10En, true,
                 build == Build::En11 ? kEn11Shift : 0);
  return out;
}

std::vector<ImageWrite> GameHeaderWrites(Build build) {
  if (build != Build::En10) return {};
  ImageWrite header{static_cast<uint32_t>(kImageBase), std::vector<uint8_t>(0x200)};
  WriteModuleHeader(header.bytes.data(), compat::kGameTimeStamp10En, static_cast<uint32_t>(kImageEnd - kImageBase));
  return {header};
}

}  // namespace sim
