// dllhost --scenario=FILE --out=DIR [--port=N]: the shipped DLL plays a
// scenario on the 32-bit synthetic game with the same shared scene, fakes
// and frame order as the simulator, writing its files and the trace into DIR.
// A differential run compares them with the simulator's.
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "address_space.h"
#include "exceptions.h"
#include "game_image.h"
#include "handles.h"
#include "harness.h"
#include "host_clock.h"
#include "keys.h"
#include "loader.h"
#include "media_processes.h"
#include "modules.h"
#include "scenario_runner.h"
#include "user32_window.h"
#include "vcmp_module.h"
#include "win32.h"
#include "sim/scenario/scenario.h"
#include "sim/scenario/world.h"

namespace dllhost {
namespace {

// The scene's memory: zeroed, kept for the run, at the addresses the
// simulator uses too.
uint8_t* g_arena = nullptr;
uint32_t g_used = 0;

class DllHostSide : public scenario::Host {
 public:
  explicit DllHostSide(GameImage& game) : game_(game) {}
  uint32_t Allocate(uint32_t size) override {
    const uint32_t at = g_used;
    g_used += (size + 15) & ~15u;
    if (g_used > scenario::kSceneMemorySize) {
      std::fprintf(stderr, "dllhost: the scenario's memory is used up\n");
      std::abort();
    }
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(g_arena + at));
  }
  void WriteImage(uint32_t address, const void* bytes, size_t n) override {
    // Outside the image: plain memory of a module the host made (VC:MP's),
    // never a system stand-in or a DLL it loaded.
    ModuleRecord m;
    if ((address < kImageBase || address >= kImageEnd) && n > 0 && FindModuleByAddress(address, m) && !m.system &&
        !m.image && address - m.base + n <= m.size) {
      std::memcpy(reinterpret_cast<void*>(uintptr_t{address}), bytes, n);
      return;
    }
    game_.WriteOverFunctions(address, bytes, n);
  }
  void FireEvent(scenario::Event e, uint32_t subject) override { game_.FireEvent(IdOf(e), subject); }
  void CallSlot(uint32_t object, uint32_t slot, scenario::ObjectKind) override { game_.CallVirtual(object, slot); }
  void SetKey(int32_t vk, scenario::InputKind action) override {
    if (action == scenario::InputKind::KeyTap)
      TapKey(vk);
    else if (action == scenario::InputKind::KeyDown)
      PressKey(vk);
    else
      ReleaseKey(vk);
  }
  void SetWindowInFront(bool front) override { SetGameWindowInFront(front); }
  void AdvanceClockUs(uint64_t us) override { AdvanceTickUs(us); }
  uint32_t NewFunction(int fake, uint32_t at) override {
    const scenario::FakeSpec& spec = scenario::FakeSpecs()[static_cast<size_t>(fake)];
    const uint32_t code = game_.NewAnsweredFunction(spec.name, CallOf(fake), FormOf(spec));
    if (!at) return code;
    // Code of a module the host mapped: a jump into the fake.
    uint8_t jump[5] = {0xE9};
    const uint32_t displacement = code - at - 5;
    std::memcpy(jump + 1, &displacement, 4);
    if (at >= kImageBase && at < kImageEnd)
      game_.Write(at, jump, sizeof jump);
    else
      std::memcpy(reinterpret_cast<void*>(static_cast<uintptr_t>(at)), jump, sizeof jump);
    return at;
  }

  uint32_t ModuleCode(const std::string& module, uint32_t offset) override {
    ModuleRecord m;
    if (!FindModuleByName(module, m) || offset + kPage > m.size) return 0;
    // A code page of the module's one allocation, which NewFunction writes
    // its jump into.
    const uint32_t code = m.base + offset;
    DeclareRegion(code, kPage, win::kMemCommit, win::kPageExecuteReadWrite, m.base, win::kPageReadWrite,
                  win::kMemPrivate);
    return code;
  }

  uint32_t ModuleData(const std::string& module, uint32_t offset, uint32_t size) override {
    ModuleRecord m;
    if (!FindModuleByName(module, m) || offset > m.size || size > m.size - offset) return 0;
    return m.base + offset;
  }

