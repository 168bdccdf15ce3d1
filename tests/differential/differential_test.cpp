// Differential runs: every scenario of this folder played by the simulator
// (the host build of the plug-in) and by the DLL host (the shipped i386 DLL
// under qemu-i386) must leave the same files, line for line, after the
// normalisation rules of sim/scenario/compare.h. Two runs on one side give
// the same bytes, and a planted difference is caught.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sim/scenario/compare.h"
#include "sim/scenario/world.h"
#include "tests/support/plugin_state.h"

namespace fs = std::filesystem;
using testing_support::FreshFolder;
using testing_support::Lines;
using testing_support::ReadText;

namespace {

struct Side {
  const char* name;
  bool dll;
};
constexpr Side kSim{"quorlatine-sim", false};
constexpr Side kDll{"dllhost", true};

std::string Asi() { return QL_SOURCE_DIR "/dist/Quorlatine.asi"; }

std::string BinDir() {
  const char* bin = std::getenv("QL_BIN_DIR");
  return bin ? bin : QL_BINARY_DIR "/bin";
}

// Why the DLL side cannot run here; empty when it can.
std::string DllSideMissing() {
  if (!fs::exists(Asi())) return "no " + Asi() + " (run ./build.sh)";
  if (std::system("command -v qemu-i386 >/dev/null 2>&1") != 0) return "no qemu-i386";
  return "";
}

struct SideRun {
  int exitCode = -1;
  std::string errors;
  std::string lastTraceLine;
  bool reachedEnd = false;
};

// Plays the scenario on one side into `folder` (created fresh).
SideRun Play(const Side& side, const std::string& scenarioFile, const std::string& folder, uint16_t port) {
  fs::remove_all(folder);
  fs::create_directories(folder);
  const std::string err = folder + ".err";
  const std::string p = std::to_string(port);
  std::string command;
  if (side.dll) {
    command = std::string(QL_SOURCE_DIR "/tests/dllhost/run.sh ") + Asi() + " --scenario=" + scenarioFile +
              " --out=" + folder + " --port=" + p;
  } else {
    command = BinDir() + "/quorlatine-sim --folder " + folder + " --scenario " + scenarioFile + " --trace " + folder +
              "/scenario.trace --port " + p;
  }
  SideRun run;
  const int status = std::system((command + " >/dev/null 2>" + err).c_str());
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.errors = ReadText(err);
  fs::remove(err);
  const std::vector<std::string> trace = Lines(ReadText(folder + "/scenario.trace"));
  if (!trace.empty()) run.lastTraceLine = trace.back();
  run.reachedEnd = run.exitCode == 0 && run.lastTraceLine.find(" note last frame") != std::string::npos;
  return run;
}

std::string Abort(const Side& side, const SideRun& run) {
  return std::string(side.name) + " aborted (exit " + std::to_string(run.exitCode) + "); last trace line: \"" +
         run.lastTraceLine + "\"\n" + run.errors;
}

std::vector<std::string> Scenarios() {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(QL_SOURCE_DIR "/tests/differential"))
    if (e.path().extension() == ".scenario") out.push_back(e.path().string());
  std::sort(out.begin(), out.end());
  return out;
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Plays the scenario on both sides into root/name/ and expects the same files.
void PlayBothAndCompare(const std::string& file, const std::string& root, const std::string& name) {
  const uint16_t port = scenario::FreeLoopbackPort();
  ASSERT_NE(port, 0);
  const std::string simDir = root + name + "/sim", dllDir = root + name + "/dll";
  const SideRun sim = Play(kSim, file, simDir, port);
  const SideRun dll = Play(kDll, file, dllDir, port);
  if (!sim.reachedEnd) ADD_FAILURE() << Abort(kSim, sim);
  if (!dll.reachedEnd) ADD_FAILURE() << Abort(kDll, dll);
  if (!sim.reachedEnd || !dll.reachedEnd) return;
  const std::string difference =
      scenario::CompareFolders(simDir, kSim.name, dllDir, kDll.name, {{simDir, dllDir}, port});
  EXPECT_EQ(difference, "") << name << ": the first difference\n" << difference;
}

}  // namespace

