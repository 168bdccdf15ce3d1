// The simulator as a program: the plug-in's real start-up and frames on each
// build, as a player's game would run them.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/udp.h"
#include "sim/plugin_sim.h"
#include "sim/profile_image.h"
#include "sim/scenario/scenario.h"
#include "tests/djclock/osc_test_packets.h"
#include "tests/support/plugin_state.h"
#include "tests/support/test_bridge.h"

using namespace sim;

using testing_support::AfterTick;
using testing_support::FreshFolder;
using testing_support::HasLine;
using testing_support::Lines;
using testing_support::ReadText;

namespace {

struct SimRun {
  int exitCode = -1;
  std::string out;
  std::string err;
  std::vector<std::string> log;  // without the ticks
};

SimRun RunSim(const std::string& folder, const std::string& arguments) {
  const char* bin = std::getenv("QL_BIN_DIR");
  std::string dir = bin ? bin : QL_BINARY_DIR "/bin";
  SimRun run;
  const std::string out = folder + "sim.out", err = folder + "sim.err";
  std::string command = dir + "/quorlatine-sim --folder " + folder + " " + arguments + " >" + out + " 2>" + err;
  int status = std::system(command.c_str());
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = ReadText(out);
  run.err = ReadText(err);
  for (const std::string& line : Lines(ReadText(folder + "Quorlatine.log"))) run.log.push_back(AfterTick(line));
  return run;
}

std::string VerifiedLine(const char* name) {
  return std::string("verified ") + name +
         " full Render/PreRender for cars, bikes, boats, helicopters and planes; occupants, 88 light callsites, "
         "replay, cutscenes, atomic aircraft, standing actor anchors and cutscene destruction guards enabled";
}

TEST(QuorlatineSim, HundredFramesOnEachBuild) {
  struct Case {
    const char* build;
    const char* versionName;
    const char* verified;  // null: refused
  } cases[] = {
      {"1.0", "GTA VC 1.0 EN", "1.0 EN"},
      {"steam", "GTA VC Steam", "Steam"},
      {"1.1", "GTA VC 1.1 EN", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.build);
    const std::string folder = FreshFolder();
    SimRun run = RunSim(folder, std::string("--build ") + c.build + " --frames 100");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out.rfind("quorlatine-sim: frames=100 mean_us=", 0), 0u) << run.out;
    EXPECT_NE(run.out.find(" max_us="), std::string::npos);
    for (const char* cpu : {" cpu_mean_us=", " cpu_p99_us=", " cpu_max_us="})
      EXPECT_NE(run.out.find(cpu), std::string::npos) << cpu;
    ASSERT_FALSE(run.log.empty());
    EXPECT_EQ(run.log.front(), std::string("Quorlatine private club integration 2026-10-26 startup; ") + c.versionName);
    if (c.verified) {
      EXPECT_TRUE(HasLine(run.log, VerifiedLine(c.verified)));
      // Frames ran: the per-frame update and the first drawn frame left their marks.
      EXPECT_TRUE(HasLine(run.log, "VC:MP ped layout fix off ([Club] VcmpPedLayoutFix=0)"));
      EXPECT_TRUE(HasLine(run.log, "diag: loaded modules"));
      // The game's front end is there, so its music mute checks out.
      for (const std::string& line : run.log) EXPECT_EQ(line.find("DJ music mute unavailable"), std::string::npos);
    } else {
      EXPECT_EQ(run.log,
                (std::vector<std::string>{run.log.front(), "unsupported executable; requires Steam or 1.0 EN"}));
    }
  }
}

bool HasPrefix(const std::vector<std::string>& lines, const std::string& prefix) {
  for (const std::string& l : lines)
    if (l.rfind(prefix, 0) == 0) return true;
  return false;
}

