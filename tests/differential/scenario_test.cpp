// The pieces of a differential run: the scenario reader, the OSC encoder,
// each normalisation rule of the comparer, and the golden function list
// covered by the shared fakes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "game/addresses.h"
#include "sim/golden_functions.h"
#include "sim/scenario/compare.h"
#include "sim/scenario/scenario.h"
#include "sim/scenario/world.h"
#include "sim/scenario_adapter.h"
#include "sim/synthetic_game.h"

using namespace scenario;

// One scenario text uses every keyword at least once, and the assertions below check where each
// keyword's values land in the parsed Scenario; the test ends by parsing the built-in default
// scenario.
TEST(Scenario, ReadsEveryKeyword) {
  // The ini block's lines come back ended by CR LF, while the start file block keeps LF; "unended"
  // on the last append drops the final LF of its block.
  const std::string text =
      "# a comment\n"
      "build steam\nframes 12\nfps 60\nwindow back\nnetwork loopback\nsound device\n"
      "ini\n[DJClock]\nPort=${port}\nend\n"
      "car c 1 2 3\nbike b 4 5 6\nboat s 7 8 9\nped p 1 1 1 model 9 player\n"
      "scenery palm 30 30 5 600 veg_palm01 -1 -1 -2 1 1 2\nground 630 ground_flat -0.5\n"
      "\n"
      "at 3 key down 0x75\nat 3 key tap 121\nat 4 window front\nat 5 osc /bpm f 128\nat 6 key up 117\n"
      "fail-protect vtable.CAutomobile+34\n"
      "callee-pops 0x5B8920 4\ncallee-pops 0x512440 0\n"
      "vcmp\nscreen 1280x720\n"
      "file wndmode.ini\n[WINDOWMODE]\nBorder=1\nend\n"
      "at 7 file QuorlatineClubControl.txt\n1 5 1\nend\n"
      "at 8 append QuorlatineClubControl.txt\n2 7 1\nend\n"
      "at 9 remove QuorlatineClubControl.txt\nat 9 player 1 2 3.5\nat 10 write 0x4A5C63 E8 08 46 0a 00\n"
      "at 11 player walk 4.5 -6\nat 12 player hit 8\n"
      "at 13 append QuorlatineClubControl.txt unended\n3 4 1\n4 6\nend\n";
  Scenario s;
  std::string error;
  // ASSERT stops the test on a parse failure, since every later check indexes into the parsed
  // vectors.
  ASSERT_TRUE(ParseScenario(text, s, error)) << error;
  EXPECT_EQ(s.build, Build::Steam);
  EXPECT_EQ(s.frames, 12u);
  EXPECT_EQ(s.fps, 60.0);
  EXPECT_FALSE(s.windowFront);
  EXPECT_TRUE(s.network);
  EXPECT_TRUE(s.sound);
  // The ${port} placeholder stays in the stored INI text; only WithPort replaces it.
  EXPECT_EQ(s.ini, "[DJClock]\r\nPort=${port}\r\n");
  // WithPort puts the decimal port in place of ${port}: "Port=${port}" with 4461 gives
  // "Port=4461".
  EXPECT_EQ(WithPort(s.ini, 4461), "[DJClock]\r\nPort=4461\r\n");
  // Car, bike, boat, ped and scenery make five objects in line order, so index 3 is the ped and
  // index 4 the scenery; the ground line fills s.ground instead of adding an object.
  ASSERT_EQ(s.objects.size(), 5u);
  EXPECT_EQ(s.objects[3].model, 9);
  EXPECT_TRUE(s.objects[3].player);
  EXPECT_EQ(s.objects[4].modelName, "veg_palm01");
  // hi[2] is HIZ, the last number of the scenery line.
  EXPECT_EQ(s.objects[4].hi[2], 2.0f);
  EXPECT_TRUE(s.ground.present);
  EXPECT_EQ(s.ground.z, -0.5f);
  // A key is read in either base: "0x75" as hexadecimal, "121" in the next input as decimal.
  EXPECT_EQ(s.inputs[0].key, 0x75);
  EXPECT_EQ(s.inputs[1].kind, InputKind::KeyTap);
  EXPECT_EQ(s.inputs[2].kind, InputKind::WindowFront);
  EXPECT_EQ(s.inputs[3].kind, InputKind::Osc);
  ASSERT_EQ(s.failProtect.size(), 1u);
  // fail-protect splits NAME+OFFSET at the '+' and reads the offset as hexadecimal, so "+34" gives
  // 0x34.
  EXPECT_EQ(s.failProtect[0].name, "vtable.CAutomobile");
  EXPECT_EQ(s.failProtect[0].offset, 0x34u);
  // callee-pops entries keep their line order, and a count of 0 bytes is accepted.
  ASSERT_EQ(s.calleePops.size(), 2u);
  EXPECT_EQ(s.calleePops[0].address, 0x5B8920u);
  EXPECT_EQ(s.calleePops[0].bytes, 4u);
  EXPECT_EQ(s.calleePops[1].address, 0x512440u);
  EXPECT_EQ(s.calleePops[1].bytes, 0u);
  EXPECT_TRUE(s.vcmp);
  EXPECT_EQ(s.screenWidth, 1280);
  EXPECT_EQ(s.screenHeight, 720);
  // The start file block goes to startFiles, not to the frame-timed files list.
  ASSERT_EQ(s.startFiles.size(), 1u);
  EXPECT_EQ(s.startFiles[0].name, "wndmode.ini");
  EXPECT_EQ(s.startFiles[0].text, "[WINDOWMODE]\nBorder=1\n");
  // Thirteen inputs: five from frames 3 to 6, then one each for file, append, remove, player,
  // write, player walk, player hit and the unended append; the four file inputs at frames 7, 8, 9
  // and 13 fill s.files.
  ASSERT_EQ(s.inputs.size(), 13u);
  ASSERT_EQ(s.files.size(), 4u);
  EXPECT_EQ(s.inputs[5].kind, InputKind::File);
  // An input reaches its file text and mode through its file index into s.files.
  EXPECT_EQ(s.files[s.inputs[5].file].text, "1 5 1\n");
  EXPECT_EQ(s.files[s.inputs[6].file].mode, ScenarioFile::Append);
  EXPECT_EQ(s.files[s.inputs[7].file].mode, ScenarioFile::Remove);
  // Remove and player share frame 9 and keep their line order; equal frames are allowed.
  EXPECT_EQ(s.inputs[8].kind, InputKind::Player);
  EXPECT_EQ(s.inputs[8].point[2], 3.5f);
  EXPECT_EQ(s.inputs[9].kind, InputKind::Write);
  EXPECT_EQ(s.inputs[9].address, 0x4A5C63u);
  // Each byte is two hexadecimal digits, in either case: "0a" gives 0x0A.
  EXPECT_EQ(s.inputs[9].bytes, (std::vector<uint8_t>{0xE8, 0x08, 0x46, 0x0A, 0x00}));
  EXPECT_EQ(s.inputs[10].kind, InputKind::PlayerWalk);
  EXPECT_EQ(s.inputs[10].point[0], 4.5f);
  EXPECT_EQ(s.inputs[10].point[1], -6.0f);
  EXPECT_EQ(s.inputs[11].kind, InputKind::PlayerHit);
  EXPECT_EQ(s.inputs[11].key, 8);
  EXPECT_EQ(s.files[s.inputs[12].file].text, "3 4 1\n4 6") << "the last line without its LF";
  EXPECT_EQ(s.files[s.inputs[12].file].mode, ScenarioFile::Append);
  // Reparsing into the same Scenario must also succeed for the built-in default text, which yields
  // six objects.
  ASSERT_TRUE(ParseScenario(DefaultScenarioText(), s, error)) << error;
  EXPECT_EQ(s.objects.size(), 6u);
}

