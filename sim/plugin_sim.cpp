#include "sim/plugin_sim.h"

#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>

#include "app/plugin.h"
#include "compat/vcmp_ped_layout_fix.h"
#include "display/bordered_window.h"
#include "game/addresses.h"
#include "game/call.h"
#include "game/events.h"
#include "game/version.h"
#include "net/token_hook.h"
#include "platform/host/host_diagnostics.h"
#include "platform/host/host_platform.h"
#include "platform/host/host_window.h"
#include "sim/display_game.h"
#include "sim/fake_clipboard.h"
#include "sim/game_stand_ins.h"
#include "sim/profile_image.h"
#include "sim/sim_scene.h"
#include "sim/synthetic_modules.h"

namespace sim {
namespace {

bool ParseCount(const std::string& text, uint64_t limit, uint64_t& out) {
  if (text.empty() || text.size() > 12) return false;
  uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  if (v > limit) return false;
  out = v;
  return true;
}

bool ParseRate(const std::string& text, double& out) {
  if (text.empty() || text.size() > 16) return false;
  char* end = nullptr;
  double v = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size() || !std::isfinite(v) || v <= 0 || v > 1000) return false;
  out = v;
  return true;
}

// Every event site of the running build that calls somewhere without a fake
// gets a do-nothing stand-in of the game function it calls, so that an image
// from a file runs its events like the built-in one.
void StandInForEventTargets(SyntheticGame& game) {
  for (size_t e = 0; e < game::kEventCount; ++e) {
    const auto id = static_cast<game::EventId>(e);
    const game::EventSites sites = game::SitesOfEvent(id, game.version());
    for (size_t i = 0; i < sites.count; ++i) {
      const uintptr_t site = sites.site[i];
      if (*game.At(site) != 0xE8) continue;
      int32_t displacement;
      std::memcpy(&displacement, game.At(site + 1), 4);
      const auto target =
          static_cast<game::GameAddr>(static_cast<uint32_t>(site) + 5u + static_cast<uint32_t>(displacement));
      game::seam::Entry existing;
      if (game::seam::Find(target, existing)) continue;
      if (id == game::EventId::PedRender)
        game.RegisterFunction<void(CPed*)>(target, [](CPed*) {}, "game ped render");
      else if (sites.thiscall)
        game.RegisterFunction<void(void*)>(target, [](void*) {}, "game menu manager");
      else
        game.RegisterFunction<void()>(target, [] {}, "game event target");
    }
  }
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
  StandInForEventTargets(game);
  return true;
}

// "WxH" with both in 1..16384.
bool ParseScreen(const std::string& text, int32_t& width, int32_t& height) {
  const size_t x = text.find('x');
  uint64_t w = 0, h = 0;
  if (x == std::string::npos || !ParseCount(text.substr(0, x), 16384, w) || !ParseCount(text.substr(x + 1), 16384, h) ||
      w == 0 || h == 0)
    return false;
  width = static_cast<int32_t>(w);
  height = static_cast<int32_t>(h);
  return true;
}

}  // namespace