// Every frame the scene is drawn through the patched slots and the ped render
// event: with bounce on for people and plants, each kind's first bounced
// render is logged on the patched builds, and nothing is drawn on the one the
// start-up refuses.
TEST(QuorlatineSim, SceneDrawnThroughTheRenderHooksEveryFrame) {
  const std::string ini = "[Quorlatine]\r\nAllPeople=1\r\nVegetation=1\r\n";
  const char* const kRendered[] = {
      "first automobile rendered; full model and deferred atomics scaled",
      "wheel mesh ground anchor active; tyre lower extent preserved",
      "first person rendered; skeleton and held weapon hand matrix deformed",
      "vegetation uses world Z only, fixed XY, travel cap and parent-space correction",
  };
  for (const char* build : {"1.0", "steam", "1.1"}) {
    SCOPED_TRACE(build);
    const bool patched = std::string(build) != "1.1";
    const std::string folder = FreshFolder();
    ASSERT_TRUE(
        sim::WriteBinaryFile(folder + "Quorlatine.ini", {reinterpret_cast<const uint8_t*>(ini.data()), ini.size()}));
    SimRun run = RunSim(folder, std::string("--build ") + build + " --frames 100");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out.rfind("quorlatine-sim: frames=100 mean_us=", 0), 0u) << run.out;
    for (const char* line : kRendered) EXPECT_EQ(HasLine(run.log, line), patched) << line;
    // The car, the bike and the boat each bounced in their own kind.
    for (const char* kind :
         {"transport kind 0 model 130 ", "transport kind 5 model 131 ", "transport kind 1 model 132 "})
      EXPECT_EQ(HasPrefix(run.log, kind), patched) << kind;
    EXPECT_EQ(HasPrefix(run.log, "plant bounce applied: veg_palm01 model=600 x=30.000000 y=30.000000 height=4.000000"),
              patched);
    for (const std::string& l : run.log) EXPECT_EQ(l.find("FAILED"), std::string::npos) << l;
  }
}

TEST(QuorlatineSim, VcmpSessionAndAnImageFromAFile) {
  // A vcmp-game.dll of the analysed build reaches the ped layout fix, which
  // stops at its incomplete table; the session writes its status file.
  std::string folder = FreshFolder();
  std::string ini = "[Club]\r\nVcmpPedLayoutFix=1\r\n[Net]\r\nEnabled=1\r\n";
  ASSERT_TRUE(
      sim::WriteBinaryFile(folder + "Quorlatine.ini", {reinterpret_cast<const uint8_t*>(ini.data()), ini.size()}));
  SimRun run = RunSim(folder, "--vcmp --frames 40 --fps 20");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out.rfind("quorlatine-sim: frames=40 ", 0), 0u);
  bool incomplete = false;
  for (const std::string& l : run.log)
    incomplete |= l.rfind("VC:MP ped layout fix: built-in correction table incomplete (", 0) == 0;
  EXPECT_TRUE(incomplete);
  EXPECT_TRUE(platform::FileExists(platform::WideFromUtf8(folder + "QuorlatineNet.json")));

  // Any executable image goes through the real start-up: the verified 1.0 EN
  // image written as a PE file is accepted, a broken byte in it is not.
  std::vector<uint8_t> image = sim::ProfileImageBuffer(sim::Build::En10);
  std::string file = folder + "gta-vc-copy.exe";
  ASSERT_TRUE(sim::WriteBinaryFile(file, sim::PeFileOf(image)));
  folder = FreshFolder();
  run = RunSim(folder, "--image " + file + " --frames 5");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(HasLine(run.log, VerifiedLine("1.0 EN")));

  image[0x69B0B4 + 0x34 - sim::kImageBase] ^= 0xFF;  // CBoat::Render replaced
  ASSERT_TRUE(sim::WriteBinaryFile(file, sim::PeFileOf(image)));
  folder = FreshFolder();
  run = RunSim(folder, "--image " + file + " --frames 5");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  ASSERT_FALSE(run.log.empty());
  EXPECT_EQ(run.log.back(), "CBoat vtable at 0069B0B4 differs from the verified 1.0 EN executable");
}

// A program that talks to a run ends it with the stop file: the run ends
// after the frame that finds it, as a run ends, however many frames were
// left.
TEST(QuorlatineSim, AStopFileEndsTheRunAfterTheFrameThatFindsIt) {
  const std::string folder = FreshFolder();
  ASSERT_TRUE(platform::WriteWholeFile(folder + "stop", "", 0));
  const SimRun run = RunSim(folder, "--frames 100000 --frame-delay 1 --stop-file " + folder + "stop");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out.rfind("quorlatine-sim: frames=1 ", 0), 0u) << run.out;
}