TEST(Scenario, RefusesAMalformedLineWithItsNumber) {
  // One message covers four callee-pops faults: an address without 0x, a count that is no multiple
  // of 4, a count above 64, and a missing count.
  const char* const kCalleePops =
      "line 1: callee-pops takes ADDRESS BYTES (a hexadecimal address; 0..64 bytes, a multiple of 4)";
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"build 1.2\n", "line 1: build takes 1.0, steam or 1.1"},
      {"frames 10\nframes -1\n", "line 2: frames takes a count up to 1000000"},
      {"fps 0\n", "line 1: fps takes a rate above 0, up to 1000"},
      {"window sideways\n", "line 1: window takes front or back"},
      {"\n\ncar c 1 2\n", "line 3: car needs a name (letters, digits, _) and X Y Z"},
      {"car c 1 2 x\n", "line 1: car takes X Y Z as numbers"},
      {"car c 1 2 3\nboat c 1 2 3\n", "line 2: a second object named c"},
      {"ped p 1 2 3 hat\n", "line 1: ped takes only model N and player after X Y Z"},
      {"scenery s 1 2 3 600 palm\n", "line 1: scenery takes NAME X Y Z MODEL MODELNAME LOX LOY LOZ HIX HIY HIZ"},
      {"at x key down 1\n", "line 1: at takes a frame number"},
      {"at 5 key down 1\nat 4 key up 1\n", "line 2: inputs go in frame order"},
      {"at 1 key hold 65\n", "line 1: a key goes down, up or tap"},
      {"at 1 key down 256\n", "line 1: at N key down|up|tap VK (1..255)"},
      {"at 1 osc bpm f 1\n", "line 1: an OSC address starts with /"},
      {"at 1 osc /bpm ff 1\n", "line 1: the OSC types and values differ in number"},
      {"at 1 osc /bpm d 1\n", "line 1: OSC type d is not i, f or s"},
      {"at 1 jump\n", "line 1: at N takes key, window, osc, file, append, remove, player, write, clipboard or bridge"},
      {"at 1 write 4A5C63 90\n", "line 1: at N write ADDRESS BYTE... (a hexadecimal address, 1..16 bytes)"},
      {"at 1 write 0x4A5C63\n", "line 1: at N write ADDRESS BYTE... (a hexadecimal address, 1..16 bytes)"},
      {"at 1 write 0x4A5C63 90 9\n", "line 1: a byte to write is two hexadecimal digits"},
      {"at 1 write 0x4A5C63 0x9\n", "line 1: a byte to write is two hexadecimal digits"},
      {"at 1 file ../x\nend\n", "line 1: at N file takes a file NAME"},
      {"at 1 file x.txt open\nend\n", "line 1: at N file NAME takes only the option unended"},
      {"at 1 remove x.txt unended\n", "line 1: at N remove takes only a file NAME"},
      {"at 1 player 1 2\n", "line 1: at N player X Y Z"},
      {"at 1 player walk 1\n", "line 1: at N player walk X Y"},
      {"at 1 player walk 1 2 3\n", "line 1: at N player walk X Y"},
      {"at 1 player hit 0\n", "line 1: at N player hit DAMAGE (1..1000)"},
      {"file\n", "line 1: file takes a NAME"},
      {"file x.txt\nline\n", "line 1: the file block has no end"},
      {"screen 0x10\n", "line 1: screen takes WxH, each from 1 to 16384"},
      {"fail-protect vtable.CAutomobile\n", "line 1: fail-protect takes NAME+OFFSET (hexadecimal)"},
      {"callee-pops 5B8920 4\n", kCalleePops},
      {"callee-pops 0x5B8920 2\n", kCalleePops},
      {"callee-pops 0x5B8920 68\n", kCalleePops},
      {"callee-pops 0x5B8920\n", kCalleePops},
      {"callee-pops 0x5B8920 4\ncallee-pops 0x5B8920 0\n", "line 2: a second callee-pops for 0x5B8920"},
      {"ini\n[A]\n", "line 2: the ini block has no end"},
      {"teleport 1 2 3\n", "line 1: unknown keyword teleport"},
  };
  // Each case gets a fresh Scenario and error string, so no case sees what an earlier one left.
  for (const Case& c : cases) {
    Scenario s;
    std::string error;
    EXPECT_FALSE(ParseScenario(c.text, s, error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

// The bridge's inputs keep their text as written, blanks and all: a token's
// fields are split at every blank.
TEST(Scenario, ReadsTheBridgeInputsWithTheirTexts) {
  // The bridge keyword is given first, so the later bridge inputs parse; s.Has then reports it.
  Scenario s;
  std::string error;
  ASSERT_TRUE(
      ParseScenario("bridge\n"
                    "at 1 clipboard QLNET1  0000abcd x 127.0.0.1 ${port}\r\n"
                    "at 2 clipboard-unicode  caf\xc3\xa9 \n"
                    "at 3 bridge reliable 1 12 1\n"
                    "at 3 bridge latest 255\n"
                    "at 4 bridge bad-tag\n"
                    "at 5 bridge heartbeat 65535\n"
                    "at 5 bridge kind 0\n",
                    s, error))
      << error;
  EXPECT_TRUE(s.Has("bridge"));
  ASSERT_EQ(s.inputs.size(), 7u);
  // Clipboard keeps its key as 1, and its text keeps the double blank inside it; the CR before the
  // LF is dropped.
  EXPECT_EQ(s.inputs[0].kind, InputKind::Clipboard);
  EXPECT_EQ(s.inputs[0].key, 1);
  EXPECT_EQ(s.inputs[0].text, "QLNET1  0000abcd x 127.0.0.1 ${port}");
  // Clipboard-unicode is told apart by key 13; the blanks before its text go, while the trailing
  // blank stays.
  EXPECT_EQ(s.inputs[1].key, 13);
  EXPECT_EQ(s.inputs[1].text, "caf\xc3\xa9 ");
  // For reliable, key holds the TAG and text the rest of the line, "12 1".
  EXPECT_EQ(s.inputs[2].kind, InputKind::BridgeReliable);
  EXPECT_EQ(s.inputs[2].key, 1);
  EXPECT_EQ(s.inputs[2].text, "12 1");
  EXPECT_EQ(s.inputs[3].kind, InputKind::BridgeLatest);
  // Latest accepts TAG 255, the top of its range, with an empty text.
  EXPECT_EQ(s.inputs[3].key, 255);
  EXPECT_EQ(s.inputs[3].text, "");
  // A link word without a number is kept as it stands in text.
  EXPECT_EQ(s.inputs[4].kind, InputKind::BridgeLink);
  EXPECT_EQ(s.inputs[4].text, "bad-tag");
  // The link's words with a number keep it in key.
  EXPECT_EQ(s.inputs[5].kind, InputKind::BridgeLink);
  EXPECT_EQ(s.inputs[5].text, "heartbeat");
  EXPECT_EQ(s.inputs[5].key, 65535);
  EXPECT_EQ(s.inputs[6].text, "kind");
  EXPECT_EQ(s.inputs[6].key, 0);
  // Shared messages: a tag outside 0..255, an unknown mode or a missing TEXT all give kBridgeText;
  // a number out of range, missing or followed by a word gives kLinkNumber.
  const char* const kBridgeText = "line 1: at N bridge reliable|latest TAG (0..255) TEXT";
  const char* const kLinkNumber = "line 1: at N bridge heartbeat MS (0..65535) | kind KIND (0..255)";
  for (const auto& [text, why] : std::vector<std::pair<const char*, const char*>>{
           {"at 1 clipboard\n", "line 1: at N clipboard takes a TEXT"},
           {"at 1 clipboard-unicode \n", "line 1: at N clipboard-unicode takes a TEXT"},
           {"at 1 bridge reliable 256 x\n", kBridgeText},
           {"at 1 bridge soon 1 x\n", kBridgeText},
           {"at 1 bridge latest\n", kBridgeText},
           {"at 1 bridge quiet\n", "line 1: at N bridge silent|answer|lose|replay|bad-tag|late|oversize|rng-fail|rng-ok"},
           {"at 1 bridge heartbeat 65536\n", kLinkNumber},
           {"at 1 bridge kind 256\n", kLinkNumber},
           {"at 1 bridge kind\n", kLinkNumber},
           {"at 1 bridge heartbeat 300 ms\n", kLinkNumber},
           {"bridge now\n", "line 1: bridge takes no option now"}}) {
    // The same Scenario and error are reused for each refused line; only the result and the
    // message are checked.
    EXPECT_FALSE(ParseScenario(text, s, error)) << text;
    EXPECT_EQ(error, why) << text;
  }
}

// OSC fields are padded with NULs to a multiple of 4, with at least one NUL: "/bpm" becomes 8
// bytes, ",f" 4 bytes, and the float 128 the big-endian bytes 43 00 00 00.
TEST(Scenario, EncodesOscAsTheWireHasIt) {
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(EncodeOsc("/bpm", "f", {"128"}, bytes, error)) << error;
  EXPECT_EQ(bytes, (std::vector<uint8_t>{'/', 'b', 'p', 'm', 0, 0, 0, 0, ',', 'f', 0, 0, 0x43, 0x00, 0x00, 0x00}));
  // "/master/playing" has 15 characters, so one NUL pads it to 16; ",i" adds 4, the int 4, giving
  // 24 bytes in all.
  ASSERT_TRUE(EncodeOsc("/master/playing", "i", {"-1"}, bytes, error)) << error;
  EXPECT_EQ(bytes.size(), 16u + 4u + 4u);
  // -1 is written as a 32-bit two's complement int, big-endian: FF FF FF FF.
  EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 4, bytes.end()), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));
  // The string "abcd" fills 4 bytes, so it still takes 4 NULs after it, making 8.
  ASSERT_TRUE(EncodeOsc("/x", "s", {"abcd"}, bytes, error)) << error;
  EXPECT_EQ(bytes, (std::vector<uint8_t>{'/', 'x', 0, 0, ',', 's', 0, 0, 'a', 'b', 'c', 'd', 0, 0, 0, 0}));
  // 4294967296 is 2^32, one past the largest 32-bit value, so the int is refused.
  EXPECT_FALSE(EncodeOsc("/x", "i", {"4294967296"}, bytes, error));
}

