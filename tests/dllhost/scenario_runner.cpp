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
#include "scenario_runner.h"
#include "sim/scenario/scenario.h"
#include "sim/scenario/world.h"

namespace dllhost {
namespace {

// The scene's memory: zeroed, kept for the run, where the simulator has it.
uint8_t* g_arena = nullptr;
uint32_t g_used = 0;

// Calls game code at `target` as the game's code calls it: ecx, the
// arguments pushed last first; `left` gets the bytes of them still on the
// stack after the call (0 when the callee removed them all). The stack comes
// back whole whatever the callee did.
uint32_t CallGameCode(uint32_t target, uint32_t ecx, const uint32_t* args, uint32_t count, uint32_t& left) {
  uint32_t eax = reinterpret_cast<uintptr_t>(args), edx = count;
  asm volatile(
      "movl %%esp, %%esi\n\t"
      "1:\n\t"
      "testl %%edx, %%edx\n\t"
      "jz 2f\n\t"
      "decl %%edx\n\t"
      "pushl (%%eax,%%edx,4)\n\t"
      "jmp 1b\n\t"
      "2:\n\t"
      "movl %%edi, %%ecx\n\t"
      "calll *%%ebx\n\t"
      "movl %%esi, %%edx\n\t"
      "subl %%esp, %%edx\n\t"
      "movl %%esi, %%esp\n\t"
      : "+a"(eax), "+d"(edx)
      : "b"(target), "D"(ecx)
      : "ecx", "esi", "memory", "cc");
  left = edx;
  return eax;
}

class DllHostSide : public scenario::Host {
 public:
  explicit DllHostSide(GameImage& game) : game_(game) {}
  uint32_t Allocate(uint32_t size) override {
    if (!g_arena) {
      void* want = reinterpret_cast<void*>(uintptr_t{scenario::kSceneMemoryBase});
      void* m = mmap(want, scenario::kSceneMemorySize, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
      if (m != want) {
        std::fprintf(stderr, "dllhost: the scene's memory at 0x%08X is taken\n", scenario::kSceneMemoryBase);
        std::abort();
      }
      g_arena = static_cast<uint8_t*>(m);
    }
    const uint32_t at = g_used;
    g_used += (size + 15) & ~15u;
    if (g_used > scenario::kSceneMemorySize) {
      std::fprintf(stderr, "dllhost: the scenario's memory is used up\n");
      std::abort();
    }
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(g_arena + at));
  }
  void WriteImage(uint32_t address, const void* bytes, size_t n) override {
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

  uint32_t CallSite(uint32_t site, int fake, uint32_t self, const std::vector<uint32_t>& args) override {
    const uint32_t target = game_.CallTarget(site);
    if (!target) return 0;
    const scenario::FakeSpec& spec = scenario::FakeSpecs()[static_cast<size_t>(fake)];
    uint32_t left = 0;
    const uint32_t result = CallGameCode(target, self, args.data(), static_cast<uint32_t>(args.size()), left);
    // What the game's own function removes, the hook over its call must too.
    const uint32_t expected = 4 * static_cast<uint32_t>(args.size()) - spec.CalleePops();
    if (left != expected) {
      char what[160];
      std::snprintf(what, sizeof what, "the call at 0x%08X (%s) left %u bytes of arguments on the stack, not %u", site,
                    spec.name, left, expected);
      ReportFormMismatch(what);
    }
    return result;
  }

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

  if (play.vcmp) return Refuse("vcmp: the DLL host does not load vcmp-game.dll in a scenario yet");
  GameImage game(build);
  DllHostSide side(game);
  scenario::World world(play, golden, side);
  side.SetWorld(world);
  world.SetFolder(resolved);
  if (!world.OpenTrace(std::string(resolved) + "/scenario.trace", error)) return Refuse(error);
  // A calling form the plug-in gets wrong shows in the trace, where the
  // comparison with the simulator's finds it.
  SetFormMismatchHandler([&world](const std::string& what) { world.Note("calling form: " + what); });
  // Game objects live in the scene's memory or in the game image.
  SetObjectTest([](uint32_t at) {
    return (at >= scenario::kSceneMemoryBase && at - scenario::kSceneMemoryBase < scenario::kSceneMemorySize) ||
           (at >= kImageBase && at < kImageEnd);
  });
  // Every game function of the list, and the game functions behind the
  // build's event sites, answer through the shared fakes in their forms.
  std::vector<std::string> answered;
  auto answer = [&](const std::string& name) {
    for (const std::string& a : answered)
      if (a == name) return;
    answered.push_back(name);
    const int fake = scenario::FindFake(name);
    game.Answer(name, side.CallOf(fake), DllHostSide::FormOf(scenario::FakeSpecs()[static_cast<size_t>(fake)]));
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
