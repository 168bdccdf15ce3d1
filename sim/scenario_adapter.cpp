/*
 * The simulator's side of the scenario world: it knows the signature the plug-in calls each listed
 * game function with, registers those signatures at the golden addresses so the plug-in's calls
 * reach World::Call, and implements scenario::Host on a SyntheticGame. RegisterSharedFakes checks
 * the whole list first and registers nothing unless every function has both a fake and a
 * signature; then it writes self-jumps at unpinned functions and binds the event targets it
 * decodes from the image's call sites. ScenarioHost hands out scene memory from one fixed mapping
 * kept for the process and passes keys, windows, clock, randomness and sockets to platform::host.
 */
#include "sim/scenario_adapter.h"

#include "sim/scenario_signatures.h"

#include <sys/mman.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <type_traits>

#include "bounce/scenery_ground.h"
#include "game/call.h"
#include "game/entity.h"
#include "game/events.h"
#include "game/hud.h"
#include "game/pad.h"
#include "game/rw_types.h"
#include "platform/diagnostics.h"
#include "platform/host/host_input.h"
#include "platform/host/host_platform.h"
#include "platform/loaded_module.h"
#include "platform/memory.h"
#include "platform/host/host_window.h"
#include "platform/host/random_host.h"
#include "platform/host/system_host.h"
#include "platform/host/udp_host.h"
#include "sim/golden_functions.h"
#include "sim/profile_image.h"

