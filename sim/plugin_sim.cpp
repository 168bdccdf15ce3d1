#include "sim/plugin_sim.h"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

#include "app/plugin.h"
#include "camera/free_camera_tables.h"
#include "club/club_walk.h"
#include "compat/vcmp_ped_layout_fix.h"
#include "core/status_files.h"
#include "display/bordered_window.h"
#include "game/version.h"
#include "net/token_hook.h"
#include "platform/host/host_diagnostics.h"
#include "platform/host/host_mci.h"
#include "platform/host/host_platform.h"
#include "platform/host/udp_host.h"
#include "sim/club_test_room.h"
#include "sim/fake_clipboard.h"
#include "sim/golden_functions.h"
#include "sim/profile_image.h"
#include "sim/scenario/scenario.h"
#include "sim/scenario/world.h"
#include "sim/scenario_adapter.h"
#include "sim/synthetic_modules.h"

namespace sim {
namespace {

// The CPU time this thread has run, in microseconds.
double ThreadCpuUs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

// What the DLL host's Windows answers without a network stack
// (WSASYSNOTREADY) and without a sound device (MCIERR_DEVICE_NOT_INSTALLED).
constexpr int32_t kNoNetwork = 10091;
constexpr uint32_t kNoSoundDevice = 256 + 50;

// The file name Windows gives a module of the folder: the absolute path with
// backslashes on drive Z:, as Wine shows a Unix folder (and the DLL host
// names its modules), so that the part behind the last backslash is the
// module's own name.
std::string WindowsModulePath(const std::string& folder, const std::string& name) {
  char resolved[PATH_MAX];
  std::string path = (realpath(folder.c_str(), resolved) ? std::string(resolved) : folder) + "/" + name;
  std::replace(path.begin(), path.end(), '/', '\\');
  return path[0] == '\\' ? "Z:" + path : path;
}

bool WriteTextFile(const std::string& path, const std::string& text) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  return std::fclose(f) == 0 && ok;
}

bool ParseRate(const std::string& text, double& out) {
  if (text.empty() || text.size() > 16) return false;
  char* end = nullptr;
  double v = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size() || !std::isfinite(v) || v <= 0 || v > 1000) return false;
  out = v;
  return true;
}

// X,Y,Z in metres, three finite numbers.
bool ParsePoint(const std::string& text, std::array<float, 3>& out) {
  size_t start = 0;
  for (size_t i = 0; i < 3; ++i) {
    const size_t end = i < 2 ? text.find(',', start) : text.size();
    if (end == std::string::npos || end == start || end - start > 16) return false;
    const std::string part = text.substr(start, end - start);
    char* stop = nullptr;
    const double v = std::strtod(part.c_str(), &stop);
    if (stop != part.c_str() + part.size() || !std::isfinite(v) || std::fabs(v) > 100000.0) return false;
    out[i] = static_cast<float>(v);
    start = end + 1;
  }
  return true;
}

bool PlaceImage(SyntheticGame& game, const SimImage& image, std::string& error) {
  if (image.base != kImageBase) {
    char text[96];
    std::snprintf(text, sizeof(text), "image base 0x%08" PRIX32 " is not the game's 0x%08X", image.base,
                  static_cast<unsigned>(kImageBase));
    error = text;
    return false;
  }
  if (image.bytes.empty() || image.bytes.size() > kImageEnd - kImageBase) {
    error = "image size does not fit the game's address range";
    return false;
  }
  game.Write(kImageBase, image.bytes.data(), image.bytes.size());
  game::ResetGameVersionCache();
  return true;
}

// "WxH" with both in 1..16384.
bool ParseScreen(const std::string& text, int32_t& width, int32_t& height) {
  const size_t x = text.find('x');
  uint64_t w = 0, h = 0;
  if (x == std::string::npos || !scenario::ParseCount(text.substr(0, x), 16384, w) ||
      !scenario::ParseCount(text.substr(x + 1), 16384, h) || w == 0 || h == 0)
    return false;
  width = static_cast<int32_t>(w);
  height = static_cast<int32_t>(h);
  return true;
}

}  // namespace

std::string SimUsage() {
  return "usage: quorlatine-sim --folder DIR [--build 1.0|steam|1.1] [--frames N] [--fps F] [--realtime] "
         "[--stop-file FILE] [--frame-delay MS] [--vcmp] [--in-car] [--image FILE] [--token TEXT] [--scenario FILE] "
         "[--trace FILE] [--port N] [--player X,Y,Z] [--club-floor test] [--screen WxH] [--taxi] [--city] "
         "[--ini-reads FILE] [--help]\n"
         "Runs the plug-in on the synthetic game frame by frame and leaves in DIR the files a player would find\n"
         "beside the game (docs/simulator.md). Exit code: 0 the run ended, 1 it failed, 2 usage.";
}