TEST(Differential, EveryScenarioWritesTheSameFilesOnBothSides) {
  const std::string missing = DllSideMissing();
  if (!missing.empty()) GTEST_SKIP() << missing;
  const std::vector<std::string> scenarios = Scenarios();
  ASSERT_GE(scenarios.size(), 13u);
  const std::string root = FreshFolder();
  for (const std::string& file : scenarios) {
    const std::string name = fs::path(file).stem().string();
    SCOPED_TRACE(name);
    PlayBothAndCompare(file, root, name);
  }
  fs::remove_all(root);
}

// Random variants of project scenarios (tools/scenario-variant): hotkeys and
// the menu, Quorlatine.ini rewritten (with LF line ends, or as an editor may
// leave it) and read again, the club's control lines, taxi steps, the game's
// enter key and the player put elsewhere, merged among the scenario's own
// inputs from a fixed seed. The
// hosts must play them alike as they play the scenarios, so that a
// difference of the harness, the C library or a synthetic world shows here
// and not in the next scenario written. Each seed below found a difference
// of that kind before it was mended; the background search over many seeds
// is told in docs/simulator.md.
TEST(Differential, RandomVariantsWriteTheSameFilesOnBothSides) {
  const std::string missing = DllSideMissing();
  if (!missing.empty()) GTEST_SKIP() << missing;
  struct Variant {
    const char* scenario;
    uint64_t seed;
  };
  constexpr Variant kVariants[] = {
      {"city_vcmp_10en", 8},  // a city car's heading
      {"taxi_ride_10en", 1},  // an owned ped removed: "Owned ped unlink begin ... delete="
      {"taxi_ride_10en", 3},  // a key written back into the INI a variant rewrote with LF line ends
      // An INI an editor left odd, which the DLL host's private-profile
      // functions read otherwise than the host's engine and the system:
      {"free_camera_menu_10en", 234},  // the blank 0x1A before a key and its value
      {"bounce_all_10en", 43},         // a UTF-8 byte order mark before the first header
  };
  const std::string root = FreshFolder();
  for (const Variant& v : kVariants) {
    const std::string name = std::string(v.scenario) + "_seed" + std::to_string(v.seed);
    SCOPED_TRACE(name);
    const std::string file = root + name + ".scenario";
    const std::string command = BinDir() + "/scenario-variant " + QL_SOURCE_DIR "/tests/differential/" + v.scenario +
                                ".scenario " + std::to_string(v.seed) + " >" + file;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    PlayBothAndCompare(file, root, name);
  }
  fs::remove_all(root);
}

// The same scenario twice into the same folder with the same port gives the
// same bytes, each side on its own: what the comparison relies on.
TEST(Differential, TwoRunsOnOneSideGiveIdenticalBytes) {
  const std::string file = QL_SOURCE_DIR "/tests/differential/hotkeys_10en.scenario";
  for (const Side& side : {kSim, kDll}) {
    SCOPED_TRACE(side.name);
    if (side.dll && !DllSideMissing().empty()) continue;
    const std::string root = FreshFolder(), folder = root + "run", first = root + "first";
    const uint16_t port = scenario::FreeLoopbackPort();
    const SideRun a = Play(side, file, folder, port);
    ASSERT_TRUE(a.reachedEnd) << Abort(side, a);
    fs::rename(folder, first);
    const SideRun b = Play(side, file, folder, port);
    ASSERT_TRUE(b.reachedEnd) << Abort(side, b);
    const std::vector<std::string> files = scenario::FilesBelow(folder);
    EXPECT_EQ(files, scenario::FilesBelow(first));
    EXPECT_NE(std::find(files.begin(), files.end(), "Quorlatine.log"), files.end());
    for (const std::string& f : files) EXPECT_EQ(ReadBytes(folder + "/" + f), ReadBytes(first + "/" + f)) << f;
    fs::remove_all(root);
  }
}

