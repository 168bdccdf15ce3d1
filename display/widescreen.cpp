/*
 * Applies the aspect correction to the running game. ApplyWidescreenSettings runs once per frame:
 * it reads the [Display] keys a single time, installs when the executable and every code site
 * check out, and on every 120th installed frame re-checks the written sites and logs a summary.
 * The install points the game's HUD and FOV operands at a WidescreenValues record in low memory.
 * It also sends the aspect calls and SetFOV to entries that reach ComputeAspectRatio and
 * SetFovHook, which refill that record whenever the game calls them. All of this shares
 * Display().widescreen, and nothing here clears its unavailable or disengaged flags once set.
 */
#include "display/widescreen.h"

#include <cstdio>
#include <string>

#include "core/config_file.h"
#include "core/log.h"
#include "core/text_format.h"
#include "display/state.h"
#include "display/widescreen_math.h"
#include "display/widescreen_sites.h"
#include "game/addresses.h"
#include "game/binding.h"
#include "game/call.h"
#include "game/hud.h"
#include "game/patch.h"
#include "game/version.h"
#include "platform/ini.h"
#include "platform/loaded_module.h"
#include "profiles/verified_build.h"

namespace display {

namespace {

// Only installed frames are counted, and the counter is tested after its increment, so
// verification and the summary run on frames 120, 240 and so on.
constexpr uint32_t kCheckEveryFrames = 120;
// Both the install and the first sighting of vcmp-game.dll must be this many milliseconds old
// before the one-time "still verified" line is written.
constexpr uint64_t kVcmpSettleMs = 10000;

WidescreenState& W() { return Display().widescreen; }

// The values the operands read; allocated once per plug-in object below 4 GB
// by the install, which refuses without them. Before that the record's own
// copy answers (nothing in the game reads them yet).
WidescreenValues& Values() { return W().values ? *W().values : W().unplaced; }

// Allocates and constructs the record at most once, and later calls return true without
// allocating. On failure values stays null and the caller marks the install unavailable.
bool AllocateValues() {
  WidescreenState& w = W();
  if (!w.values) {
    void* p = game::AllocateLow(sizeof(WidescreenValues), 16);
    if (p) w.values = new (p) WidescreenValues();
  }
  return w.values != nullptr;
}

template <class T>
T ReadSym(game::Sym s) {
  return game::ReadGame<T>(game::Resolve(s));
}

float GameFov() { return ReadSym<float>(game::Sym::DrawFov); }

bool MenuActive() { return ReadSym<uint8_t>(game::Sym::MenuActive) != 0; }
bool GamePrefersWideScreen() { return ReadSym<uint8_t>(game::Sym::MenuPrefsUseWideScreen) != 0; }
bool CutsceneRunning() { return ReadSym<uint8_t>(game::Sym::CutsceneRunning) != 0; }

// TheCamera.m_WideScreenOn, found through the operand of CalculateAspectRatio
// (stock, or moved into vcmp-game.dll); any other operand counts as clear.
bool LetterboxOn() {
  const uint32_t operand = game::ReadGame<uint32_t>(game::RebaseGameAddress(kLetterboxOperand));
  uintptr_t flag = 0;
  // Stock code holds the game's own flag address here. When vcmp-game.dll has moved the flag, the
  // operand equals that module's base plus kVcmpLetterboxOffset and is itself the address to read;
  // any other or unreadable address leaves letterboxing off.
  if (operand == game::En10(game::Sym::CameraWideScreenOn)) {
    flag = game::Resolve(game::Sym::CameraWideScreenOn);
  } else {
    const uintptr_t vcmp = platform::FindLoadedModule(L"vcmp-game.dll");
    if (vcmp != 0 && operand == static_cast<uint32_t>(vcmp + kVcmpLetterboxOffset)) flag = operand;
  }
  if (flag == 0 || !game::IsMemoryRangeReadable(reinterpret_cast<const void*>(flag), 1)) return false;
  return game::ReadGame<uint8_t>(flag) != 0;
}

// Gathers the two switches, the addresses of the two record fields and the two entry addresses, so
// the install and CheckWidescreenSites work from the same values.
WidescreenWrites WrittenTargets() {
  WidescreenValues& v = Values();
  WidescreenWrites w;
  w.hud = W().hudOn;
  w.view = W().viewOn;
  w.hudValue = game::AddrOf(&v.hudScaleX);
  w.fovValue = game::AddrOf(&v.correctedFov);
  w.aspectEntry = ComputeAspectRatioEntryAddress();
  w.setFovEntry = SetFovEntryAddress();
  return w;
}

// settingsRead is set first, so the keys are read only once. Each key defaults to 1;
// WidescreenHud=0 with WidescreenView=0 switches the correction off even when Widescreen=1.
void ReadSettings() {
  WidescreenState& w = W();
  w.settingsRead = true;
  const std::wstring ini = core::ConfigIniPath();
  w.widescreenOn = platform::IniReadInt(ini, "Display", "Widescreen", 1) != 0;
  w.hudOn = platform::IniReadInt(ini, "Display", "WidescreenHud", 1) != 0;
  w.viewOn = platform::IniReadInt(ini, "Display", "WidescreenView", 1) != 0;
  if (!w.hudOn && !w.viewOn) w.widescreenOn = false;
  if (!w.widescreenOn)
    core::WriteLogLine(
        "Widescreen off ([Display] Widescreen=0, or WidescreenHud=0 and WidescreenView=0); nothing patched, stock 4:3 "
        "HUD and FOV");
}

}  // namespace

// The game's own widescreen preference is read on every call, so turning it on in the menu makes
// every hook fall back to stock values without undoing the install.
bool WidescreenActive() {
  const WidescreenState& w = W();
  return w.widescreenOn && w.installed && !w.disengaged && !GamePrefersWideScreen();
}

float GetScreenAspect() {
  const auto* rs = reinterpret_cast<const RsGlobalType*>(game::Resolve(game::Sym::RsGlobal));
  return ScreenAspect(rs->maximumWidth, rs->maximumHeight);
}

void ComputeHudScaleX() { Values().hudScaleX = HudScaleX(WidescreenActive(), MenuActive(), GetScreenAspect()); }

float CorrectFovForAspect(float fov) { return CorrectFov(fov, Values().aspect, WidescreenActive(), CutsceneRunning()); }

// Answers every rewritten aspect call, refreshing the HUD scale first. While inactive it runs the
// stock CalculateAspectRatio and copies its result and the plain FOV into the record, so the FOV
// operands read the uncorrected value. While active, 1920x1080 gives 1.778, letterboxing narrows
// that to 1.667, and the value goes into the game's own aspect variable with the FOV corrected
// against it.
float ComputeAspectRatio() {
  ComputeHudScaleX();
  WidescreenValues& v = Values();
  if (!WidescreenActive()) {
    const float stock =
        game::CallGame<float()>(static_cast<game::GameAddr>(game::Resolve(game::Sym::DrawCalculateAspectRatio)));
    v.aspect = stock;
    v.correctedFov = GameFov();
    return stock;
  }
  float a = GetScreenAspect();
  if (LetterboxOn()) a = LetterboxAspect(a);
  game::WriteGame<float>(game::Resolve(game::Sym::DrawAspectRatio), a);
  v.aspect = a;
  v.correctedFov = CorrectFovForAspect(GameFov());
  return a;
}

// Does SetFOV's stock store, then refreshes the corrected FOV from the aspect the last
// ComputeAspectRatio left in the record. This way the FOV operands follow a new FOV before the
// next aspect call.
void SetFovHook(float fov) {
  game::WriteGame<float>(game::Resolve(game::Sym::DrawFov), fov);
  Values().correctedFov = CorrectFovForAspect(fov);
}

// All checks and the allocation come before any game code is written, and each refusal sets
// unavailable so later frames stop trying.
void InstallWidescreen(uint64_t nowMs) {
  WidescreenState& w = W();
  if (w.installed || w.unavailable) return;
  if (!profiles::Verified().IsRetailExecutable) {
    w.unavailable = true;
    core::WriteLogLine(
        "Widescreen: not installed - 1.0 EN only for now; this executable keeps the stock 4:3 HUD and FOV");
    return;
  }
  const WidescreenTables& tables = BuiltInWidescreenTables();
  std::string message;
  if (!VerifyWidescreenSites(tables, message)) {
    w.unavailable = true;
    core::WriteLogLine("Widescreen: not installed, nothing written: " + message);
    return;
  }
  if (!AllocateValues()) {
    w.unavailable = true;
    core::WriteLogLine("Widescreen: not installed, cannot make the sites writable");
    return;
  }
  // Stock values go into the record before any site points at it, so the game's first reads see
  // stock scaling and FOV.
  WidescreenValues& v = Values();
  v.aspect = kStockAspect;
  v.correctedFov = GameFov();
  v.hudScaleX = kStockHudScaleX;
  const WidescreenWrites targets = WrittenTargets();

  // One plan in the order the sites are made writable: HUD operands, FOV
  // operands, aspect calls, the SetFOV entry. A refused protection puts
  // back what was changed and writes nothing.
  game::PatchPlan plan;
  auto at = [](uint32_t a) { return game::RebaseGameAddress(a); };
  // HUD operands are patched only with WidescreenHud, and the FOV, aspect and SetFOV sites only
  // with WidescreenView, matching the hud and view flags that CheckWidescreenSites tests later.
  if (w.hudOn)
    for (uint32_t site : tables.hudSites) plan.AddEntry(at(site), targets.hudValue);
  if (w.viewOn) {
    for (uint32_t site : tables.fovSites) plan.AddEntry(at(site), targets.fovValue);
    for (uint32_t site : tables.aspectCalls) plan.AddCall(at(site), targets.aspectEntry);
    plan.AddJump(at(game::En10(game::Sym::DrawSetFov)), targets.setFovEntry);
  }
  if (!plan.Apply()) {
    w.unavailable = true;
    core::WriteLogLine("Widescreen: not installed, cannot make the sites writable");
    return;
  }
  w.installed = true;
  w.installTimeMs = nowMs;
  const bool vcmp = platform::FindLoadedModule(L"vcmp-game.dll") != 0;
  std::string line = "Widescreen: installed on 1.0 EN, all sites verified; patched: ";
  line += w.hudOn ? std::to_string(kHudSiteTotal) + " HUD/radar 1/640 operands" : "no HUD operands (WidescreenHud=0)";
  line += ", ";
  line += w.viewOn ? "6 FOV operands (view window + frustum), 5 CalculateAspectRatio calls and CDraw::SetFOV"
                   : "no aspect/FOV sites (WidescreenView=0)";
  line += "; vcmp-game.dll ";
  line += vcmp ? "loaded" : "not loaded";
  core::WriteLogLine(line);
}

void VerifyWidescreenWithVcmp(uint64_t nowMs) {
  WidescreenState& w = W();
  if (!w.installed || w.disengaged) return;
  std::string message;
  if (!CheckWidescreenSites(BuiltInWidescreenTables(), WrittenTargets(), message)) {
    w.disengaged = true;
    // The sites still read the record, so it is reset to the stock HUD scale and the current FOV.
    // WidescreenActive is false from here on, so later hook calls keep it stock.
    Values().hudScaleX = kStockHudScaleX;
    Values().correctedFov = GameFov();
    core::WriteLogLine("Widescreen: disengaged (stock 4:3 scaling and FOV from now on): " + message);
    return;
  }
  if (platform::FindLoadedModule(L"vcmp-game.dll") == 0) return;
  if (w.vcmpFirstSeenMs == 0) w.vcmpFirstSeenMs = nowMs;
  // For example, installed at 5000 ms with the module first seen at 8000 ms, the line can appear
  // on the first check at 18000 ms or later.
  if (w.allVerifiedLogged || nowMs - w.vcmpFirstSeenMs < kVcmpSettleMs || nowMs - w.installTimeMs < kVcmpSettleMs)
    return;
  w.allVerifiedLogged = true;
  const uint32_t n = (w.hudOn ? kHudSiteTotal : 0) + (w.viewOn ? kViewSiteTotal : 0);
  const uint32_t operand = game::ReadGame<uint32_t>(game::RebaseGameAddress(kLetterboxOperand));
  core::WriteLogLine("Widescreen: all " + std::to_string(n) +
                     " patched sites still verified with vcmp-game.dll initialised; TheCamera.m_WideScreenOn operand " +
                     core::FormatHex(operand));
}

// Writes only when width, height or activity changed since the last line. The scale is computed as
// outside the menu: at 16:9 it is 1/640 × 1.333/1.778, printed as 1/853.
void LogWidescreenSummary() {
  WidescreenState& w = W();
  const auto* rs = reinterpret_cast<const RsGlobalType*>(game::Resolve(game::Sym::RsGlobal));
  const int32_t width = rs->maximumWidth;
  const int32_t height = rs->maximumHeight;
  const bool active = WidescreenActive();
  if (width == w.lastLoggedWidth && height == w.lastLoggedHeight && active == w.lastLoggedActive) return;
  w.lastLoggedWidth = width;
  w.lastLoggedHeight = height;
  w.lastLoggedActive = active;
  const float aspect = GetScreenAspect();
  const float fov = GameFov();
  const float corrected = active ? CorrectFovForAspect(fov) : fov;
  const float scale = HudScaleX(active, false, aspect);
  core::LogLine("Widescreen: %dx%d aspect %.3f, %s: HUD x-scale 1/%.0f, FOV %.1f -> %.1f (Hor+)%s", width, height,
                static_cast<double>(aspect), active ? "aspect-correct" : "stock", 1.0 / static_cast<double>(scale),
                static_cast<double>(fov), static_cast<double>(corrected),
                GamePrefersWideScreen() ? "; the game's own Widescreen option is ON, so stock" : "");
}

void ApplyWidescreenSettings(const core::FrameContext& frame) {
  WidescreenState& w = W();
  if (!w.settingsRead) ReadSettings();
  if (w.widescreenOn && !w.installed && !w.unavailable) InstallWidescreen(frame.tickMs);
  // With WidescreenView off no aspect call is rewritten, so ComputeAspectRatio never runs and the
  // HUD scale is kept current here once per frame.
  if (w.installed && w.hudOn && !w.viewOn) ComputeHudScaleX();
  if (!w.installed) return;
  ++w.frameCounter;
  if (w.frameCounter % kCheckEveryFrames == 0) {
    VerifyWidescreenWithVcmp(frame.tickMs);
    LogWidescreenSummary();
  }
}

}  // namespace display
