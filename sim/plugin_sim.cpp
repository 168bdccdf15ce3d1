#include "sim/plugin_sim.h"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>

#include "app/plugin.h"
#include "camera/free_camera_tables.h"
#include "core/status_files.h"
#include "club/club_local_transform.h"
#include "club/club_walk.h"
#include "compat/vcmp_ped_layout_fix.h"
#include "display/bordered_window.h"
#include "game/addresses.h"
#include "game/call.h"
#include "game/events.h"
#include "game/version.h"
#include "net/token_hook.h"
#include "platform/clock.h"
#include "platform/host/host_diagnostics.h"
#include "platform/host/host_mci.h"
#include "platform/host/host_platform.h"
#include "platform/host/host_window.h"
#include "platform/host/udp_host.h"
#include "sim/camera_game.h"
#include "sim/bike_park.h"
#include "sim/city_control_game.h"
#include "sim/city_game.h"
#include "sim/city_scene.h"
#include "sim/city_supervision_game.h"
#include "sim/city_update_game.h"
#include "sim/city_world_game.h"
#include "sim/city_yield_game.h"
#include "sim/club_game.h"
#include "sim/club_stage.h"
#include "sim/club_test_room.h"
#include "sim/display_game.h"
#include "sim/fake_clipboard.h"
#include "sim/golden_functions.h"
#include "sim/profile_image.h"
#include "sim/road_net.h"
#include "sim/scenario/scenario.h"
#include "sim/scenario/world.h"
#include "sim/scenario_adapter.h"
#include "sim/synthetic_modules.h"
#include "sim/taxi_roads.h"
#include "sim/taxi_street.h"