namespace sim {
namespace {

// The signature the plug-in calls each function of the list with.
const SignatureTable& Signatures() {
  // Built once, on first use, and kept for the process; keys are the golden list's names, and each
  // value is a registrar for that name's C++ signature.
  static const SignatureTable table = [] {
    SignatureTable t;
    // Five classes times two methods give ten keys ("CBoat::Render" and the like), all sharing the
    // one void(CVehicle*) signature.
    for (const char* cls : {"CAutomobile", "CBoat", "CHeli", "CPlane", "CBike"})
      for (const char* fn : {"::PreRender", "::Render"}) t[std::string(cls) + fn] = R<void(CVehicle*)>();
    t["CCutsceneObject::~CCutsceneObject"] = R<void*(CCutsceneObject*, uint32_t)>();
    t["CCutsceneObject::DeleteRwObject"] = R<void(CCutsceneObject*)>();
    t["CCutsceneObject::Render"] = R<void(CCutsceneObject*)>();
    t["CEntity::PreRender"] = R<void(CEntity*)>();
    t["RwFrameUpdateObjects"] = R<game::RwFrame*(game::RwFrame*)>();
    t["RwFrameGetLTM"] = R<game::RwMatrix*(game::RwFrame*)>();
    t["GetAnimHierarchyFromSkinClump"] = R<game::SkinHierarchy*(game::RwObjectHeader*)>();
    t["CFont::PrintString"] = R<void(float, float, const char16_t*)>();
    t["FindPlayerPed"] = R<void*()>();
    t["CPad::GetPad"] = R<void*(int32_t)>();
    t["CHud::SetHelpMessage"] = R<void(const char16_t*, bool, bool)>();
    t["CSprite2d::DrawRect"] = R<void(const CRect*, const CRGBA*)>();
    t["CFont::SetScale"] = R<void(float, float)>();
    t["CFont::SetColor"] = R<void(const CRGBA*)>();
    t["CFont::SetDropColor"] = R<void(const CRGBA*)>();
    t["CFont::SetFontStyle"] = R<void(int16_t)>();
    t["CFont::SetDropShadowPosition"] = R<void(int16_t)>();
    t["CFont::SetWrapx"] = R<void(float)>();
    for (const char* plain : {"CFont::DrawFonts", "CFont::SetJustifyOff", "CFont::SetRightJustifyOff",
                              "CFont::SetCentreOff", "CFont::SetBackgroundOff", "CFont::SetPropOn"})
      t[plain] = R<void()>();
    t["ground trace"] = R<bounce::GroundTraceSignature>();
    for (const char* query : {"CCam::Using3rdPersonMouseCam", "CPad::GetTarget", "pad query 0x4AAC30",
                              "pad query 0x4AAC90", "pad query 0x4AAC60"})
      t[query] = R<bool(void*)>();
    t["CPed::CanStrafeOrMouseControl"] = R<bool(CPed*)>();
    for (const char* query : {"CPad::GetWeapon", "CPad::GetPedWalkLeftRight", "CPad::GetPedWalkUpDown"})
      t[query] = R<int16_t(void*)>();
    for (const char* control : {"PlayerControl1stPersonRunAround", "PlayerControlZelda", "PlayerControlFighter"})
      t[control] = R<void(CPed*, void*)>();
    t["CMatrix::SetRotateZOnly"] = R<void(game::RwMatrix*, float)>();
    t["CCam::Process_Cam_On_A_String"] = R<void(void*, const void*, float, float, float)>();
    t["line-of-sight query"] = R<game::LineOfSightSignature>();
    for (const char* query : {"pad exit-button press query", "pad exit-button state query"})
      t[query] = R<uint32_t(CPad*)>();
    t["ped objective setter"] = R<uint32_t(CPed*, uint32_t, void*)>();
    t["CMatrix::UpdateRW"] = R<void(void*)>();
    for (const char* update : {"CEntity::UpdateRwFrame", "entity routine run after its placement changed"})
      t[update] = R<void(CEntity*)>();
    t["ped in-car animation set-up"] = R<void(CPed*, CVehicle*, int32_t)>();
    // The piece kinds add the signatures of their own fakes after the base entries.
    for (void (*add)(SignatureTable&) : PieceSignatureAdders()) add(t);
    return t;
  }();
  return table;
}

// Decodes a direct E8 rel32 call: the target is the site plus 5 (the instruction's length) plus
// the displacement, in wrapping 32-bit arithmetic, so site 0x401000 with displacement 0x100 gives
// 0x401105 and a negative displacement reaches lower addresses. Any other first byte answers 0,
// and the caller skips that site.
uint32_t CallTarget(SyntheticGame& game, uintptr_t site) {
  if (*game.At(site) != 0xE8) return 0;
  int32_t displacement;
  std::memcpy(&displacement, game.At(site + 1), 4);
  return static_cast<uint32_t>(site) + 5u + static_cast<uint32_t>(displacement);
}

// Every value not named above, DrawHud included, maps to DrawHud.
game::EventId EventIdOf(scenario::Event e) {
  switch (e) {
    case scenario::Event::MenuManager: return game::EventId::MenuManager;
    case scenario::Event::GameProcess: return game::EventId::GameProcess;
    case scenario::Event::Drawing: return game::EventId::Drawing;
    case scenario::Event::PedRender: return game::EventId::PedRender;
    default: return game::EventId::DrawHud;
  }
}

}  // namespace

// Null for a name with no signature; RegisterSharedFakes checks this before calling the registrar.
Registrar SignatureOfFake(const std::string& name) {
  auto it = Signatures().find(name);
  return it == Signatures().end() ? nullptr : it->second;
}

// Only the pieces fill this table, keyed by the name of the FakeSpec passed as the call's form;
// null when a name has none.
GameCaller CallerOfGameCall(const std::string& name) {
  static const CallerTable table = [] {
    CallerTable t;
    for (void (*add)(CallerTable&) : PieceCallerAdders()) add(t);
    return t;
  }();
  auto it = table.find(name);
  return it == table.end() ? nullptr : it->second;
}

bool RegisterSharedFakes(SyntheticGame& game, scenario::World& world, const std::vector<scenario::GoldenName>& golden,
                         std::string& error) {
  // Gathers every failing name before reporting, so one error lists them all; the loop after this
  // one also requires signatures for the fakes placed after the DrawHud event target in FakeSpecs,
  // the pieces' fakes.
  std::vector<std::string> missing;
  for (const scenario::GoldenName& g : golden) {
    if (!scenario::IsFunctionName(g.name)) continue;
    if (scenario::FindFake(g.name) < 0 || !SignatureOfFake(g.name)) missing.push_back(g.name);
  }
  // The pieces' fakes that the world places itself need their signatures too.
  // (The event targets are registered below, at the sites of the build.)
  for (size_t i = scenario::FindFake(scenario::EventTargetName(scenario::Event::DrawHud)) + 1;
       i < scenario::FakeSpecs().size(); ++i)
    if (!SignatureOfFake(scenario::FakeSpecs()[i].name))
      missing.push_back(std::string(scenario::FakeSpecs()[i].name) + " (no signature)");
  if (!missing.empty()) {
    error = "no shared fake for the golden function(s):";
    for (const std::string& m : missing) error += " " + m + ";";
    // Drops the trailing ';' of the last name, so two misses read "...: A; B".
    error.pop_back();
    return false;
  }
  // Runs only once the checks above have passed, so a rejected list leaves the image untouched;
  // each function's signature is registered at its golden address with its fake's index and name.
  for (const scenario::GoldenName& g : golden)
    if (scenario::IsFunctionName(g.name))
      SignatureOfFake(g.name)(game, g.address, world, scenario::FindFake(g.name),
                              scenario::FakeSpecs()[scenario::FindFake(g.name)].name);
  // In the DLL host a game function whose first bytes no profile pins
  // starts with the jump into its fake, unless it shares a page with one
  // whose bytes are pinned (that page traps every call instead). The plug-in
  // reads a jump there as the function replaced (the join fade's streaming
  // routines, the city's BlowUpCar), so the simulator's image shows the same
  // jumps, each to itself, as nothing runs them here. A piece that lays out
  // a function's bytes writes over its jump.
  auto pinned = [&](uint32_t address) {
    // A function counts as pinned when any of its first five bytes is nonzero, that is, when
    // something already wrote bytes there.
    const uint8_t* at = game.At(address);
    return !std::all_of(at, at + 5, [](uint8_t b) { return b == 0; });
  };
  // Each pinned function's page, e.g. 0x4AAC35 gives 0x4AA000; unpinned functions on these pages
  // get no jump.
  std::vector<uint32_t> trapPages;
  for (const scenario::GoldenName& g : golden)
    if (scenario::IsFunctionName(g.name) && pinned(g.address)) trapPages.push_back(g.address & ~0xFFFu);
  for (const scenario::GoldenName& g : golden) {
    if (!scenario::IsFunctionName(g.name) || pinned(g.address) ||
        std::find(trapPages.begin(), trapPages.end(), g.address & ~0xFFFu) != trapPages.end())
      continue;
    // E9 with displacement -5 (0xFFFFFFFB): the target is address + 5 - 5, so the jump goes to
    // itself.
    const uint8_t jump[5] = {0xE9, 0xFB, 0xFF, 0xFF, 0xFF};
    game.Write(g.address, jump, sizeof jump);
  }
  // The game functions behind the event sites, wherever the image's sites
  // point now.
  for (scenario::Event e : {scenario::Event::MenuManager, scenario::Event::GameProcess, scenario::Event::Drawing,
                            scenario::Event::PedRender, scenario::Event::DrawHud}) {
    // The sites depend on the game version; each target is decoded from the bytes at the site now,
    // so a site already pointed elsewhere binds that target.
    const game::EventSites sites = game::SitesOfEvent(EventIdOf(e), game.version());
    const int fake = scenario::FindFake(scenario::EventTargetName(e));
    for (size_t i = 0; i < sites.count; ++i) {
      const uint32_t target = CallTarget(game, sites.site[i]);
      if (!target) continue;
      // The ped-render target takes a CPed*, thiscall sites take one pointer in ecx, and the
      // remaining event targets take no arguments.
      if (e == scenario::Event::PedRender)
        Typed<void(CPed*)>::Register(game, target, world, fake, "ped render");
      else if (sites.thiscall)
        Typed<void(void*)>::Register(game, target, world, fake, "menu manager");
      else
        Typed<void()>::Register(game, target, world, fake, scenario::EventTargetName(e));
    }
  }
  return true;
}

// The arena is a function-level static, mapped once per process at kSceneMemoryBase;
// MAP_FIXED_NOREPLACE fails instead of replacing an existing mapping there, and any address other
// than the base aborts the process. SetRegion then records the span as committed read-write memory
// with the platform host.
ScenarioHost::ScenarioHost(SyntheticGame& game, bool pacedClock) : game_(game), paced_(pacedClock) {
  // The scene's memory at the addresses the DLL host uses, mapped once for
  // the process and cleared for each run.
  static void* arena = nullptr;
  if (!arena) {
    arena = mmap(reinterpret_cast<void*>(uintptr_t{scenario::kSceneMemoryBase}), scenario::kSceneMemorySize,
                 PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    if (arena != reinterpret_cast<void*>(uintptr_t{scenario::kSceneMemoryBase})) {
      std::fprintf(stderr, "quorlatine-sim: cannot map the scene's memory at 0x%X\n", scenario::kSceneMemoryBase);
      std::abort();
    }
    platform::host::SetRegion(scenario::kSceneMemoryBase, scenario::kSceneMemorySize, platform::kMemCommit,
                              platform::kPageReadWrite);
  }
  std::memset(arena, 0, used_);
  used_ = 0;
}

// A bump allocator: each size is rounded up to 16, so 20 bytes take 32 and a size of 0 takes none,
// leaving the next allocation at the same address. Going past the 64 MB arena aborts the process.
uint32_t ScenarioHost::Allocate(uint32_t size) {
  const uint32_t at = used_;
  used_ += (size + 15) & ~15u;
  if (used_ > scenario::kSceneMemorySize) {
    std::fprintf(stderr, "quorlatine-sim: the scenario's memory is used up\n");
    std::abort();
  }
  return scenario::kSceneMemoryBase + at;
}

// A range outside the game image whose first and last bytes fall in the same loaded module is
// copied directly; every other write, including one of zero bytes, goes through game_.Write.
void ScenarioHost::WriteImage(uint32_t address, const void* bytes, size_t n) {
  // Outside the image: plain memory of a module the simulator made (VC:MP's).
  uintptr_t first = 0, last = 0;
  if ((address < kImageBase || address >= kImageEnd) && n > 0 && platform::FindModuleOf(address, first, nullptr, 0) &&
      platform::FindModuleOf(address + n - 1, last, nullptr, 0) && first == last) {
    std::memcpy(reinterpret_cast<void*>(uintptr_t{address}), bytes, n);
    return;
  }
  game_.Write(address, bytes, n);
}

void ScenarioHost::FireEvent(scenario::Event e, uint32_t subject) {
  game_.FireEvent(EventIdOf(e), reinterpret_cast<void*>(static_cast<uintptr_t>(subject)));
}

void ScenarioHost::CallSlot(uint32_t object, uint32_t slot, scenario::ObjectKind kind) {
  // Reads the vtable pointer from the object's first word, then the slot's entry at vtable + 4 *
  // slot (slot 2 reads vtable + 8).
  const uint32_t vtable = *reinterpret_cast<const uint32_t*>(static_cast<uintptr_t>(object));
  const auto fn = static_cast<game::GameAddr>(game_.ReadU32(vtable + 4 * slot));
  void* o = reinterpret_cast<void*>(static_cast<uintptr_t>(object));
  // Scenery is called as a CEntity; every other kind is called as a CVehicle.
  if (kind == scenario::ObjectKind::Scenery)
    game::CallGameThis<void(CEntity*)>(fn, static_cast<CEntity*>(o));
  else
    game::CallGameThis<void(CVehicle*)>(fn, static_cast<CVehicle*>(o));
}

// KeyTap taps the key, KeyDown presses it, and any other action releases it.
void ScenarioHost::SetKey(int32_t vk, scenario::InputKind action) {
  if (action == scenario::InputKind::KeyTap)
    platform::host::TapKey(vk);
  else
    platform::host::SetKeyDown(vk, action == scenario::InputKind::KeyDown);
}

void ScenarioHost::SetWindowInFront(bool front) { platform::host::SetOwnWindowInFront(front); }

// With `at` 0 the game supplies a fresh fake address; either way the fake's signature is
// registered at the address, which is returned.
uint32_t ScenarioHost::NewFunction(int fake, uint32_t at) {
  const char* name = scenario::FakeSpecs()[static_cast<size_t>(fake)].name;
  const auto address = at ? at : static_cast<uint32_t>(game_.NewFakeFunctionAddress());
  SignatureOfFake(name)(game_, address, *world_, fake, name);
  return address;
}

// The module name is widened one byte per character, so only ASCII names match; one page at the
// offset is made executable and read-write and is recorded as part of the module at `base`.
uint32_t ScenarioHost::ModuleCode(const std::string& module, uint32_t offset) {
  const std::wstring name(module.begin(), module.end());
  const uintptr_t base = platform::FindLoadedModule(name.c_str());
  if (!base) return 0;
  const uintptr_t code = base + offset;
  platform::host::SetRegion(code, platform::kPageSize, platform::kMemCommit, platform::kPageExecuteReadWrite, base);
  return static_cast<uint32_t>(code);
}

// Answers 0 unless the region holding `data` is read-write and extends at least `size` bytes past
// it; the sums are taken in 64 bits so they cannot wrap.
uint32_t ScenarioHost::ModuleData(const std::string& module, uint32_t offset, uint32_t size) {
  const std::wstring name(module.begin(), module.end());
  const uintptr_t base = platform::FindLoadedModule(name.c_str());
  if (!base) return 0;
  const uintptr_t data = base + offset;
  platform::MemoryRegionInfo region;
  if (!platform::QueryMemory(data, region) || region.protect != platform::kPageReadWrite ||
      uint64_t{region.base} + region.size < uint64_t{data} + size)
    return 0;
  return static_cast<uint32_t>(data);
}

namespace {

// The game's call through the seam: the form's name picks the signature.
uint32_t CallThroughSeam(uint32_t address, const scenario::FakeSpec& form, uint32_t self, const uintptr_t* words) {
  // Aborts when no piece gave a caller for the form's name, because that call cannot be made.
  const GameCaller caller = CallerOfGameCall(form.name);
  if (!caller) {
    std::fprintf(stderr, "simulator: no signature for %s\n", form.name);
    std::abort();
  }
  return caller(address, self, words);
}

}  // namespace

uint32_t ScenarioHost::CallGameCode(uint32_t address, const scenario::FakeSpec& form, uint32_t self,
                                    const uint32_t* args, const GameRegisters* registers) {
  // Room for 16 stack words plus ebx and ebp, which go straight after the last argument: for args
  // "oi" they land in words[2] and words[3]. Arguments beyond 16 are dropped.
  uintptr_t words[18] = {};
  size_t n = 0;
  for (; n < std::strlen(form.args) && n < 16; ++n) words[n] = args[n];
  if (registers) {
    words[n] = registers->ebx;
    words[n + 1] = registers->ebp;
  }
  return CallThroughSeam(address, form, self, words);
}

// Like CallGameCode, except the words keep the host's full pointer width and no registers are
// passed.
uint32_t ScenarioHost::CallGameCodeWide(uint32_t address, const scenario::FakeSpec& form, uint32_t self,
                                        const uintptr_t* args) {
  uintptr_t words[18] = {};
  for (size_t n = 0; n < std::strlen(form.args) && n < 16; ++n) words[n] = args[n];
  return CallThroughSeam(address, form, self, words);
}

void ScenarioHost::MakeWindow(uint32_t handle, const WindowShape& shape) {
  // The window for the handle is reset to a default HostWindow before the shape's fields are
  // copied in, so no earlier state survives.
  platform::host::HostWindow& w = platform::host::Window(handle);
  w = platform::host::HostWindow{};
  w.style = shape.style;
  w.exStyle = shape.exStyle;
  w.rect = {shape.rect[0], shape.rect[1], shape.rect[2], shape.rect[3]};
  w.monitor = {shape.monitor[0], shape.monitor[1], shape.monitor[2], shape.monitor[3]};
  w.work = {shape.work[0], shape.work[1], shape.work[2], shape.work[3]};
}

// The shape is filled in even for an unknown window; only the return value tells whether it
// exists.
bool ScenarioHost::WindowOf(uint32_t handle, WindowShape& out) {
  const platform::host::HostWindow& w = platform::host::Window(handle);
  out.style = w.style;
  out.exStyle = w.exStyle;
  const platform::WindowRect* rects[3] = {&w.rect, &w.monitor, &w.work};
  int32_t* outs[3] = {out.rect, out.monitor, out.work};
  for (int i = 0; i < 3; ++i) {
    outs[i][0] = rects[i]->left;
    outs[i][1] = rects[i]->top;
    outs[i][2] = rects[i]->right;
    outs[i][3] = rects[i]->bottom;
  }
  return w.exists;
}

// With a paced clock, frames follow real time, so the simulated tick is not advanced.
void ScenarioHost::AdvanceClockUs(uint64_t us) {
  if (!paced_) platform::host::AdvanceTickUs(us);
}

// The first frame, when lastFrame_ is still default, and any interval that is not positive return
// the period; otherwise the real interval is used, so 0.021 s passed returns 0.021 whatever the
// period.
float ScenarioHost::FrameSeconds(float period) {
  if (!paced_) return period;
  const auto now = std::chrono::steady_clock::now();
  const auto last = lastFrame_;
  lastFrame_ = now;
  const double passed = std::chrono::duration<double>(now - last).count();
  return last == std::chrono::steady_clock::time_point{} || passed <= 0 ? period : static_cast<float>(passed);
}

// Turns counted and failing random draws off, so the next run starts with the system generator
// working normally.
ScenarioHost::~ScenarioHost() {
  platform::host::CountSystemRandom(false);
  platform::host::FailSystemRandom(false);
}

uint32_t ScenarioHost::NewGlobalMemory(const void* bytes, uint32_t n) {
  return static_cast<uint32_t>(platform::host::NewGlobalMemory(bytes, n));
}

bool ScenarioHost::GlobalMemoryLive(uint32_t handle) { return platform::host::IsGlobalMemoryLive(handle); }

// Bytes then count up from `first` until the host is destroyed.
void ScenarioHost::CountRandomBytesFrom(uint8_t first) { platform::host::CountSystemRandom(true, first); }

void ScenarioHost::FailRandomDraws(bool on) { platform::host::FailSystemRandom(on); }

uint64_t ScenarioHost::DatagramsSentTo(uint16_t port) { return platform::host::DatagramsSentTo(port); }

bool ScenarioHost::AwaitDatagramFrom(uint16_t port, int maxMs) {
  return platform::host::AwaitDatagramFrom(port, maxMs);
}

}  // namespace sim