TEST(QuorlatineSim, TokenOnTheCommandLineOpensASessionWithABridge) {
  net::SessionKey key{};
  for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<uint8_t>(0xA0 + i);
  testbridge::TestBridge bridge(0xabcd, key);
  const std::string folder = FreshFolder();
  const std::string ini = "[Net]\r\nEnabled=1\r\n";
  ASSERT_TRUE(
      sim::WriteBinaryFile(folder + "Quorlatine.ini", {reinterpret_cast<const uint8_t*>(ini.data()), ini.size()}));
  // Real time, so that the bridge in this process can answer while the
  // simulated game runs. The run lasts until the session is up, however
  // late its frames come; its frame count is only a bound.
  const std::string stop = folder + "stop";
  SimRun run;
  std::atomic<bool> ended{false};
  std::thread sim([&] {
    run = RunSim(
        folder, "--vcmp --realtime --fps 30 --frames 3600 --stop-file " + stop + " --token \"" + bridge.Token() + "\"");
    ended = true;
  });
  // Each hello is answered as it comes: the plug-in takes an answer to its
  // latest hello only, and a slow run may send the next before the answer
  // to the last arrives.
  size_t answered = 0;
  bool up = false;
  while (!ended && !up) {
    bridge.Receive(0, 0);
    if (bridge.Hellos().size() > answered) {
      answered = bridge.Hellos().size();
      bridge.AnswerLatestHello();
    }
    up = ReadText(folder + "QuorlatineNet.json").find("\"state\":\"up\"") != std::string::npos;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  platform::WriteWholeFile(stop, "", 0);
  sim.join();
  ASSERT_GT(answered, 0u);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(HasLine(run.log, "Net: session 0000abcd up (bridge epoch 7)"));
  for (const std::string& l : run.log) EXPECT_EQ(l.find("FAILED"), std::string::npos) << l;
  EXPECT_NE(ReadText(folder + "QuorlatineNet.json").find("\"state\":\"up\""), std::string::npos);
}

// DJ mode in real time: the help box reaches the game's stand-in, and a DJ
// tool on loopback makes the clock live, which the status file shows while
// the game still runs; when the tool falls silent the clock waits again.
TEST(QuorlatineSim, DjModeGoesLiveOverOscAndSaysSoInItsStatusFile) {
  platform::UdpSocket probe;
  ASSERT_EQ(probe.Open(), platform::kSocketOk);
  ASSERT_EQ(probe.Bind({0x7F000001, 0}, true), platform::kSocketOk);
  platform::UdpEndpoint bound;
  ASSERT_EQ(probe.LocalEndpoint(bound), platform::kSocketOk);
  const uint16_t port = bound.port;
  probe.Close();
  const std::string folder = FreshFolder();
  // A short timeout, so that the silence at the end is soon heard.
  const std::string ini = "[DJClock]\r\nEnabled=1\r\nPort=" + std::to_string(port) + "\r\nTimeoutMs=300\r\n";
  ASSERT_TRUE(
      sim::WriteBinaryFile(folder + "Quorlatine.ini", {reinterpret_cast<const uint8_t*>(ini.data()), ini.size()}));
  // The run lasts until the status file has told both, however late its
  // frames come; its frame count is only a bound.
  const std::string stop = folder + "stop";
  SimRun run;
  std::atomic<bool> ended{false};
  std::thread sim([&] {
    run = RunSim(folder, "--realtime --fps 30 --frames 3600 --stop-file " + stop);
    ended = true;
  });

  platform::UdpSocket tool;
  ASSERT_EQ(tool.Open(), platform::kSocketOk);
  const platform::UdpEndpoint clock{0x7F000001, port};
  std::string live, silent;
  // The tool plays until the status file says live (the game may still be
  // starting), then falls silent until it says the clock waits again.
  for (int i = 0; live.empty() && !ended; ++i) {
    const auto bundle = osctest::Bundle({osctest::Float("/bpm", 128.0f), osctest::Double("/beat", 0.1 + 0.2 * (i % 5)),
                                         osctest::True("/master/playing")});
    tool.SendTo(bundle.data(), bundle.size(), clock);
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    const std::string status = ReadText(folder + "QuorlatineDJClock.json");
    if (status.find("\"live\":true") != std::string::npos) live = status;
  }
  while (!ended && silent.empty()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::string status = ReadText(folder + "QuorlatineDJClock.json");
    if (status.find("\"live\":false") != std::string::npos) silent = status;
  }
  platform::WriteWholeFile(stop, "", 0);
  sim.join();
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(live.find("\"bpm\":128"), std::string::npos) << live;
  EXPECT_NE(silent, "");
  EXPECT_TRUE(HasLine(run.log, "DJ clock state=2 (0 off, 1 waiting, 2 live, 3 socket error) WSA=0")) << run.log.size();
  EXPECT_NE(ReadText(folder + "QuorlatineDJClock.json").find("\"live\":false"), std::string::npos);
}

// The display features on 1.0 EN: the widescreen summary at frame 120, and
// under WndMode with a border the bordered window's substitution, the guard's
// placement of the pop-up window and a full-screen device Reset made windowed.
TEST(QuorlatineSim, DisplayFeatures) {
  const std::string folder = FreshFolder();
  SimRun run = RunSim(folder, "--frames 130");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(HasLine(
      run.log, "Widescreen: 1920x1080 aspect 1.778, aspect-correct: HUD x-scale 1/853, FOV 70.0 -> 86.1 (Hor+)"));
  EXPECT_TRUE(HasLine(run.log, "Window mode guard: bordered window off - no wndmode.ini (exclusive full screen)"));
  EXPECT_TRUE(HasLine(run.log, "Window mode guard: off - no wndmode.ini (exclusive full screen)"));

  const std::string bordered = FreshFolder();
  std::ofstream(bordered + "wndmode.ini") << "[WINDOWMODE]\r\nBorder=1\r\n";
  run = RunSim(bordered, "--frames 21");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(HasLine(run.log,
                      "Window mode guard: bordered window: RwEngineSetSubSystem 0x642B10 and SaveSettings 0x490230 "
                      "wrapped at ASI load, wanted client 1600x900"));
  EXPECT_TRUE(HasLine(run.log,
                      "Window mode guard: video mode 3 (1920x1080x32) replaced by 2 (1600x900x32) for this session "
                      "only, RsGlobal 1600x900; gta_vc.set keeps mode 3 (menu prefs restored 0)"));
  EXPECT_TRUE(HasLine(run.log,
                      "Window mode guard: bordered window #1 style 0x90000000 -> 0x10CA0000, window 157,55 1606x929, "
                      "client 1600x900 (wanted 1600x900)"));
  EXPECT_TRUE(HasPrefix(run.log, "Window mode guard: on - device "));
  EXPECT_TRUE(
      HasLine(run.log,
              "Window mode guard: device Reset #1 passed on as windowed 1920x1080 format=22 (WndMode re-subclass "
              "skipped) -> 0x00000000"));
}

// The game's settings save keeps the user's own mode, which the bordered
// window replaced for the session only: the game saves at frame 30 and the
// trace shows the saved mode.
TEST(QuorlatineSim, TheSaveKeepsTheUsersMode) {
  const std::string folder = FreshFolder();
  std::ofstream(folder + "wndmode.ini") << "[WINDOWMODE]\r\nBorder=1\r\n";
  SimRun run = RunSim(folder, "--frames 31 --trace " + folder + "sim.trace");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::string saved;
  for (const std::string& line : Lines(ReadText(folder + "sim.trace")))
    if (line.find(" note display: settings saved, menu modes ") != std::string::npos) saved = line;
  EXPECT_EQ(saved.substr(saved.rfind(' ') + 1), "3") << saved;
}

// The player stands while the mouse turns the camera (1/60 rad a frame, 286
// degrees in 10 s): the free camera keeps him steady; switched off, the
// stock camera turns him with it.
TEST(QuorlatineSim, FreeCameraKeepsTheStandingPlayerSteady) {
  struct Case {
    const char* ini;
    const char* verdict;
    bool installed;
  };
  const Case cases[] = {{"", "-> steady (free camera on)", true},
                        {"[Controls]\r\nFreeCamera=0\r\n", "-> TURNED (free camera off)", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.verdict);
    const std::string folder = FreshFolder();
    platform::WriteWholeFile(folder + "Quorlatine.ini", c.ini, std::strlen(c.ini));
    SimRun run = RunSim(folder, "--frames 900");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    size_t installed = 0, operands = 0, stats = 0, idle = 0;
    for (const std::string& line : run.log) {
      installed += line.rfind("Free camera: installed on 1.0 EN, 6 call sites", 0) == 0 ? 1 : 0;
      operands += line == "Free camera: TheCamera operands stock, CWorld::Players operands stock" ? 1 : 0;
      stats += line.rfind("Free camera stats: on engaged=", 0) == 0 ? 1 : 0;
      if (line.rfind("Free camera idle check: 10.0 s idle, camera turned 286 deg", 0) == 0) {
        ++idle;
        EXPECT_NE(line.find(c.verdict), std::string::npos) << line;
      }
    }
    EXPECT_EQ(installed, c.installed ? 1u : 0u);
    EXPECT_EQ(operands, c.installed ? 1u : 0u);
    EXPECT_EQ(stats, c.installed ? 1u : 0u);
    EXPECT_EQ(idle, 2u);
    EXPECT_EQ(HasLine(run.log, "Free camera off ([Controls] FreeCamera=0); nothing patched"), !c.installed);
  }
}

// In the car, the mouse moved right for 3 s: the car camera orbits, and the
// stats line at the 3600th frame says so.
TEST(QuorlatineSim, InCarTheMouseOrbitsTheCarCamera) {
  const std::string folder = FreshFolder();
  SimRun run = RunSim(folder, "--in-car --frames 3600");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(
      HasLine(run.log,
              "Free camera (vehicles): installed, 1 call site and 17 byte signatures verified; the mouse orbits the "
              "car camera, it swings back behind only while driving without mouse input"));
  std::string stats;
  for (const std::string& line : run.log)
    if (line.rfind("Free camera (vehicles) stats: on string-camera frames=", 0) == 0) stats = line;
  ASSERT_FALSE(stats.empty());
  const size_t at = stats.find(" orbiting=");
  ASSERT_NE(at, std::string::npos);
  EXPECT_GT(std::atoi(stats.c_str() + at + 10), 0) << stats;
}

// The club on 1.0 EN: the player stands on the dance floor, and the crowd
// comes in one ped at a time (the door pair waits for the door); the
// performance log gets its header and a row a second.
TEST(QuorlatineSim, ClubCrowdFillsTheRoomAndItsPerformanceLog) {
  const std::string folder = FreshFolder();
  const std::string ini = "[Club]\r\nLocalCrowd=1\r\n";
  ASSERT_TRUE(
      sim::WriteBinaryFile(folder + "Quorlatine.ini", {reinterpret_cast<const uint8_t*>(ini.data()), ini.size()}));
  SimRun run = RunSim(folder, "--frames 400 --club-floor test");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  size_t created = 0;
  for (const std::string& l : run.log) created += l.rfind("Local club actor created: model=", 0) == 0 ? 1 : 0;
  EXPECT_EQ(created, 60u);
  EXPECT_TRUE(HasLine(run.log, "Local crowd probe enabled=1 retail=1 paused=0"));
  EXPECT_TRUE(HasLine(run.log, "Club crowd: riot.ifp loaded; slot 225 length=2.000000 (Malibu clap)"));
  const std::vector<std::string> rows = Lines(ReadText(folder + "QuorlatineClubPerformance.csv"));
  ASSERT_GE(rows.size(), 13u);
  EXPECT_EQ(rows[0], "tick_ms,phase,foreground,paused,npcs,fps,mean_ms,p95_ms,p99_ms,max_ms,over50ms");
  EXPECT_NE(rows.back().find(",unlabelled,1,0,60,30,"), std::string::npos) << rows.back();

  // A player out on the street: no guest is placed. The smoking idle streams
  // the "strip" block in there too, so the two bouncers of the door (model
  // 123) take their posts.
  const std::string street = FreshFolder();
  ASSERT_TRUE(
      sim::WriteBinaryFile(street + "Quorlatine.ini", {reinterpret_cast<const uint8_t*>(ini.data()), ini.size()}));
  run = RunSim(street, "--frames 100 --player 495,-90,10.9");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  for (const std::string& l : run.log) {
    if (l.rfind("Local club actor created", 0) == 0) {
      EXPECT_EQ(l, "Local club actor created: model=123");
    }
  }
  EXPECT_TRUE(HasLine(run.log, "Local crowd probe enabled=1 retail=1 paused=0"));
}

// The club on 1.0 EN surveys its floor from the club world's collision by
// itself, and a panel's eject request has security walk the player out
// through the passage in the street wall.
TEST(QuorlatineSim, ClubSurveysItsFloorAndSecurityEjectsThePlayer) {
  const std::string folder = FreshFolder();
  const auto write = [&](const char* name, std::string_view text) {
    return platform::WriteWholeFile(folder + name, text.data(), text.size());
  };
  ASSERT_TRUE(write("Quorlatine.ini", "[Club]\r\nLocalCrowd=1\r\n"));
  ASSERT_TRUE(write("QuorlatineClubControl.txt", "1 10 1\n"));
  SimRun run = RunSim(folder, "--frames 2000");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(HasLine(run.log, "Club floor survey started: 11433 cells, 256 a frame, collision check 0x62A050"));
  EXPECT_TRUE(
      HasLine(run.log,
              "Club floor grid: surveyed, 5776 floor cells (2949 at 94 cm, 934 at 144 cm, 1768 at 244 cm), 5684 "
              "walkable"));
  EXPECT_TRUE(HasLine(run.log, "Club security grabbed player; escort route started"));
  EXPECT_TRUE(HasLine(run.log, "Club security ejected player through the entrance transition"));
  const std::string escort = ReadText(folder + "QuorlatineClubEscortEvent.txt");
  EXPECT_EQ(escort.substr(escort.size() - 3), " 0\n") << escort;
}

// The club's stage on 1.0 EN: the booth and the speaker stacks bounce with
// buildings on (nothing draws them, so the game-process update does) and
// move with the room's building group, which the building groups find in
// the game's second building pool and ground on the room's floor; the
// booth's deck screen is painted while the player is in the room, and the
// dance sync steers the crowd's dances.
TEST(QuorlatineSim, StagePropsBoothScreenAndDanceSync) {
  const std::string folder = FreshFolder();
  const std::string ini = "[Quorlatine]\r\nBuildings=1\r\n[Club]\r\nLocalCrowd=1\r\nSyncDances=1\r\n";
  ASSERT_TRUE(
      sim::WriteBinaryFile(folder + "Quorlatine.ini", {reinterpret_cast<const uint8_t*>(ini.data()), ini.size()}));
  SimRun run = RunSim(folder, "--frames 200");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(HasLine(run.log, "stage props found in the object pool: 3 (booth + speaker stacks)"));
  EXPECT_TRUE(HasLine(run.log, "Malibu room group ready for stage props: ground=8.940000 top=13.000000"));
  EXPECT_TRUE(HasLine(run.log,
                      "stage prop bounce applied: DJ booth model=6000 path=game-process update "
                      "bottom=9.440000 top=10.540000 followsRoom=1 roomGround=8.940000 roomTop=13.000000"));
  EXPECT_TRUE(HasLine(run.log, "CDJ display: updated"));
  EXPECT_TRUE(HasLine(run.log, "Club dance association function verified"));
  const std::string screens = ReadText(folder + "QuorlatineDeckScreens.json");
  EXPECT_EQ(screens.rfind("{\"status\":\"updated\",\"texture_source\":\"material\",\"updated_frames\":", 0), 0u)
      << screens;
  const std::string dance = ReadText(folder + "QuorlatineClubDance.json");
  EXPECT_EQ(dance.rfind("{\"dancers\":", 0), 0u) << dance;
  EXPECT_EQ(dance.find("{\"dancers\":0,"), std::string::npos) << dance;
}

TEST(QuorlatineSim, RefusesBadCommandLinesAndFiles) {
  const std::string folder = FreshFolder();
  SimRun run = RunSim(folder, "--image " + folder + "missing.exe");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("cannot read"), std::string::npos);
  ASSERT_TRUE(sim::WriteBinaryFile(folder + "text.exe", {reinterpret_cast<const uint8_t*>("hello"), 5}));
  run = RunSim(folder, "--image " + folder + "text.exe");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(run.log.empty());  // nothing started
  run = RunSim(folder, "--fps 0");
  EXPECT_EQ(run.exitCode, 2);
}

