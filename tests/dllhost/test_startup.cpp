// The plug-in's start-up as the shipped DLL performs it in the host: its log
// lines, what it patches (vtable slots and call sites now reaching the DLL,
// protections made writable and put back in reverse order), the refusals,
// its exception handlers, and frames and renders through the patched game.
// A DLL that writes no log at its load fails them.
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "address_space.h"
#include "exceptions.h"
#include "game_image.h"
#include "harness.h"
#include "host_api.h"
#include "loader.h"
#include "modules.h"
#include "win32.h"

using namespace dllhost;
using namespace win;

namespace {

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The log's lines without their line ends; every line must end CR LF.
std::vector<std::string> LogLines(bool& crlf) {
  std::string text = ReadText(HostFolder() + "/Quorlatine.log");
  std::vector<std::string> lines;
  crlf = true;
  size_t start = 0;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    if (nl == std::string::npos) nl = text.size();
    std::string line = text.substr(start, nl - start);
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    else
      crlf = false;
    lines.push_back(line);
    start = nl + 1;
  }
  return lines;
}

std::vector<uint8_t> ImageBytes() {
  return std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(kImageBase), reinterpret_cast<const uint8_t*>(kImageEnd));
}

std::vector<uint32_t> PageProtections() {
  std::vector<uint32_t> p;
  for (uint32_t page = kImageBase; page < kImageEnd; page += kPage) {
    MemoryBasicInformation m{};
    QueryRegion(page, m);
    p.push_back(m.protect);
  }
  return p;
}

struct Started {
  LoadedImage* dll = nullptr;
  std::vector<uint8_t> before;  // the image before the DLL loaded
  std::vector<uint32_t> protections;
};

// Loads and attaches the DLL on the game; fails when it wrote no log at its load.
Started StartUp(GameImage& game) {
  Started s;
  s.before = ImageBytes();
  s.protections = PageProtections();
  ClearProtectLog();
  std::string error;
  int result = 0;
  s.dll = LoadAndAttach(AsiPath(), {}, error, result);
  if (!s.dll) FailNow(__FILE__, __LINE__, error);
  CHECK_EQ(result, 1);
  REQUIRE_STARTUP_LOG();
  return s;
}

bool InDll(const Started& s, uint32_t address) { return address - s.dll->base < s.dll->size; }

std::string StartupLine(Build b) {
  return std::string("1000000 Quorlatine private club integration 2026-10-26 startup; GTA VC ") + BuildName(b);
}

const char* const kVehicleClasses[] = {"CAutomobile", "CBoat", "CHeli", "CPlane", "CBike"};

std::vector<ProtectRecord> ImageProtectCalls() {
  std::vector<ProtectRecord> out;
  for (const ProtectRecord& r : ProtectLog())
    if (r.address >= kImageBase && r.address < kImageEnd) out.push_back(r);
  return out;
}

}  // namespace

// On 1.1 EN the log holds the start-up line and the refusal, nothing in the
// game changes, and frames run without any plug-in code.
DLLHOST_TEST(StartUpOn11EnRefusesAndChangesNothing) {
  GameImage game(Build::En11);
  Started s = StartUp(game);
  bool crlf = false;
  std::vector<std::string> lines = LogLines(crlf);
  REQUIRE_EQ(lines.size(), size_t{2});
  CHECK_EQ(lines[0], StartupLine(Build::En11));
  CHECK(lines[1].rfind("1000000 ", 0) == 0);
  CHECK(crlf);
  CHECK(ImageBytes() == s.before);
  CHECK(ImageProtectCalls().empty());
  CHECK_EQ(VectoredHandlerCount(), size_t{2});
}