// One log byte, or one float of the trace moved by its last bit, and the
// comparison fails naming the file and the line.
TEST(Differential, APlantedDifferenceFails) {
  const std::string root = FreshFolder(), a = root + "a", b = root + "b";
  const uint16_t port = scenario::FreeLoopbackPort();
  const SideRun run = Play(kSim, QL_SOURCE_DIR "/tests/differential/builtin_ini_10en.scenario", a, port);
  ASSERT_TRUE(run.reachedEnd) << Abort(kSim, run);
  const scenario::Normalisation rules{{a, b}, port};
  struct Plant {
    const char* file;
    const char* what;
  };
  for (const Plant& plant : {Plant{"Quorlatine.log", "byte"}, Plant{"scenario.trace", "float"}}) {
    SCOPED_TRACE(plant.what);
    fs::remove_all(b);
    fs::copy(a, b, fs::copy_options::recursive);
    ASSERT_EQ(scenario::CompareFolders(a, "a", b, "b", rules), "");
    std::string text = ReadBytes(b + "/" + plant.file);
    size_t line = 0;
    if (std::string(plant.what) == "byte") {
      const size_t at = text.size() / 2;
      text[at] = text[at] == 'x' ? 'y' : 'x';
      line = 1 + static_cast<size_t>(std::count(text.begin(), text.begin() + static_cast<long>(at), '\n'));
    } else {
      // The first body matrix: its position's x, one unit in the last place up.
      const size_t at = text.find(" pos=(");
      ASSERT_NE(at, std::string::npos);
      const size_t start = at + 6, end = text.find(',', start);
      const float v = std::strtof(text.substr(start, end - start).c_str(), nullptr);
      char moved[32];
      std::snprintf(moved, sizeof moved, "%.9g", static_cast<double>(std::nextafter(v, 1e30f)));
      text.replace(start, end - start, moved);
      line = 1 + static_cast<size_t>(std::count(text.begin(), text.begin() + static_cast<long>(at), '\n'));
    }
    WriteBytes(b + "/" + plant.file, text);
    const std::string difference = scenario::CompareFolders(a, "a", b, "b", rules);
    EXPECT_EQ(difference.rfind(std::string(plant.file) + " line " + std::to_string(line) + ":", 0), 0u) << difference;
  }
  fs::remove(b + "/scenario.trace");
  EXPECT_EQ(scenario::CompareFolders(a, "a", b, "b", rules), "scenario.trace: written by a only");
  fs::remove_all(root);
}

// A seed names one variant on every machine, so a difference found by one
// seed reproduces. The variants kept in variants/ (NAME_seedN.scenario) are
// what the tool printed for them; every build of it, by any compiler, must
// print them byte for byte. Their seeds draw each input that takes several
// draws into one line. When the tool's draws change on purpose, print them
// again:
//   build/host/bin/scenario-variant tests/differential/NAME.scenario N >tests/differential/variants/NAME_seedN.scenario
// Another seed gives another variant, and every line of the scenario stays
// in it, in its order.
TEST(Differential, AVariantIsTheScenarioWithInputsFromItsSeed) {
  const std::string root = FreshFolder();
  const auto variant = [&](const std::string& scenarioFile, uint64_t seed) {
    const std::string out = root + "variant";
    const std::string command =
        BinDir() + "/scenario-variant " + scenarioFile + " " + std::to_string(seed) + " >" + out;
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return ReadBytes(out);
  };
  struct Kept {
    const char* scenario;
    uint64_t seed;
  };
  constexpr Kept kKept[] = {
      {"builtin_ini_10en", 11},         // the INI an editor left odd: blanks, lines, sections, keys, values
      {"dj_live_osc_10en", 19},         // a DJ tool's beat division and its position
      {"bridge_tokens_vcmp_10en", 44},  // session tokens, and one with a key too short
  };
  for (const Kept& k : kKept) {
    const std::string name = std::string(k.scenario) + "_seed" + std::to_string(k.seed);
    SCOPED_TRACE(name);
    const std::string kept = ReadBytes(QL_SOURCE_DIR "/tests/differential/variants/" + name + ".scenario");
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(variant(QL_SOURCE_DIR "/tests/differential/" + std::string(k.scenario) + ".scenario", k.seed), kept);
  }

  const std::string scenarioFile = QL_SOURCE_DIR "/tests/differential/taxi_ride_10en.scenario";
  const std::string a = variant(scenarioFile, 7), other = variant(scenarioFile, 8);
  EXPECT_NE(a, other);
  const std::vector<std::string> lines = Lines(a);
  size_t at = 0;
  for (const std::string& line : Lines(ReadBytes(scenarioFile))) {
    if (line.empty() || line[0] == '#') continue;
    while (at < lines.size() && lines[at] != line) ++at;
    EXPECT_LT(at, lines.size()) << "missing or out of order: " << line;
  }
  EXPECT_GT(lines.size(), Lines(ReadBytes(scenarioFile)).size());
  fs::remove_all(root);
}