std::string SimUsage() {
  return "usage: quorlatine-sim --folder DIR [--build 1.0|steam|1.1] [--frames N] [--fps F] [--realtime] [--vcmp] "
         "[--image FILE] [--token TEXT] [--screen WxH]";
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
      if (!ParseCount(v, 100000000, out.frames)) {
        error = "--frames takes a count from 0 to 100000000";
        return false;
      }
    } else if (a == "--fps") {
      if (!value(v)) return false;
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

bool RunPluginSimulation(const SimOptions& options, const SimImage* image, SimSummary& out, std::string& error) {
  out = SimSummary{};
  SyntheticGame game(options.build);
  // The plug-in object of this run: what the DLL builds at load.
  app::Plugin plugin;
  if (image) {
    if (!PlaceImage(game, *image, error)) return false;
  } else {
    WriteProfileImage(game);
    // The one executable whose header the plug-in knows by its time stamp.
    if (options.build == Build::En10)
      WriteModuleHeader(game.At(kImageBase), compat::kGameTimeStamp10En, static_cast<uint32_t>(kImageEnd - kImageBase));
  }
  StandInForGameFunctions(game);
  // The screen and the game's view code around the widescreen correction.
  const bool en10 = options.build == Build::En10;
  StockAspectFake stockAspect;
  // The engine offers windowed, 1280x720, 1600x900 and 1920x1080 (and the
  // --screen size when it is none of them); the user's mode is the screen.
  FakeEngine engine;
  int32_t userMode = 0;
  if (en10) {
    SetScreenSize(game, options.screenWidth, options.screenHeight);
    RegisterStockCalculateAspectRatio(game, stockAspect);
    engine.modes = SimVideoModes();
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
  }
  // The game's window: a pop-up over the whole screen of a monitor whose
  // work area leaves room for a task bar; the device comes later.
  constexpr uint32_t kGameWindow = 0x000A0B0C;
  FakeDevice device;
  if (en10) {
    platform::host::ForgetWindows();
    platform::host::HostWindow& w = platform::host::Window(kGameWindow);
    w.style = 0x90000000;  // pop-up, visible
    w.rect = {0, 0, options.screenWidth, options.screenHeight};
    w.monitor = {0, 0, options.screenWidth, options.screenHeight};
    w.work = {0, 0, options.screenWidth, options.screenHeight - 40};
    SetGameWindowHandle(game, kGameWindow);
    MakeFakeDevice(game, device);
  }
  platform::host::AddModule(kImageBase, kImageEnd - kImageBase, options.folder + "gta-vc.exe");
  // The clipboard calls that vcmp-game.dll imports reach these fakes.
  std::unique_ptr<FakeClipboard> clipboard;
  if (options.vcmp) {
    clipboard = std::make_unique<FakeClipboard>();
    size_t mapped = 0;
    uintptr_t vcmp = AddSyntheticVcmpModule(compat::kVcmpModuleTimeStamp, compat::kVcmpModuleImageSize, &mapped);
    platform::host::AddModule(vcmp, mapped, options.folder + "vcmp-game.dll");
  }
  platform::host::SetOwnModulePath(options.folder + "Quorlatine.asi");
  platform::host::SetGameExecutablePath(options.folder + "gta-vc.exe");
  platform::host::SetRealSleep(options.realtime);
  // What the DLL's own static initialiser does at load, before the start-up,
  // on the load-time record of a new process.
  display::BorderedWindow() = display::BorderedWindowState{};
  app::RunLoadTimeInstalls();

  using Clock = std::chrono::steady_clock;
  const Clock::time_point wallStart = Clock::now();
  const uint64_t tickStartMs = 1000000;
  platform::host::SetTickMs(tickStartMs);

  out.outcome = plugin.Start();
  // The same hand-over the clipboard replacement makes; the session adopts it
  // on its next tick when [Net] Enabled is on.
  if (!options.token.empty()) net::CatchSessionToken(options.token);
  // Only a patched game draws through the hooks; elsewhere the slots hold the
  // game's own functions, which the simulator has no stand-ins for.
  std::unique_ptr<SimScene> scene;
  if (out.outcome == app::StartupOutcome::Running) scene = std::make_unique<SimScene>(game);
  // The game starts RenderWare and opens the mode its settings name.
  if (en10 && CallRwEngineSetSubSystem(game, 0) != 0) {
    const int32_t opened = static_cast<int32_t>(game.ReadU32(game::En10(game::Sym::MenuSavedVideoMode)));
    if (opened > 0 && static_cast<size_t>(opened) < engine.modes.size())
      SetScreenSize(game, engine.modes[static_cast<size_t>(opened)].width,
                    engine.modes[static_cast<size_t>(opened)].height);
  }
  const std::vector<void*> noPeds;
  const std::function<void()> drawScene = [&] {
    if (en10) DrawViewPass(game, 70.0f);
    if (scene) scene->Draw();
  };

  const double periodUs = 1e6 / options.fps;
  double totalUs = 0;
  for (uint64_t i = 0; i < options.frames; ++i) {
    if (options.realtime) {
      std::this_thread::sleep_until(wallStart + std::chrono::microseconds(static_cast<int64_t>(periodUs * double(i))));
      const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - wallStart);
      platform::host::SetTickMs(tickStartMs + static_cast<uint64_t>(elapsed.count()));
    }
    const Clock::time_point begin = Clock::now();
    // The device exists from frame 3 on; at frame 10 the game resets it to
    // full screen at the size it opened.
    if (en10 && i + 1 == 3) PublishDevice(game, device);
    if (en10 && i + 1 == 10) {
      const auto* rs = game.At(game::En10(game::Sym::RsGlobal));
      int32_t w, h;
      std::memcpy(&w, rs + 0x0C, 4);
      std::memcpy(&h, rs + 0x10, 4);
      CallGameReset(game, FullScreenParameters(static_cast<uint32_t>(w), static_cast<uint32_t>(h)));
    }
    game.RunFrame(scene ? scene->Peds() : noPeds, drawScene);
    const double us = std::chrono::duration<double, std::micro>(Clock::now() - begin).count();
    totalUs += us;
    if (us > out.maxUs) out.maxUs = us;
    ++out.frames;
    game.CallLog().clear();
    if (!options.realtime) {
      // Whole microseconds per frame, without drift over a long run.
      const auto at = [&](uint64_t n) { return static_cast<uint64_t>(std::llround(periodUs * double(n))); };
      platform::host::AdvanceTickUs(at(i + 1) - at(i));
    }
  }
  out.meanUs = out.frames ? totalUs / double(out.frames) : 0;
  // The player leaves through the menu: the game saves its settings.
  if (en10) {
    CallSaveSettings(game, game.At(game::En10(game::Sym::FrontEndMenuManager)));
    if (!engine.saves.empty()) out.savedVideoMode = engine.saves.back().savedMode;
  }
  if (options.vcmp) RemoveSyntheticVcmpModule();
  return true;
}

std::string FormatSimSummary(const SimSummary& s) {
  char text[128];
  std::snprintf(text, sizeof(text), "quorlatine-sim: frames=%" PRIu64 " mean_us=%.1f max_us=%.1f", s.frames, s.meanUs,
                s.maxUs);
  return text;
}

}  // namespace sim