// Without --scenario the flags make the default scenario's text: its
// objects, the front end on the builds the plug-in accepts, then on 1.0 EN
// the display and one scene (the club with its bikes and the camera, the
// city with the camera, or the taxi's street), and the player's place.
TEST(SimArguments, DefaultSceneText) {
  struct Case {
    std::vector<std::string> args;
    const char* added;  // what follows the default scenario's text
  } cases[] = {
      {{}, "screen 1920x1080\nfrontend\ndisplay\nclub bikes\ncamera\n"},
      {{"--in-car", "--screen", "1280x720"}, "screen 1280x720\nfrontend\ndisplay\nclub bikes\ncamera in-car\n"},
      {{"--city", "--vcmp"}, "vcmp\nscreen 1920x1080\nfrontend\ndisplay\ncity\ncamera\n"},
      {{"--taxi", "--in-car"}, "screen 1920x1080\nfrontend\ndisplay\ntaxi\n"},
      {{"--player", "495,-90.5,10.9"},
       "screen 1920x1080\nfrontend\ndisplay\nclub bikes\ncamera\nat 0 player 495 -90.5 10.8999996\n"},
      {{"--build", "steam", "--vcmp", "--city", "--player", "1,2,3"}, "vcmp\nscreen 1920x1080\nfrontend\n"},
      {{"--build", "1.1", "--taxi"}, "screen 1920x1080\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--folder", "/tmp/x"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    sim::SimOptions options;
    std::string error;
    ASSERT_TRUE(sim::ParseSimArguments(args, options, error)) << error;
    EXPECT_EQ(sim::DefaultSceneText(options), std::string(scenario::DefaultScenarioText()) + c.added);
  }
}

TEST(SimArguments, Table) {
  struct Case {
    std::vector<std::string> args;
    bool ok;
    const char* error;
  } cases[] = {
      {{"--folder", "/tmp/x"}, true, ""},
      {{"--folder", "/tmp/x/", "--build", "steam", "--frames", "0", "--fps", "59.94", "--realtime", "--vcmp",
        "--in-car"},
       true,
       ""},
      {{}, false, "--folder is required"},
      {{"--folder"}, false, "--folder needs a value"},
      {{"--folder", ""}, false, "--folder needs a folder"},
      {{"--folder", "/x", "--build", "1.2"}, false, "--build takes 1.0, steam or 1.1"},
      {{"--folder", "/x", "--frames", "-1"}, false, "--frames takes a count from 0 to 100000000"},
      {{"--folder", "/x", "--frames", "12x"}, false, "--frames takes a count from 0 to 100000000"},
      {{"--folder", "/x", "--frames", "100000001"}, false, "--frames takes a count from 0 to 100000000"},
      {{"--folder", "/x", "--fps", "0"}, false, "--fps takes a rate above 0 and up to 1000"},
      {{"--folder", "/x", "--fps", "nan"}, false, "--fps takes a rate above 0 and up to 1000"},
      {{"--folder", "/x", "--fps", "1001"}, false, "--fps takes a rate above 0 and up to 1000"},
      {{"--folder", "/x", "--fps", "30 "}, false, "--fps takes a rate above 0 and up to 1000"},
      {{"--folder", "/x", "--speed", "2"}, false, "unknown argument --speed"},
      {{"--folder", "/x", "--token"}, false, "--token needs a value"},
      {{"--folder", "/x", "--screen", "1280x720"}, true, ""},
      {{"--folder", "/x", "--screen", "1280"}, false, "--screen takes WxH, each from 1 to 16384"},
      {{"--folder", "/x", "--screen", "0x720"}, false, "--screen takes WxH, each from 1 to 16384"},
      {{"--folder", "/x", "--screen", "16385x720"}, false, "--screen takes WxH, each from 1 to 16384"},
      {{"--folder", "/x", "--screen", "1280x-1"}, false, "--screen takes WxH, each from 1 to 16384"},
      {{"--folder", "/x", "--player", "471.5,-70.9,10.9", "--club-floor", "test"}, true, ""},
      {{"--folder", "/x", "--player", "1,2"}, false, "--player takes X,Y,Z in metres"},
      {{"--folder", "/x", "--player", "1,2,3,4"}, false, "--player takes X,Y,Z in metres"},
      {{"--folder", "/x", "--player", "1,,3"}, false, "--player takes X,Y,Z in metres"},
      {{"--folder", "/x", "--player", "1,2,nan"}, false, "--player takes X,Y,Z in metres"},
      {{"--folder", "/x", "--club-floor", "built-in"}, false, "--club-floor takes test"},
      {{"--folder", "/x", "--taxi", "--city"}, false, "--taxi and --city are scenes of their own: give one"},
      {{"--folder", "/x", "--stop-file", "/x/stop", "--frame-delay", "1000"}, true, ""},
      {{"--folder", "/x", "--stop-file", ""}, false, "--stop-file needs a file"},
      {{"--folder", "/x", "--stop-file"}, false, "--stop-file needs a value"},
      {{"--folder", "/x", "--frame-delay", "1001"}, false, "--frame-delay takes milliseconds from 0 to 1000"},
      {{"--folder", "/x", "--frame-delay", "-1"}, false, "--frame-delay takes milliseconds from 0 to 1000"},
      {{"--folder", "/x", "--frame-delay", "5ms"}, false, "--frame-delay takes milliseconds from 0 to 1000"},
  };
  for (const Case& c : cases) {
    sim::SimOptions options;
    std::string error;
    std::string joined;
    for (const auto& a : c.args) joined += a + " ";
    SCOPED_TRACE(joined);
    EXPECT_EQ(sim::ParseSimArguments(c.args, options, error), c.ok);
    EXPECT_EQ(error, c.error);
  }
  sim::SimOptions options;
  std::string error;
  ASSERT_TRUE(sim::ParseSimArguments({"--folder", "/tmp/x", "--build", "1.1", "--fps", "59.94", "--frames", "7"},
                                     options, error));
  EXPECT_EQ(options.folder, "/tmp/x/");
  EXPECT_EQ(options.build, sim::Build::En11);
  EXPECT_EQ(options.frames, 7u);
  EXPECT_DOUBLE_EQ(options.fps, 59.94);
  EXPECT_FALSE(options.realtime);
  EXPECT_EQ(options.stopFile, "");
  EXPECT_EQ(options.frameDelayMs, 0u);
  ASSERT_TRUE(sim::ParseSimArguments({"--folder", "/tmp/x", "--stop-file", "/tmp/x/stop", "--frame-delay", "40"},
                                     options, error));
  EXPECT_EQ(options.stopFile, "/tmp/x/stop");
  EXPECT_EQ(options.frameDelayMs, 40u);
  ASSERT_TRUE(sim::ParseSimArguments({"--folder", "/tmp/x", "--token", "QLNET1 1 ab 127.0.0.1 9"}, options, error));
  EXPECT_EQ(options.token, "QLNET1 1 ab 127.0.0.1 9");
  EXPECT_FALSE(options.player.has_value());
  EXPECT_FALSE(options.clubTestFloor);
  ASSERT_TRUE(sim::ParseSimArguments({"--folder", "/tmp/x", "--player", "480.5,-70.25,10", "--club-floor", "test"},
                                     options, error));
  ASSERT_TRUE(options.player.has_value());
  EXPECT_EQ(*options.player, (std::array<float, 3>{480.5f, -70.25f, 10.0f}));
  EXPECT_TRUE(options.clubTestFloor);
}

}  // namespace
