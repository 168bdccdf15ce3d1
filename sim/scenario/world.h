#pragma once
// The game around the plug-in in a differential run, written once for both
// synthetic games: the scene objects laid out by the game's offsets, the
// fakes of the game functions the golden function list names, one trace line
// per game call, and the frame in the game's order. Each synthetic game
// supplies a Host (memory, event firing, virtual calls, keys, window, clock)
// and routes every call of a listed game function to World::Call.
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "sim/scenario/scenario.h"

namespace scenario {

// One line of the golden function list: a game function ("RwFrameGetLTM"),
// a vtable ("vtable.CAutomobile") or a game object ("data.FrontEndMenuManager").
struct GoldenName {
  uint32_t address = 0;
  std::string name;
};
bool IsFunctionName(const std::string& name);

// The events the game fires each frame, in this order, with the drawing of
// the scene between Drawing and the ped renders.
enum class Event { MenuManager, GameProcess, Drawing, PedRender, DrawHud };
// The names of the game functions behind the event sites.
const char* EventTargetName(Event e);

// How a fake's arguments show in the trace: o scene object, f float, i int32,
// h int16, b bool, u unsigned, w UTF-16 text, c colour, r rectangle,
// v vector, x an out pointer (not shown).
struct FakeSpec {
  const char* name;
  bool thiscall;  // `this` in ecx, shown in the trace
  const char* args;
};
// Every game function the shared fakes stand for, event targets included.
const std::vector<FakeSpec>& FakeSpecs();
int FindFake(const std::string& name);  // -1 when there is none
// The functions of the list that no shared fake stands for.
std::vector<std::string> NamesWithoutFake(const std::vector<GoldenName>& golden);

// A UDP port on 127.0.0.1 that nothing holds now; 0 when none can be had.
uint16_t FreeLoopbackPort();

class Host {
 public:
  virtual ~Host() = default;
  // Zeroed, 16-byte aligned, below 4 GB, kept for the run.
  virtual uint32_t Allocate(uint32_t size) = 0;
  // Into the game image, through its protections.
  virtual void WriteImage(uint32_t address, const void* bytes, size_t n) = 0;
  virtual void FireEvent(Event e, uint32_t subject) = 0;
  // Calls slot `slot` of the object's vtable with the object in ecx.
  virtual void CallSlot(uint32_t object, uint32_t slot, ObjectKind kind) = 0;
  virtual void SetKey(int32_t vk, InputKind action) = 0;
  virtual void SetWindowInFront(bool front) = 0;
  virtual void AdvanceClockUs(uint64_t us) = 0;
};

class World {
 public:
  World(const Scenario& scenario, std::vector<GoldenName> golden, Host& host);
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // The trace file; false with a reason when it cannot be written.
  bool OpenTrace(const std::string& path, std::string& error);
  // Where OSC inputs go (127.0.0.1).
  void SetOscPort(uint16_t port) { oscPort_ = port; }
  // The golden address of a name; 0 when the list has none.
  uint32_t AddressOf(const std::string& name) const;

  // The scene's objects and model infos; after the plug-in's start-up.
  void BuildScene();
  // A call of fake `fake` (an index of FakeSpecs) with ecx and the caller's
  // stack arguments, one word each (a pointer whole, other values in its low
  // 32 bits); returns eax.
  uint32_t Call(int fake, uintptr_t self, const uintptr_t* args);
  // Frame n: its inputs, the events and the scene's draws, then the clock.
  void RunFrame(uint64_t n);
  // A line of its own in the trace (the runner's notes).
  void Note(const std::string& text);

 private:
  struct Drawn {
    uint32_t object;
    ObjectKind kind;
  };
  uint32_t New(uint32_t size, const std::string& name);
  uint32_t Frame(const float (&pos)[3], uint32_t parent, const std::string& name);
  void Mesh(uint32_t frame, const std::vector<float>& xyz, const std::string& name);
  uint32_t ModelInfo(int32_t model, const char* name, uint8_t type, int32_t vehicleType);
  uint32_t Vehicle(const SceneObject& o);
  uint32_t Ped(const SceneObject& o);
  uint32_t Building(int32_t model, const std::string& modelName, const float (&pos)[3], const float (&lo)[3],
                    const float (&hi)[3], const std::string& name);
  std::string NameOf(uintptr_t address) const;
  std::string Arg(char kind, uintptr_t word) const;
  std::string Matrix(uintptr_t at) const;
  uint32_t Answer(std::string_view name, const uintptr_t* args);
  void Line(const std::string& text);
  void SendOsc(const std::vector<uint8_t>& datagram);

  const Scenario& scenario_;
  std::vector<GoldenName> golden_;
  Host& host_;
  std::FILE* trace_ = nullptr;
  uint64_t frame_ = 0;
  size_t nextInput_ = 0;
  uint16_t oscPort_ = 0;
  int oscSocket_ = -1;
  std::map<uint32_t, std::string> names_;
  std::map<uint32_t, uint32_t> skins_;  // clump -> skin hierarchy
  std::map<int32_t, uint32_t> models_;
  std::vector<Drawn> drawn_;
  std::vector<uint32_t> peds_;
  uint32_t player_ = 0;
  uint32_t pad_ = 0;
  uint32_t ground_ = 0;
};

}  // namespace scenario