// Each rule on its own, and what no rule touches.
TEST(Compare, EachNormalisationRule) {
  // The sim folder is given with a trailing slash and the dll folder without one; 40123 is the
  // port to replace.
  const Normalisation n{{"/tmp/run/sim/", "/tmp/run/dll"}, 40123};
  // NormaliseText returns the kept lines, each with its own line end, which lets a case show lines
  // dropped.
  struct Case {
    const char* rule;
    std::string in;
    std::vector<std::string> out;
  } cases[] = {
      {"folder, POSIX form", "12 ini /tmp/run/sim/Quorlatine.ini\r\n", {"12 ini <dir>/Quorlatine.ini\r\n"}},
      {"folder, Windows form", "12 ini Z:\\tmp\\run\\dll\\Quorlatine.ini\r\n", {"12 ini <dir>/Quorlatine.ini\r\n"}},
      {"folder alone", "folder Z:\\tmp\\run\\dll\n", {"folder <dir>\n"}},
      {"module list",
       "5 diag: loaded modules\n  00400000 Z:\\tmp\\run\\dll\\gta-vc.exe\n  7B000000 Z:\\x\\KERNEL32.dll\n"
       "  10000000 /tmp/run/sim/VCMP-GAME.DLL\n  6C000000 Z:\\tmp\\run\\dll\\Quorlatine.asi\n6 next\n  7B000000 kept\n",
       {"5 diag: loaded modules\n", "  00400000 <dir>/gta-vc.exe\n", "  10000000 <dir>/VCMP-GAME.DLL\n", "6 next\n",
        "  7B000000 kept\n"}},
      {"port as a whole number", "port=40123 p=401234 q=140123 40123\n", {"port=${port} p=401234 q=140123 ${port}\n"}},
      {"folder given relative, and the absolute path it names",
       "ini rel/sim/Quorlatine.ini (x.rel/sim/y) " + std::string(QL_BINARY_DIR) + "/rel/sim/z\n",
       {"ini <dir>/Quorlatine.ini (x.rel/sim/y) <dir>/z\n"}},
      {"the plug-in's own hook",
       "probe slot12=0x6B3ECC70 (our hook) slot13=0x00000000 x=0x1234 (our hook)\n",
       {"probe slot12=<hook> (our hook) slot13=0x00000000 x=0x1234 (our hook)\n"}},
      {"nothing else",
       "7 bounce 0.800000012 1.20000005 /tmp/run/other\n",
       {"7 bounce 0.800000012 1.20000005 /tmp/run/other\n"}},
  };
  // The relative folder names the one below the current folder.
  const std::string here = std::filesystem::current_path().string();
  std::filesystem::create_directories(QL_BINARY_DIR "/rel/sim");
  std::filesystem::current_path(QL_BINARY_DIR);
  // The relative folder is added only to a copy, so n keeps two folders.
  Normalisation withRelative = n;
  withRelative.folders.push_back("rel/sim/");
  for (const Case& c : cases) EXPECT_EQ(NormaliseText(c.in, withRelative), c.out) << c.rule;
  std::filesystem::current_path(here);
}