  // The game's own call, made by game code in the game's form and checked.
  uint32_t CallGameCode(uint32_t address, const scenario::FakeSpec& form, uint32_t self, const uint32_t* args,
                        const GameRegisters* registers) override {
    const std::vector<uint32_t> words(args, args + std::strlen(form.args));
    const uint32_t ebxEbp[2] = {registers ? registers->ebx : 0, registers ? registers->ebp : 0};
    return game_.CallAsGame(address, form.name, form.thiscall ? self : 0, words, form.CalleePops(),
                            form.result == 'f', registers ? ebxEbp : nullptr);
  }
  void MakeWindow(uint32_t handle, const WindowShape& shape) override {
    FakeWindow& w = dllhost::MakeWindow(handle);
    w.style = shape.style;
    w.exStyle = shape.exStyle;
    w.rect = {shape.rect[0], shape.rect[1], shape.rect[2], shape.rect[3]};
    SetMonitor({shape.monitor[0], shape.monitor[1], shape.monitor[2], shape.monitor[3]},
               {shape.work[0], shape.work[1], shape.work[2], shape.work[3]});
  }
  bool WindowOf(uint32_t handle, WindowShape& out) override {
    const FakeWindow* w = FindWindowOf(handle);
    if (!w) return false;
    out.style = w->style;
    out.exStyle = w->exStyle;
    const FakeRect rects[3] = {w->rect, MonitorRect(), WorkRect()};
    int32_t* outs[3] = {out.rect, out.monitor, out.work};
    for (int i = 0; i < 3; ++i) {
      outs[i][0] = rects[i].left;
      outs[i][1] = rects[i].top;
      outs[i][2] = rects[i].right;
      outs[i][3] = rects[i].bottom;
    }
    return true;
  }

  uint32_t NewGlobalMemory(const void* bytes, uint32_t n) override { return NewGlobalBlock(bytes, n); }
  bool GlobalMemoryLive(uint32_t handle) override { return IsGlobalBlockLive(handle); }
  void CountRandomBytesFrom(uint8_t first) override { dllhost::CountRandomBytesFrom(first); }
  void FailRandomDraws(bool on) override { dllhost::FailRandomDraws(on); }
  uint64_t DatagramsSentTo(uint16_t port) override { return dllhost::DatagramsSentTo(port); }
  bool AwaitDatagramFrom(uint16_t port, int maxMs) override { return dllhost::AwaitDatagramFrom(port, maxMs); }

  void SetWorld(scenario::World& world) { world_ = &world; }
  std::function<uint32_t(uint32_t, const uint32_t*)> CallOf(int fake) {
    scenario::World* world = world_;
    return [world, fake](uint32_t self, const uint32_t* args) {
      return world->Call(fake, self, reinterpret_cast<const uintptr_t*>(args));
    };
  }
  static FakeForm FormOf(const scenario::FakeSpec& spec) {
    FakeForm form;
    form.thiscall = spec.thiscall;
    form.pops = spec.CalleePops();
    form.floatResult = spec.result == 'f';
    return form;
  }

  static EventId IdOf(scenario::Event e) {
    switch (e) {
      case scenario::Event::MenuManager: return EventId::MenuManager;
      case scenario::Event::GameProcess: return EventId::GameProcess;
      case scenario::Event::Drawing: return EventId::Drawing;
      case scenario::Event::PedRender: return EventId::PedRender;
      default: return EventId::DrawHud;
    }
  }

 private:
  GameImage& game_;
  scenario::World* world_ = nullptr;
};

std::string Hex(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", v);
  return text;
}

int Refuse(const std::string& why) {
  std::fprintf(stderr, "dllhost: %s\n", why.c_str());
  return 2;
}

}  // namespace

