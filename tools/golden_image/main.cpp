// Writes the golden bytes of a supported executable, as the plug-in's profile
// tables expect them, for the 32-bit DLL host (tests/dllhost), which cannot
// link the 64-bit generator.
// Usage: golden_image <1.0EN|Steam|1.1EN> <bytes file> [<functions file>]
//        golden_image --exe <1.0EN|Steam|1.1EN> <file.exe>
// The bytes file is a list of records: u32 address, u32 length, the bytes.
// The functions file names the game's vtables and the game functions the
// profile expects, one "address name" line each (hexadecimal address), so
// that the host can give each function code to run.
// The --exe form writes the same image as a PE32 executable, the file the
// checker reads (for the checker builds that cannot link the generator).
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "profiles/executable_profiles.h"
#include "sim/camera_game.h"
#include "sim/profile_image.h"

using namespace profiles;
using namespace sim;

namespace {

const char* const kVehicleClass[] = {"CAutomobile", "CBoat", "CHeli", "CPlane", "CBike"};

void WriteFunctions(std::FILE* f, const ExecutableProfile& p, const MenuBinding& m, bool retail, uint32_t shift) {
  auto line = [&](uint32_t address, const char* name, const char* suffix = "") {
    if (address) std::fprintf(f, "%08X %s%s\n", address + shift, name, suffix);
  };
  for (int i = 0; i < profiles::kProfileVehicleCount; ++i) {
    std::fprintf(f, "%08X vtable.%s\n", p.vehicles[i].vtable + shift, kVehicleClass[i]);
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
  for (uint32_t fn : p.lightFunctions) line(fn, "light function");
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
    std::fprintf(f, "%08X vtable.scenery%zu\n", scenery[i] + shift, i);
  line(retail ? startup_checks::kRetailSceneryPreRender : startup_checks::kSteamSceneryPreRender, "CEntity::PreRender");
  line(retail ? startup_checks::kRetailSignatures[0].address : startup_checks::kSteamGroundTrace.address,
       "ground trace");
  // The game functions the free camera calls (1.0 EN layout only).
  if (retail)
    for (const sim::NamedGameFunction& fn : sim::FreeCameraGameFunctions()) line(fn.address, fn.name);
}

bool ParseBuild(const char* name, sim::Build& build) {
  if (std::strcmp(name, "1.0EN") == 0)
    build = sim::Build::En10;
  else if (std::strcmp(name, "Steam") == 0)
    build = sim::Build::Steam;
  else if (std::strcmp(name, "1.1EN") == 0)
    build = sim::Build::En11;
  else
    return false;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const bool exe = argc == 4 && std::strcmp(argv[1], "--exe") == 0;
  if (!exe && argc != 3 && argc != 4) {
    std::fprintf(stderr,
                 "usage: golden_image <1.0EN|Steam|1.1EN> <bytes file> [<functions file>]\n"
                 "       golden_image --exe <1.0EN|Steam|1.1EN> <file.exe>\n");
    return 2;
  }
  sim::Build build;
  const char* buildName = exe ? argv[2] : argv[1];
  if (!ParseBuild(buildName, build)) {
    std::fprintf(stderr, "golden_image: unknown build %s\n", buildName);
    return 2;
  }
  if (exe) {
    if (!sim::WriteBinaryFile(argv[3], sim::PeFileOf(sim::ProfileImageBuffer(build)))) {
      std::fprintf(stderr, "golden_image: cannot write %s\n", argv[3]);
      return 1;
    }
    return 0;
  }
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  for (const sim::ImageWrite& w : sim::ProfileImageWrites(build)) {
    uint32_t head[2] = {w.address, static_cast<uint32_t>(w.bytes.size())};
    out.write(reinterpret_cast<const char*>(head), sizeof(head));
    out.write(reinterpret_cast<const char*>(w.bytes.data()), static_cast<std::streamsize>(w.bytes.size()));
  }
  out.close();
  if (!out) {
    std::fprintf(stderr, "golden_image: cannot write %s\n", argv[2]);
    return 1;
  }
  if (argc == 4) {
    std::FILE* f = std::fopen(argv[3], "w");
    if (!f) {
      std::fprintf(stderr, "golden_image: cannot write %s\n", argv[3]);
      return 1;
    }
    if (build == sim::Build::Steam)
      WriteFunctions(f, profiles::ExecutableProfileSteam, profiles::MenuBindingSteam, false, 0);
    else
      WriteFunctions(f, profiles::ExecutableProfile10En, profiles::MenuBinding10En, true,
                     build == sim::Build::En11 ? sim::kEn11Shift : 0);
    std::fclose(f);
  }
  return 0;
}