// A folder given to the comparer in any form, relative or absolute, finds
// the folder's paths in every form a run writes them: relative as the run
// was told (possibly from another current folder), with "." and "..", the
// absolute path, the Windows form. A word or a path that only looks alike
// stays.
TEST(Compare, FoldersInAnyFormMatchPathsInAnyForm) {
  const std::string here = std::filesystem::current_path().string();
  std::filesystem::create_directories(QL_BINARY_DIR "/runs/A");
  std::filesystem::current_path(QL_BINARY_DIR "/runs");
  const std::string absolute = std::filesystem::current_path().string() + "/A";
  // The Windows form is "Z:" before the absolute path, with each '/' turned into '\'.
  std::string windows = "Z:" + absolute;
  std::replace(windows.begin(), windows.end(), '/', '\\');
  const std::string given[] = {"A", "A/", "./A", "A/.", "../runs/A", absolute, absolute + "/"};
  // Written forms include a doubled slash and a relative path with a backslash, and each must
  // still become <dir>/gta-vc.exe.
  const std::string written[] = {"A/gta-vc.exe",         "./A/gta-vc.exe",         "A//gta-vc.exe",
                                 "../runs/A/gta-vc.exe", absolute + "/gta-vc.exe", windows + "\\gta-vc.exe",
                                 "A\\gta-vc.exe"};
  for (const std::string& g : given) {
    // Port 0 is given, so no number in these lines is replaced.
    const Normalisation n{{g}, 0};
    for (const std::string& w : written)
      EXPECT_EQ(NormaliseText("  00400000 " + w + "\n", n), std::vector<std::string>{"  00400000 <dir>/gta-vc.exe\n"})
          << "given " << g << ", written " << w;
    // A run started one folder up wrote runs/A: the folder's tail.
    EXPECT_EQ(NormaliseText("ini runs/A/Quorlatine.ini\n", n), std::vector<std::string>{"ini <dir>/Quorlatine.ini\n"})
        << g;
    // Words and paths that only contain the folder name, or name another folder A, come through
    // unchanged.
    EXPECT_EQ(NormaliseText("A Apple AB/x xA/y B/A/z ../A/w\n", n),
              std::vector<std::string>{"A Apple AB/x xA/y B/A/z ../A/w\n"})
        << g;
  }
  std::filesystem::current_path(here);
}