// On 1.0 EN and Steam the start-up verifies, patches and logs its summary:
// every byte it changed in the game is a vtable entry or a call displacement
// that now reaches the DLL, every protection it opened is put back in reverse
// order, and the instruction cache is flushed.
DLLHOST_TEST(StartUpOnSupportedBuildsPatchesAndLogs) {
  for (Build b : {Build::En10, Build::Steam}) {
    RunCase(BuildName(b), [&] {
      GameImage game(b);
      Started s = StartUp(game);
      bool crlf = false;
      std::vector<std::string> lines = LogLines(crlf);
      REQUIRE(lines.size() >= 3);
      CHECK(crlf);
      CHECK_EQ(lines.front(), StartupLine(b));
      std::string name = BuildName(b);
      CHECK_EQ(lines.back(), "1000000 verified " + name +
                                 " full Render/PreRender for cars, bikes, boats, helicopters and planes; occupants, 88 "
                                 "light callsites, replay, cutscenes, atomic aircraft, standing actor anchors and "
                                 "cutscene destruction guards enabled");
      CHECK_EQ(lines[lines.size() - 2], "1000000 F11 music picker enabled in gameplay, pause and main menu; Quorlatine "
                                        "menu on F11 in gameplay (" + name + ")");

      // The vehicle and cutscene slots hold the DLL's hooks.
      for (const char* cls : kVehicleClasses) {
        uint32_t vtable = game.AddressOf(std::string("vtable.") + cls);
        for (uint32_t slot : {12u, 13u})
          if (!InDll(s, game.ReadU32(vtable + 4 * slot)))
            NoteFailure(__FILE__, __LINE__, std::string(cls) + " slot " + std::to_string(slot) + " not hooked");
      }
      uint32_t cutscene = game.AddressOf("vtable.CCutsceneObject");
      for (uint32_t slot : {2u, 6u, 13u}) CHECK(InDll(s, game.ReadU32(cutscene + 4 * slot)));
      // Every event site calls into the DLL.
      for (size_t e = 0; e < kEventCount; ++e) {
        EventSites sites = SitesOfEvent(static_cast<EventId>(e), b);
        for (size_t i = 0; i < sites.count; ++i) CHECK(InDll(s, game.CallTarget(sites.site[i])));
      }
      // Nothing else changed: each changed byte belongs to a 4-byte word that
      // is an E8's displacement or a stored code address, and now reaches
      // the DLL.
      std::vector<uint8_t> after = ImageBytes();
      size_t stray = 0, hookedCalls = 0;
      for (uint32_t off = 0; off < after.size();) {
        if (after[off] == s.before[off]) {
          ++off;
          continue;
        }
        uint32_t at = kImageBase + off;
        bool displacement = false;
        for (uint32_t back = 1; back <= 4 && !displacement; ++back)
          if (s.before[off - back] == 0xE8 && InDll(s, game.CallTarget(at - back))) {
            displacement = true;
            ++hookedCalls;
            off = off - back + 5;
          }
        if (displacement) continue;
        uint32_t word = at & ~3u;
        if (InDll(s, game.ReadU32(word))) {
          off = word - kImageBase + 4;
          continue;
        }
        if (stray++ == 0) NoteFailure(__FILE__, __LINE__, "unexpected change at " + Show(at));
        ++off;
      }
      CHECK_EQ(stray, size_t{0});
      CHECK(hookedCalls >= 88 + 6);
      // Protections: every one opened is put back to what it was, the last
      // opened first (the patch pass nests, each event hook pairs); the pages
      // end as they began.
      std::vector<ProtectRecord> open;
      size_t misordered = 0, opened = 0;
      for (const ProtectRecord& r : ImageProtectCalls()) {
        if (!r.ok) {
          ++misordered;
        } else if (!open.empty() && open.back().address == r.address && open.back().oldProtect == r.newProtect) {
          open.pop_back();
        } else if (r.newProtect == kPageExecuteReadWrite) {
          open.push_back(r);
          ++opened;
        } else {
          ++misordered;
        }
      }
      CHECK(opened >= 88 + 6);
      CHECK_EQ(misordered, size_t{0});
      CHECK(open.empty());
      CHECK(PageProtections() == s.protections);
      CHECK(FlushCount() >= 1);
      CHECK_EQ(VectoredHandlerCount(), size_t{2});
    });
  }
}

// A frame through the patched sites runs the plug-in's stubs around the
// game's own calls, which still run in the game's order; a vehicle renders
// through its patched slot into the game's Render with itself in ecx, and is
// left as it was once the next frame has restored it.
DLLHOST_TEST(FramesAndRendersRunThroughThePatchedGame) {
  for (Build b : {Build::En10, Build::Steam}) {
    RunCase(BuildName(b), [&] {
      GameImage game(b);
      Started s = StartUp(game);
      game.RunFrame({});
      // On 1.0 EN the free camera's idle check looks for the player once a
      // frame, before the game's own process step.
      std::vector<std::string> expected = {"CMenuManager", "CMenuManager", "CGame::Process", "drawing", "CHud::Draw"};
      if (b == Build::En10) expected.insert(expected.begin() + 2, "FindPlayerPed");
      CHECK(game.CallNames() == expected);
      static uint8_t car[0x600] __attribute__((aligned(16))) = {};
      uint32_t carAddress = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(car));
      uint32_t vtable = game.AddressOf("vtable.CAutomobile");
      std::memcpy(car, &vtable, 4);
      std::vector<uint8_t> carBefore(car, car + sizeof(car));
      game.ClearCallLog();
      uint32_t hook = game.CallVirtual(carAddress, 13);
      CHECK(InDll(s, hook));
      bool rendered = false;
      for (const FakeCall& c : game.CallLog())
        rendered = rendered || (c.name == "CAutomobile::Render" && c.object == carAddress);
      CHECK(rendered);
      game.RunFrame({});
      CHECK(std::vector<uint8_t>(car, car + sizeof(car)) == carBefore);
    });
  }
}

