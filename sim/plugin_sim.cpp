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
#include "game/call.h"
#include "game/events.h"
#include "game/version.h"
#include "net/token_hook.h"
#include "platform/host/host_diagnostics.h"
#include "platform/host/host_platform.h"
#include "sim/fake_clipboard.h"
#include "sim/game_stand_ins.h"
#include "sim/profile_image.h"
#include "sim/sim_scene.h"
#include "sim/synthetic_modules.h"
#include "sim/taxi_street.h"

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

}  // namespace

std::string SimUsage() {
  return "usage: quorlatine-sim --folder DIR [--build 1.0|steam|1.1] [--frames N] [--fps F] [--realtime] [--vcmp] "
         "[--image FILE] [--token TEXT] [--taxi]";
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
    } else if (a == "--taxi") {
      out.taxi = true;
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
  // The street's fakes take the place of the stand-ins it shares with them
  // (the player, pad 0).
  std::unique_ptr<TaxiStreet> street;
  if (options.taxi) {
    street = std::make_unique<TaxiStreet>(game);
    street->AddTraffic();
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
  platform::host::SetRealSleep(options.realtime);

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
  const std::vector<void*> noPeds;
  const std::function<void()> drawScene = [&] {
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