namespace {
// A Host whose calls do nothing and whose returns are 0, enough to build a World that registration
// can run against.
class NoHost : public Host {
  uint32_t Allocate(uint32_t) override { return 0; }
  void WriteImage(uint32_t, const void*, size_t) override {}
  void FireEvent(Event, uint32_t) override {}
  void CallSlot(uint32_t, uint32_t, ObjectKind) override {}
  void SetKey(int32_t, InputKind) override {}
  void SetWindowInFront(bool) override {}
  void AdvanceClockUs(uint64_t) override {}
  uint32_t NewFunction(int, uint32_t) override { return 0; }
};
}  // namespace

// Both sides refuse a list with a function no shared fake stands for; the
// simulator also needs the signature the plug-in calls it with.
TEST(GoldenList, EveryFunctionOfEachBuildHasASharedFake) {
  // The same checks run for each of the three builds.
  for (sim::Build b : {sim::Build::En10, sim::Build::Steam, sim::Build::En11}) {
    SCOPED_TRACE(sim::BuildName(b));
    const std::vector<GoldenName> golden = sim::GoldenFunctionList(b);
    // An empty list from NamesWithoutFake means every name of this build's golden list has a
    // shared fake.
    EXPECT_EQ(NamesWithoutFake(golden), std::vector<std::string>{});
    size_t functions = 0;
    // Only names IsFunctionName accepts are counted, and the list must hold more than 30 of them.
    for (const GoldenName& g : golden) functions += IsFunctionName(g.name) ? 1 : 0;
    EXPECT_GT(functions, 30u);
    sim::SyntheticGame game(b);
    NoHost host;
    Scenario s;
    World world(s, golden, host);
    std::string error;
    // Registration against a synthetic game of the same build must succeed, with error explaining
    // a failure.
    EXPECT_TRUE(sim::RegisterSharedFakes(game, world, golden, error)) << error;
  }
}