bool ParseSimArguments(const std::vector<std::string>& args, SimOptions& out, std::string& error) {
  out = SimOptions{};
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string& v) {
      if (i + 1 >= args.size()) {
        error = a + " needs a value";
        return false;
      }
      v = args[++i];
      return true;
    };
    std::string v;
    if (a == "--realtime") {
      out.realtime = true;
    } else if (a == "--vcmp") {
      out.vcmp = true;
    } else if (a == "--in-car") {
      out.inCar = true;
    } else if (a == "--taxi") {
      out.taxi = true;
    } else if (a == "--city") {
      out.city = true;
    } else if (a == "--folder") {
      if (!value(v)) return false;
      if (v.empty()) {
        error = "--folder needs a folder";
        return false;
      }
      if (v.back() != '/') v.push_back('/');
      out.folder = v;
    } else if (a == "--build") {
      if (!value(v)) return false;
      out.buildGiven = true;
      if (v == "1.0")
        out.build = Build::En10;
      else if (v == "steam")
        out.build = Build::Steam;
      else if (v == "1.1")
        out.build = Build::En11;
      else {
        error = "--build takes 1.0, steam or 1.1";
        return false;
      }
    } else if (a == "--frames") {
      if (!value(v)) return false;
      out.framesGiven = true;
      if (!scenario::ParseCount(v, 100000000, out.frames)) {
        error = "--frames takes a count from 0 to 100000000";
        return false;
      }
    } else if (a == "--fps") {
      if (!value(v)) return false;
      out.fpsGiven = true;
      if (!ParseRate(v, out.fps)) {
        error = "--fps takes a rate above 0 and up to 1000";
        return false;
      }
    } else if (a == "--token") {
      if (!value(v)) return false;
      out.token = v;
    } else if (a == "--screen") {
      if (!value(v)) return false;
      if (!ParseScreen(v, out.screenWidth, out.screenHeight)) {
        error = "--screen takes WxH, each from 1 to 16384";
        return false;
      }
    } else if (a == "--scenario" || a == "--trace" || a == "--stop-file") {
      if (!value(v)) return false;
      if (v.empty()) {
        error = a + " needs a file";
        return false;
      }
      (a == "--scenario" ? out.scenarioPath : a == "--trace" ? out.tracePath : out.stopFile) = v;
    } else if (a == "--frame-delay") {
      if (!value(v)) return false;
      if (!scenario::ParseCount(v, 1000, out.frameDelayMs)) {
        error = "--frame-delay takes milliseconds from 0 to 1000";
        return false;
      }
    } else if (a == "--port") {
      if (!value(v)) return false;
      uint64_t port = 0;
      if (!scenario::ParseCount(v, 65535, port) || port == 0) {
        error = "--port takes a port from 1 to 65535";
        return false;
      }
      out.port = static_cast<uint16_t>(port);
    } else if (a == "--player") {
      if (!value(v)) return false;
      std::array<float, 3> point{};
      if (!ParsePoint(v, point)) {
        error = "--player takes X,Y,Z in metres";
        return false;
      }
      out.player = point;
    } else if (a == "--club-floor") {
      if (!value(v)) return false;
      if (v != "test") {
        error = "--club-floor takes test";
        return false;
      }
      out.clubTestFloor = true;
    } else if (a == "--image") {
      if (!value(v)) return false;
      if (v.empty()) {
        error = "--image needs a file";
        return false;
      }
      out.imagePath = v;
    } else {
      error = "unknown argument " + a;
      return false;
    }
  }
  if (out.folder.empty()) {
    error = "--folder is required";
    return false;
  }
  if (out.taxi && out.city) {
    error = "--taxi and --city are scenes of their own: give one";
    return false;
  }
  return true;
}

std::string DefaultSceneText(const SimOptions& options) {
  std::string text = scenario::DefaultScenarioText();
  if (options.vcmp) text += "vcmp\n";
  text += "screen " + std::to_string(options.screenWidth) + "x" + std::to_string(options.screenHeight) + "\n";
  // The front end holds the music volume setter whose code the DJ mute
  // checks: without it every default run would log a refusal that only a
  // changed executable gives in the game.
  if (options.build != Build::En11) text += "frontend\n";
  // The pieces play 1.0 EN's game only.
  if (options.build == Build::En10) {
    text += "display\n";
    // One scene of the three, each with a player of its own: the taxi's
    // street (no camera: the cab's passenger is no player on foot), the
    // city's street in front of the club, or the club with its bikes by the
    // door. The club's and the city's world cannot share the game's
    // streaming calls, so the city plays without the club.
    if (options.taxi) {
      text += "taxi\n";
    } else {
      text += options.city ? "city\n" : "club bikes\n";
      text += options.inCar ? "camera in-car\n" : "camera\n";
    }
    if (options.player) {
      char line[96];
      std::snprintf(line, sizeof line, "at 0 player %.9g %.9g %.9g\n", (*options.player)[0], (*options.player)[1],
                    (*options.player)[2]);
      text += line;
    }
  }
  return text;
}