int RunScenario(const std::string& scenarioPath, const std::string& outDir, uint16_t port) {
  scenario::Scenario play;
  std::string error;
  if (!scenario::ReadScenarioFile(scenarioPath, play, error)) return Refuse(error);
  mkdir(outDir.c_str(), 0755);
  char resolved[4096], dll[4096];
  // Named before the folder changes, so that a relative path still finds it.
  if (!realpath(AsiPath().c_str(), dll)) return Refuse("cannot read " + AsiPath());
  if (!realpath(outDir.c_str(), resolved) || chdir(resolved) != 0) return Refuse("cannot enter " + outDir);
  setenv("QL_DLLHOST_FOLDER", resolved, 1);
  InstallExceptionDispatch();

  const Build build = play.build == scenario::Build::Steam  ? Build::Steam
                      : play.build == scenario::Build::En11 ? Build::En11
                                                            : Build::En10;
  std::vector<GameFunction> functions;
  if (!ReadGameFunctions(build, functions, error)) return Refuse(error);
  std::vector<scenario::GoldenName> golden;
  for (const GameFunction& f : functions) golden.push_back({f.address, f.name});
  const std::vector<std::string> missing = scenario::NamesWithoutFake(golden);
  if (!missing.empty()) {
    std::string names;
    for (const std::string& m : missing) names += " " + m + ";";
    names.pop_back();
    return Refuse("no shared fake for the golden function(s):" + names);
  }

  void* arena = mmap(reinterpret_cast<void*>(uintptr_t{scenario::kSceneMemoryBase}), scenario::kSceneMemorySize,
                     PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
  if (arena != reinterpret_cast<void*>(uintptr_t{scenario::kSceneMemoryBase}))
    return Refuse("cannot map the scene's memory");
  g_arena = static_cast<uint8_t*>(arena);
  // Declared, as the simulator declares it: the plug-in's memory queries on
  // game objects are answered from the page table, not by reading
  // /proc/self/maps, which qemu-i386 makes anew on each read.
  DeclareRegion(scenario::kSceneMemoryBase, scenario::kSceneMemorySize, win::kMemCommit, win::kPageReadWrite,
                scenario::kSceneMemoryBase, win::kPageReadWrite, win::kMemPrivate);
  GameImage game(build);
  DllHostSide side(game);
  scenario::World world(play, golden, side);
  side.SetWorld(world);
  world.SetFolder(resolved);
  if (!world.OpenTrace(std::string(resolved) + "/scenario.trace", error)) return Refuse(error);
  // A calling form the plug-in gets wrong shows in the trace, where the
  // comparison with the simulator's finds it.
  SetFormMismatchHandler([&world](const std::string& what) { world.Note("calling form: " + what); });
  // Game objects live in the scene's memory or in the game image, and under
  // VC:MP also in its module (the camera and the players it moved there).
  const bool vcmp = play.vcmp;
  SetObjectTest([vcmp](uint32_t at) {
    const auto arena = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(g_arena));
    return (at >= arena && at < arena + scenario::kSceneMemorySize) || (at >= kImageBase && at < kImageEnd) ||
           (vcmp && at >= kVcmpModuleBase && at < kVcmpModuleBase + kVcmpModuleSize);
  });
  // Every game function of the list, and the game functions behind the
  // build's event sites, answer through the shared fakes in their forms, or
  // removing the stack bytes the scenario gives them.
  std::vector<std::pair<std::string, uint32_t>> otherPops;
  for (const scenario::CalleePops& c : play.calleePops) {
    std::string name;
    for (const scenario::GoldenName& g : golden)
      if (g.address == c.address && scenario::IsFunctionName(g.name)) name = g.name;
    if (name.empty()) return Refuse("callee-pops: the golden list names no function at " + Hex(c.address));
    otherPops.push_back({name, c.bytes});
  }
  std::vector<std::string> answered;
  auto answer = [&](const std::string& name) {
    for (const std::string& a : answered)
      if (a == name) return;
    answered.push_back(name);
    const int fake = scenario::FindFake(name);
    FakeForm form = DllHostSide::FormOf(scenario::FakeSpecs()[static_cast<size_t>(fake)]);
    for (const auto& [other, pops] : otherPops)
      if (other == name) form.pops = pops;
    game.Answer(name, side.CallOf(fake), form);
  };
  for (const scenario::GoldenName& g : golden)
    if (scenario::IsFunctionName(g.name)) answer(g.name);
  for (scenario::Event e : {scenario::Event::MenuManager, scenario::Event::GameProcess, scenario::Event::Drawing,
                            scenario::Event::PedRender, scenario::Event::DrawHud})
    if (SitesOfEvent(DllHostSide::IdOf(e), build).count) answer(scenario::EventTargetName(e));

  if (!port) port = scenario::FreeLoopbackPort();
  world.SetOscPort(port);
  if (play.hasIni) {
    std::ofstream ini(std::string(resolved) + "/Quorlatine.ini", std::ios::binary);
    ini << scenario::WithPort(play.ini, port);
    if (!ini) return Refuse("cannot write Quorlatine.ini");
  }
  for (const scenario::FailedProtection& f : play.failProtect) {
    const uint32_t at = world.AddressOf(f.name);
    if (!at) return Refuse("fail-protect: the golden list names no " + f.name);
    FailProtectionAt(at + f.offset);
  }
  SetLoopbackNetwork(play.network);
  SetSoundDevice(play.sound);

  // VC:MP's module before the start-up, as the simulator makes it.
  if (play.vcmp && !MapVcmpModule(game, build == Build::En10))
    return Refuse("vcmp: the memory at vcmp-game.dll's preferred base is taken");

  if (!world.PrepareBeforeStartUp(error)) return Refuse(error);
  int result = 0;
  if (!LoadAndAttach(dll, {}, error, result)) return Refuse(error);
  world.BuildScene();
  for (uint64_t i = 0; i < play.frames; ++i) {
    world.RunFrame(i);
    WaitUntilDllThreadsRest();
  }
  world.Note("last frame");
  std::fflush(nullptr);
  return 0;
}

}  // namespace dllhost