// The game calls of the club's ped-render hooks (the video dances' bone
// lookups; the cigarette's render states, immediate-mode lines and smoke)
// are on the 1.0 EN list, so that the DLL host gives each its fake and
// checks the plug-in's calling form; and every event site of each build the
// events fire on, where the DLL host must fire them for the plug-in's hooks
// to run.
TEST(GoldenList, HoldsTheClubsRenderCallsAndTheEventSites) {
  using game::Sym;
  // True only when the build's golden list has one entry with both this address and this name.
  const auto listed = [](sim::Build b, uint32_t address, const std::string& name) {
    const std::vector<GoldenName> golden = sim::GoldenFunctionList(b);
    return std::any_of(golden.begin(), golden.end(),
                       [&](const GoldenName& g) { return g.address == address && g.name == name; });
  };
  // The render calls are checked on the 1.0 EN list only, each under its table name.
  for (Sym s : {Sym::SkinBoneIndex, Sym::RwRenderStateGet, Sym::RwRenderStateSet, Sym::RwIm3DTransform,
                Sym::RwIm3DRenderLine, Sym::RwIm3DEnd, Sym::ParticleAdd})
    EXPECT_TRUE(listed(sim::Build::En10, game::En10(s), game::Row(s).name)) << game::Row(s).name;
  // Event sites are listed with a "data." prefix before their table name, and are checked at both
  // the 1.0 EN and Steam addresses.
  for (Sym s : {Sym::GameProcessEventSite, Sym::MenuManagerEventSite, Sym::MenuManagerEventSite2, Sym::DrawingEventSite,
                Sym::DrawHudEventSite, Sym::PedRenderEventSite}) {
    const std::string name = std::string("data.") + game::Row(s).name;
    EXPECT_TRUE(listed(sim::Build::En10, game::En10(s), name)) << name;
    EXPECT_TRUE(listed(sim::Build::Steam, game::Steam(s), name)) << name;
  }
}

// A name added to the list without a shared fake stops the simulator's
// start-up, naming it, before anything is registered.
TEST(GoldenList, ANameWithoutASharedFakeIsRefused) {
  sim::SyntheticGame game(sim::Build::En10);
  NoHost host;
  Scenario s;
  std::vector<GoldenName> golden = sim::GoldenFunctionList(sim::Build::En10);
  // Two new entries are added: a function name and a "vtable." entry.
  golden.push_back({0x5A0000, "CWidescreen::Apply"});
  golden.push_back({0x5A0010, "vtable.CWidescreen"});
  World world(s, golden, host);
  std::string error;
  // Registration is refused and names only the function; the vtable entry needs no fake, which
  // NamesWithoutFake confirms on the next lines.
  EXPECT_FALSE(sim::RegisterSharedFakes(game, world, golden, error));
  EXPECT_EQ(error, "no shared fake for the golden function(s): CWidescreen::Apply");
  EXPECT_EQ(NamesWithoutFake(golden), std::vector<std::string>{"CWidescreen::Apply"});
}