// When a protection change fails (here the fifth vehicle vtable's), the ones
// already made are undone last first, nothing is written, no event is hooked
// and the log says why.
DLLHOST_TEST(StartUpUndoesItsProtectionsWhenOneFails) {
  GameImage game(Build::En10);
  uint32_t bike = game.AddressOf("vtable.CBike");
  FailProtectionAt(bike + 0x30);
  Started s = StartUp(game);
  bool crlf = false;
  std::vector<std::string> lines = LogLines(crlf);
  REQUIRE(!lines.empty());
  CHECK_EQ(lines.back(), std::string("1000000 cannot prepare light/render patches; hooks disabled"));
  CHECK(ImageBytes() == s.before);
  CHECK(PageProtections() == s.protections);
  std::vector<ProtectRecord> calls = ImageProtectCalls();
  REQUIRE_EQ(calls.size(), size_t{9});  // four opened, the fifth refused, four restored
  for (size_t i = 0; i < 4; ++i) {
    CHECK(calls[i].ok);
    CHECK_EQ(calls[8 - i].address, calls[i].address);
    CHECK_EQ(calls[8 - i].newProtect, calls[i].oldProtect);
  }
  CHECK(!calls[4].ok);
  CHECK_EQ(calls[4].address, bike + 0x30);
  game.RunFrame({});
  CHECK(game.CallNames() ==
        (std::vector<std::string>{"CMenuManager", "CMenuManager", "CGame::Process", "drawing", "CHud::Draw"}));
}

// A fault in game code passes the plug-in's two vectored handlers: the
// first-chance report lands in the log, the record in the crash log, and the
// exception goes on unhandled.
DLLHOST_TEST(FaultsAreReportedByThePluginsHandlers) {
  GameImage game(Build::En10);
  Started s = StartUp(game);
  uint32_t code = game.NewCode({0xA1, 0, 0, 0, 0, 0xC3});  // mov eax, [0]; ret
  UnhandledException u;
  CHECK(CatchUnhandled([&] { reinterpret_cast<void(CDECL_ABI*)()>(code)(); }, u));
  CHECK_EQ(u.code, kExceptionAccessViolation);
  char where[128];
  std::snprintf(where, sizeof(where), "code=C0000005 at 0x%08X = gta-vc.exe+0x%X; read of 0x00000000;", code,
                code - kImageBase);
  std::string log = ReadText(HostFolder() + "/Quorlatine.log");
  CHECK(log.find("1000000 EXCEPTION (first chance; harmless if the game carries on) " + std::string(where)) !=
        std::string::npos);
  std::string crash = ReadText(HostFolder() + "/Quorlatine-crash.log");
  char pc[96];
  std::snprintf(pc, sizeof(pc), "exception tick=1000000 code=C0000005 pc=%08X ", code);
  CHECK(crash.rfind(pc, 0) == 0);
  CHECK(crash.size() >= 2 && crash.compare(crash.size() - 2, 2, "\r\n") == 0);
}

// A plug-in folder whose name the ANSI code page cannot hold (its narrow name
// reads "?" for those characters): the log, the first-chance report and the
// crash record still land in it.
DLLHOST_TEST(AFolderOutsideTheCodePageStillGetsItsLogs) {
  GameImage game(Build::En10);
  const std::string folder = HostFolder() + "/Vice City \xE6\x97\xA5\xE6\x9C\xAC \xD0\x96";
  REQUIRE(mkdir(folder.c_str(), 0755) == 0);
  LoadOptions options;
  options.windowsPath = WindowsPathOf(folder + "/Quorlatine.asi");
  std::string error;
  int result = 0;
  if (!LoadAndAttach(AsiPath(), options, error, result)) FailNow(__FILE__, __LINE__, error);
  CHECK_EQ(result, 1);
  CHECK(ReadText(folder + "/Quorlatine.log").rfind(StartupLine(Build::En10), 0) == 0);

  uint32_t code = game.NewCode({0xA1, 0, 0, 0, 0, 0xC3});  // mov eax, [0]; ret
  UnhandledException u;
  CHECK(CatchUnhandled([&] { reinterpret_cast<void(CDECL_ABI*)()>(code)(); }, u));
  CHECK(ReadText(folder + "/Quorlatine.log").find(" EXCEPTION (first chance; harmless if the game carries on) ") !=
        std::string::npos);
  CHECK(ReadText(folder + "/Quorlatine-crash.log").rfind("exception tick=1000000 code=C0000005 ", 0) == 0);
}