bool LoadScenario(const SimOptions& options, scenario::Scenario& out, std::string& error) {
  if (options.scenarioPath.empty()) {
    if (!scenario::ParseScenario(DefaultSceneText(options), out, error)) return false;
  } else if (!scenario::ReadScenarioFile(options.scenarioPath, out, error)) {
    return false;
  }
  if (options.buildGiven)
    out.build = options.build == Build::Steam  ? scenario::Build::Steam
                : options.build == Build::En11 ? scenario::Build::En11
                                               : scenario::Build::En10;
  if (options.framesGiven || options.scenarioPath.empty()) out.frames = options.frames;
  if (options.fpsGiven || options.scenarioPath.empty()) out.fps = options.fps;
  return true;
}

bool RunPluginSimulation(const SimOptions& options, const SimImage* image, SimSummary& out, std::string& error) {
  out = SimSummary{};
  scenario::Scenario play;
  if (!LoadScenario(options, play, error)) return false;
  const Build build = play.build == scenario::Build::Steam  ? Build::Steam
                      : play.build == scenario::Build::En11 ? Build::En11
                                                            : Build::En10;
  SyntheticGame game(build);
  // The plug-in object of this run: what the DLL builds at load.
  app::Plugin plugin;
  if (image) {
    if (!PlaceImage(game, *image, error)) return false;
  } else {
    WriteProfileImage(game);
    for (const ImageWrite& w : GameHeaderWrites(build)) game.Write(w.address, w.bytes.data(), w.bytes.size());
  }
  ScenarioHost host(game, options.realtime);
  scenario::World world(play, GoldenFunctionList(build), host);
  host.SetWorld(world);
  world.SetFolder(options.folder);
  const bool vcmp = options.vcmp || play.vcmp;
  if (!options.tracePath.empty() && !world.OpenTrace(options.tracePath, error)) return false;
  if (!RegisterSharedFakes(game, world, GoldenFunctionList(build), error)) return false;
  const uint16_t port = options.port ? options.port : scenario::FreeLoopbackPort();
  world.SetOscPort(port);
  if (play.hasIni && !WriteTextFile(options.folder + "Quorlatine.ini", scenario::WithPort(play.ini, port))) {
    error = "cannot write " + options.folder + "Quorlatine.ini";
    return false;
  }
  for (const scenario::FailedProtection& f : play.failProtect) {
    const uint32_t at = world.AddressOf(f.name);
    if (!at) {
      error = "fail-protect: the golden list names no " + f.name;
      return false;
    }
    game.FailProtection(at + f.offset);
  }
  // A host call takes no stack, so the bytes a game function removes are
  // the DLL host's to play; here the line only has to name a function of
  // the list, as there.
  for (const scenario::CalleePops& c : play.calleePops) {
    bool named = false;
    for (const scenario::GoldenName& g : GoldenFunctionList(build))
      named = named || (g.address == c.address && scenario::IsFunctionName(g.name));
    if (!named) {
      char address[16];
      std::snprintf(address, sizeof address, "0x%X", c.address);
      error = std::string("callee-pops: the golden list names no function at ") + address;
      return false;
    }
  }
  // Without a network the socket library does not start, as on a machine
  // without one; without a sound device every media call finds none.
  if (!play.network) platform::host::FailUdpCall(platform::host::UdpCall::Startup, kNoNetwork);
  if (!play.sound)
    for (auto call :
         {platform::host::MciCall::Open, platform::host::MciCall::DeviceId, platform::host::MciCall::SetTimeFormat,
          platform::host::MciCall::Play, platform::host::MciCall::StatusMode, platform::host::MciCall::StatusPosition,
          platform::host::MciCall::Close})
      platform::host::FailMciCall(call, kNoSoundDevice);
  platform::host::AddModule(kImageBase, kImageEnd - kImageBase, WindowsModulePath(options.folder, "gta-vc.exe"));
  // The clipboard calls that vcmp-game.dll imports reach these fakes.
  std::unique_ptr<FakeClipboard> clipboard;
  if (vcmp) {
    clipboard = std::make_unique<FakeClipboard>();
    size_t mapped = 0;
    // The module sits at VC:MP's preferred base, where the DLL host makes
    // its own: the addresses the plug-in logs are the same on both.
    uintptr_t vcmpBase = AddSyntheticVcmpModule(compat::kVcmpModuleTimeStamp, compat::kVcmpModuleImageSize, &mapped,
                                                kVcmpCameraModuleBytes, camera::kVcmpPreferredBase);
    if (!vcmpBase) {
      error = "cannot make vcmp-game.dll at its preferred base";
      return false;
    }
    platform::host::AddModule(vcmpBase, mapped, WindowsModulePath(options.folder, "vcmp-game.dll"));
    if (build == Build::En10 && !image) RelocateCameraForVcmp(game, vcmpBase);
  }
  platform::host::SetOwnModulePath(options.folder + "Quorlatine.asi");
  platform::host::SetGameExecutablePath(options.folder + "gta-vc.exe");
  platform::host::SetRealSleep(options.realtime);
  // The scenario's files and the game its pieces lay out are there before
  // the DLL is loaded, as in the DLL host.
  if (!world.PrepareBeforeStartUp(error)) return false;
  // What the DLL's own static initialiser does at load, before the start-up,
  // on the load-time record of a new process.
  display::BorderedWindow() = display::BorderedWindowState{};
  app::RunLoadTimeInstalls();

  using Clock = std::chrono::steady_clock;
  const Clock::time_point wallStart = Clock::now();
  const uint64_t tickStartMs = 1000000;
  platform::host::SetTickMs(tickStartMs);

  out.outcome = plugin.Start();
  if (options.clubTestFloor) club::InstallClubFloorGridForHost(ClubTestRoomGrid());
  // The same hand-over the clipboard replacement makes; the session adopts it
  // on its next tick when [Net] Enabled is on.
  if (!options.token.empty()) net::CatchSessionToken(options.token);
  // An image from a file draws its scene only once patched: its slots hold
  // the file's functions, which have no fakes.
  if (!image || out.outcome == app::StartupOutcome::Running) world.BuildScene();
  const double periodUs = 1e6 / play.fps;
  double totalUs = 0;
  std::vector<double> cpuUs;
  cpuUs.reserve(static_cast<size_t>(play.frames));
  // Paced, a frame starts a period after the last one started, or at once
  // when that has passed. A late frame is not caught up by a burst of frames
  // a few milliseconds apart: over so short a tick a world moved by whole
  // periods would show the plug-in its cars moving several times faster than
  // they do.
  const auto period = std::chrono::microseconds(static_cast<int64_t>(periodUs));
  Clock::time_point due = wallStart;
  for (uint64_t i = 0; i < play.frames; ++i) {
    if (options.realtime) {
      std::this_thread::sleep_until(due);
      const Clock::time_point now = Clock::now();
      due = now + period;
      const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - wallStart);
      platform::host::SetTickMs(tickStartMs + static_cast<uint64_t>(elapsed.count()));
    }
    const Clock::time_point begin = Clock::now();
    const double cpuBegin = ThreadCpuUs();
    world.RunFrame(i);
    cpuUs.push_back(ThreadCpuUs() - cpuBegin);
    const double us = std::chrono::duration<double, std::micro>(Clock::now() - begin).count();
    totalUs += us;
    if (us > out.maxUs) out.maxUs = us;
    ++out.frames;
    // The simulator plays the status file writer's thread, outside the
    // frame's time as the DLL's thread is: what the frame handed over is on
    // disk when the frame ends, as the DLL host waits for the DLL's writer at
    // the same point, so both sides leave the same files.
    core::WritePendingStatusFiles();
    if (options.frameDelayMs) std::this_thread::sleep_for(std::chrono::milliseconds(options.frameDelayMs));
    // Looked for through std::filesystem, not platform/: no seam or trace of
    // the plug-in's file calls sees it.
    std::error_code absent;
    if (!options.stopFile.empty() && std::filesystem::exists(options.stopFile, absent)) break;
  }
  world.Note("last frame");
  out.meanUs = out.frames ? totalUs / double(out.frames) : 0;
  if (!cpuUs.empty()) {
    double cpuTotal = 0;
    for (double us : cpuUs) cpuTotal += us;
    out.cpuMeanUs = cpuTotal / double(cpuUs.size());
    std::sort(cpuUs.begin(), cpuUs.end());
    // The frame that 99 % of the frames do not exceed.
    out.cpuP99Us = cpuUs[static_cast<size_t>(std::ceil(0.99 * double(cpuUs.size()))) - 1];
    out.cpuMaxUs = cpuUs.back();
  }
  if (vcmp) RemoveSyntheticVcmpModule();
  platform::host::ClearUdpFailures();
  platform::host::ClearMciFailures();
  return true;
}

std::string FormatSimSummary(const SimSummary& s) {
  char text[192];
  std::snprintf(text, sizeof(text),
                "quorlatine-sim: frames=%" PRIu64
                " mean_us=%.1f max_us=%.1f cpu_mean_us=%.1f cpu_p99_us=%.1f"
                " cpu_max_us=%.1f",
                s.frames, s.meanUs, s.maxUs, s.cpuMeanUs, s.cpuP99Us, s.cpuMaxUs);
  return text;
}

}  // namespace sim