namespace sim {
namespace {

constexpr float kSimCameraTurnRadiansPerSecond = 0.7853982f;  // 45 degrees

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

// The club's world on 1.0 EN: the ped pool, the player and the game data
// the crowd reads. The player stands on the dance floor unless told
// otherwise.
constexpr int32_t kClubPedSlots = 100;
std::unique_ptr<ClubGame> MakeClubGame(SyntheticGame& game, const SimOptions& options) {
  if (options.build != Build::En10) return nullptr;
  auto club = std::make_unique<ClubGame>(game, kClubPedSlots);
  club->UseClubInterior();
  const club::Vec2 floor = club::ClubLocalToWorld(13.5f, 0.0f);
  const std::array<float, 3> scene =
      options.city ? std::array<float, 3>{kCityStreetPoint.x, kCityStreetPoint.y, kCityStreetPoint.z}
                   : std::array<float, 3>{floor.x, floor.y, 9.94f};
  const std::array<float, 3> at = options.player.value_or(scene);
  club->AddPlayer({at[0], at[1], at[2]});
  // The dances the crowd blends are "strip_" animations of 4 s, which the
  // dance sync steers.
  club->blendLength = 4.0f;
  return club;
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
  return "usage: quorlatine-sim --folder DIR [--build 1.0|steam|1.1] [--frames N] [--fps F] [--realtime] [--vcmp] "
         "[--in-car] [--image FILE] [--token TEXT] [--scenario FILE] [--trace FILE] [--port N] "
         "[--player X,Y,Z] [--club-floor test] [--screen WxH] [--taxi] [--city]";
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
    } else if (a == "--scenario" || a == "--trace") {
      if (!value(v)) return false;
      if (v.empty()) {
        error = a + " needs a file";
        return false;
      }
      (a == "--scenario" ? out.scenarioPath : out.tracePath) = v;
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
  return true;
}

bool LoadScenario(const SimOptions& options, scenario::Scenario& out, std::string& error) {
  if (options.scenarioPath.empty()) {
    if (!scenario::ParseScenario(scenario::DefaultScenarioText(), out, error)) return false;
  } else if (!scenario::ReadScenarioFile(options.scenarioPath, out, error)) {
    return false;
  }
  if (options.buildGiven || options.scenarioPath.empty())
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
  // Without a network the socket library does not start, as on a machine
  // without one; without a sound device every media call finds none.
  if (!play.network) platform::host::FailUdpCall(platform::host::UdpCall::Startup, kNoNetwork);
  if (!play.sound)
    for (auto call :
         {platform::host::MciCall::Open, platform::host::MciCall::DeviceId, platform::host::MciCall::SetTimeFormat,
          platform::host::MciCall::Play, platform::host::MciCall::StatusMode, platform::host::MciCall::StatusPosition,
          platform::host::MciCall::Close})
      platform::host::FailMciCall(call, kNoSoundDevice);
  // The club's world on the default scene only: its player and pad 0 take
  // over from the scene's, which a scenario's trace compares.
  std::unique_ptr<ClubGame> club;
  if (options.scenarioPath.empty()) club = MakeClubGame(game, options);
  // The display scene, on 1.0 EN's default scene only (a scenario's game is
  // the one the DLL host plays): the screen and the game's view code around
  // the widescreen correction, the engine's video modes, the game window and
  // the device that comes later.
  const bool display = build == Build::En10 && options.scenarioPath.empty();
  StockAspectFake stockAspect;
  // The engine offers windowed, 1280x720, 1600x900 and 1920x1080 (and the
  // --screen size when it is none of them); the user's mode is the screen.
  FakeEngine engine;
  FakeDevice device;
  if (display) {
    SetScreenSize(game, options.screenWidth, options.screenHeight);
    RegisterStockCalculateAspectRatio(game, stockAspect);
    engine.modes = SimVideoModes();
    int32_t userMode = 0;
    for (size_t i = 1; i < engine.modes.size(); ++i)
      if (engine.modes[i].width == options.screenWidth && engine.modes[i].height == options.screenHeight)
        userMode = static_cast<int32_t>(i);
    if (userMode == 0) {
      engine.modes.push_back({options.screenWidth, options.screenHeight, 32, 1});
      userMode = static_cast<int32_t>(engine.modes.size() - 1);
    }
    engine.instance = static_cast<uint32_t>(game.NewFakeFunctionAddress());
    RegisterFakeEngine(game, engine);
    game.WriteU32(game::En10(game::Sym::MenuVideoMode), static_cast<uint32_t>(userMode));
    game.WriteU32(game::En10(game::Sym::MenuSavedVideoMode), static_cast<uint32_t>(userMode));
    // The game's window: a pop-up over the whole screen of a monitor whose
    // work area leaves room for a task bar.
    constexpr uint32_t kGameWindow = 0x000A0B0C;
    platform::host::ForgetWindows();
    platform::host::HostWindow& w = platform::host::Window(kGameWindow);
    w.style = 0x90000000;  // pop-up, visible
    w.rect = {0, 0, options.screenWidth, options.screenHeight};
    w.monitor = {0, 0, options.screenWidth, options.screenHeight};
    w.work = {0, 0, options.screenWidth, options.screenHeight - 40};
    SetGameWindowHandle(game, kGameWindow);
    MakeFakeDevice(game, device);
  }
  // Its stage: the booth and the speaker stacks in the object pool.
  std::unique_ptr<ClubStage> stage;
  if (club) {
    stage = std::make_unique<ClubStage>(game);
    stage->BuildStage();
  }
  // The street's fakes take the place of the club world's it shares with
  // them (the ped pool, the player, pad 0).
  std::unique_ptr<TaxiStreet> street;
  if (options.taxi && options.scenarioPath.empty()) {
    street = std::make_unique<TaxiStreet>(game);
    street->SetTimeStep(static_cast<float>(50.0 / play.fps));
    const TaxiStreet::BridgeStreet bridge = street->AddBridgeStreet();
    // The radar shows the cab and the ped crossing the street.
    street->SetBlip(0, 1, street->HandleOf(street->cab()), 0, {0, 0});
    street->SetBlip(1, 2, street->HandleOf(bridge.crossingPed), 0, {30, -6});
  }
  // The streets round the cab in the game's path tables, for the taxi's road
  // graph export; the city's road net takes the same tables when it runs.
  std::unique_ptr<TaxiRoads> taxiRoads;
  if (street && !options.city) {
    taxiRoads = std::make_unique<TaxiRoads>(game);
    taxiRoads->AddGrid(8, 8, {-300.0f, -300.0f, 0.0f}, 100.0f);
    taxiRoads->Write();
  }
  std::unique_ptr<CityGame> city;
  std::unique_ptr<CityUpdateGame> cityUpdate;
  std::unique_ptr<roadnet::RoadNet> roadNet;
  std::unique_ptr<CityWorldGame> cityWorld;
  std::unique_ptr<CitySupervisionGame> supervision;
  std::unique_ptr<CityYieldGame> cabDriver;
  std::unique_ptr<CityScene> cityScene;
  if (club && options.city) {
    // Room for the twelve city cars beside the few that drive round.
    city = std::make_unique<CityGame>(*club, 40);
    city->WriteZoneInfoCode();
    city->WriteRailCode();
    city->SetRoadDensityMultiplier(1.2f);
    city->zones = {{-4000.0f, -4000.0f, 570.0f, 4000.0f, 10, 6}, {570.0f, -4000.0f, 4000.0f, 4000.0f, 4, 2}};
    // The streets around the player: he stands on a junction of the grid's
    // southern street.
    roadNet = std::make_unique<roadnet::RoadNet>(
        *city, game, 4, 3,
        game::RwV3d{kCityStreetPoint.x - 2 * roadnet::RoadNet::kSpacing, kCityStreetPoint.y, kCityStreetPoint.z});
    cityUpdate = std::make_unique<CityUpdateGame>(game);
    // The world's solid parts: building blocks between the streets, which
    // the ground, line and sphere tests and the line of sight all meet, and
    // pavement nodes for the walkers.
    cityWorld = std::make_unique<CityWorldGame>(*club, *city, roadNet.get());
    cityWorld->AddBlocksBetweenStreets(4, 3);
    cityWorld->AddPavementNodes(4, 3);
    // A car parked in the eastbound lane 40 m ahead of the player for the
    // city cars to queue at.
    supervision = std::make_unique<CitySupervisionGame>(*club, *city);
    for (const CityWorldGame::Box& b : cityWorld->buildings)
      supervision->blocks.push_back({b.minX, b.minY, b.maxX, b.maxY, b.minZ, b.maxZ, cityWorld->building()});
    CVehicle* parked =
        supervision->ParkCar(130, {kCityStreetPoint.x + 40.0f, kCityStreetPoint.y - 2.5f, kCityStreetPoint.z}, 1.0f, 0.0f);
    // The city's cars stand on their wheels, and one waiting behind the
    // parked car gets rammed.
    cityScene = std::make_unique<CityScene>(*city, *cityUpdate, *cityWorld, parked);
    // A private cab driving east in the same lane behind the city traffic,
    // up to the parked car and round again.
    cabDriver = std::make_unique<CityYieldGame>(
        *city, game::RwV3d{kCityStreetPoint.x - 150.0f, kCityStreetPoint.y - 2.5f, kCityStreetPoint.z},
        game::RwV3d{kCityStreetPoint.x - 25.0f, kCityStreetPoint.y - 2.5f, kCityStreetPoint.z}, 12.0f);
  }
  // The club's own scene parks bikes around the door (the city and taxi
  // scenes bring vehicle pools of their own); the bike stand acts on them
  // while the malibu key layout is in use.
  std::unique_ptr<BikePark> bikes;
  if (club && !street && !city) {
    bikes = std::make_unique<BikePark>(game);
    ParkClubBikes(*bikes);
  }
  platform::host::AddModule(kImageBase, kImageEnd - kImageBase, WindowsModulePath(options.folder, "gta-vc.exe"));
  // The clipboard calls that vcmp-game.dll imports reach these fakes.
  std::unique_ptr<FakeClipboard> clipboard;
  if (vcmp) {
    clipboard = std::make_unique<FakeClipboard>();
    size_t mapped = 0;
    // A scenario's module sits at VC:MP's preferred base, where the DLL host
    // makes its own: the addresses the plug-in logs are the same on both.
    const uint32_t fixedBase = options.scenarioPath.empty() ? 0 : camera::kVcmpPreferredBase;
    uintptr_t vcmpBase = AddSyntheticVcmpModule(compat::kVcmpModuleTimeStamp, compat::kVcmpModuleImageSize, &mapped,
                                            kVcmpCameraModuleBytes, fixedBase);
    if (!vcmpBase) {
      error = "cannot make vcmp-game.dll at its preferred base";
      return false;
    }
    platform::host::AddModule(vcmpBase, mapped, WindowsModulePath(options.folder, "vcmp-game.dll"));
    if (build == Build::En10 && !image) RelocateCameraForVcmp(game, vcmpBase);
  }
  // The cars' control step through the automobile vtable; under VC:MP its
  // handler owns the slot and a few cars and the player's drive the streets.
  std::unique_ptr<CityControlGame> control;
  if (city) control = std::make_unique<CityControlGame>(game, *city, roadNet.get());
  if (control && vcmp) control->AddVcmpStreet(club->player());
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
  // The game starts RenderWare and opens the mode its settings name.
  if (display && CallRwEngineSetSubSystem(game, 0) != 0) {
    const int32_t opened = static_cast<int32_t>(game.ReadU32(game::En10(game::Sym::MenuSavedVideoMode)));
    if (opened > 0 && static_cast<size_t>(opened) < engine.modes.size())
      SetScreenSize(game, engine.modes[static_cast<size_t>(opened)].width,
                    engine.modes[static_cast<size_t>(opened)].height);
  }
  // On 1.0 EN the club's player stands on the dance floor while the mouse
  // turns the camera; the game's player control and follow camera run
  // through the free camera's sites every frame. With --in-car he drives a
  // car instead, under the string camera.
  std::unique_ptr<FreeCameraScene> cameraScene;
  std::unique_ptr<InCarScene> carScene;
  if (club && !street && !image && out.outcome == app::StartupOutcome::Running) {
    if (options.inCar)
      carScene = std::make_unique<InCarScene>(game, club->player());
    else
      cameraScene =
          std::make_unique<FreeCameraScene>(game, club->player(), &club->pad(), kSimCameraTurnRadiansPerSecond);
  }

  const double periodUs = 1e6 / play.fps;
  double totalUs = 0;
  std::vector<double> cpuUs;
  cpuUs.reserve(static_cast<size_t>(play.frames));
  uint64_t streetTick = platform::TickCount64();
  for (uint64_t i = 0; i < play.frames; ++i) {
    if (options.realtime) {
      std::this_thread::sleep_until(wallStart + std::chrono::microseconds(static_cast<int64_t>(periodUs * double(i))));
      const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - wallStart);
      platform::host::SetTickMs(tickStartMs + static_cast<uint64_t>(elapsed.count()));
    }
    // The street's physics catches up with the clock before the frame, by
    // the time that really passed (frames run late and then catch up in
    // real time).
    if (street) {
      const uint64_t now = platform::TickCount64();
      if (now > streetTick) street->Step(static_cast<float>(now - streetTick) / 1000.0f);
      streetTick = now;
    }
    const Clock::time_point begin = Clock::now();
    const double cpuBegin = ThreadCpuUs();
    if (display) {
      // The device exists from frame 3 on; at frame 10 the game resets it to
      // full screen at the size it opened. Each frame draws the view first.
      if (i + 1 == 3) PublishDevice(game, device);
      if (i + 1 == 10) {
        const auto* rs = game.At(game::En10(game::Sym::RsGlobal));
        int32_t w, h;
        std::memcpy(&w, rs + 0x0C, 4);
        std::memcpy(&h, rs + 0x10, 4);
        CallGameReset(game, FullScreenParameters(static_cast<uint32_t>(w), static_cast<uint32_t>(h)));
      }
      DrawViewPass(game, 70.0f);
    }
    if (cameraScene) cameraScene->Step(1.0 / play.fps);
    if (carScene) carScene->Step(1.0 / play.fps);
    if (control) control->Frame(static_cast<float>(periodUs / 1e6));
    if (cityScene) cityScene->Frame(static_cast<float>(periodUs / 1e6));
    world.RunFrame(i);
    // The street's cab is drawn after the scene: its pre-render turns the
    // wheels and seats the driver.
    if (street) street->PreRenderCab();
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
    if (club) {
      club->Step(static_cast<float>(periodUs / 1e6));
      if (city) city->Step(static_cast<float>(periodUs / 1e6));
      if (city) city->drivers.ClearCalls();
      if (cabDriver) cabDriver->Step(static_cast<float>(periodUs / 1e6));
      club->ClearRecords();
    }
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
  // The player leaves through the menu: the game saves its settings.
  if (display) {
    CallSaveSettings(game, game.At(game::En10(game::Sym::FrontEndMenuManager)));
    if (!engine.saves.empty()) out.savedVideoMode = engine.saves.back().savedMode;
  }
  if (vcmp) RemoveSyntheticVcmpModule();
  platform::host::ClearUdpFailures();
  platform::host::ClearMciFailures();
  return true;
}

std::string FormatSimSummary(const SimSummary& s) {
  char text[192];
  std::snprintf(text, sizeof(text),
                "quorlatine-sim: frames=%" PRIu64 " mean_us=%.1f max_us=%.1f cpu_mean_us=%.1f cpu_p99_us=%.1f"
                " cpu_max_us=%.1f",
                s.frames, s.meanUs, s.maxUs, s.cpuMeanUs, s.cpuP99Us, s.cpuMaxUs);
  return text;
}

}  // namespace sim
