#pragma once
// The simulator's side of a differential run: the shared fakes of
// sim/scenario registered in the call seam with the signatures the plug-in
// calls them with, and the synthetic game as the scenario's host.
#include <chrono>
#include <string>
#include <vector>

#include "sim/scenario/world.h"
#include "sim/synthetic_game.h"

namespace sim {

// Registers the shared fake of every function of the golden list at its
// address, and of every event target of the build. False, naming them, when
// a function of the list has no shared fake or no known signature; nothing
// is registered then.
bool RegisterSharedFakes(SyntheticGame& game, scenario::World& world, const std::vector<scenario::GoldenName>& golden,
                         std::string& error);

// The scenario's view of the synthetic game. The clock is the host
// platform's; with a paced clock (a real-time run) the frames do not move it.
class ScenarioHost : public scenario::Host {
 public:
  ScenarioHost(SyntheticGame& game, bool pacedClock);
  // The random source counts no longer after the run.
  ~ScenarioHost() override;
  uint32_t Allocate(uint32_t size) override;
  void WriteImage(uint32_t address, const void* bytes, size_t n) override;
  void FireEvent(scenario::Event e, uint32_t subject) override;
  void CallSlot(uint32_t object, uint32_t slot, scenario::ObjectKind kind) override;
  void SetKey(int32_t vk, scenario::InputKind action) override;
  void SetWindowInFront(bool front) override;
  void AdvanceClockUs(uint64_t us) override;
  float FrameSeconds(float period) override;
  uint32_t NewFunction(int fake, uint32_t at) override;
  uint32_t ModuleCode(const std::string& module, uint32_t offset) override;
  uint32_t ModuleData(const std::string& module, uint32_t offset, uint32_t size) override;
  uint32_t CallGameCode(uint32_t address, const scenario::FakeSpec& form, uint32_t self, const uint32_t* args,
                        const GameRegisters* registers) override;
  uint32_t CallGameCodeWide(uint32_t address, const scenario::FakeSpec& form, uint32_t self,
                            const uintptr_t* args) override;
  void MakeWindow(uint32_t handle, const WindowShape& shape) override;
  bool WindowOf(uint32_t handle, WindowShape& out) override;
  uint32_t NewGlobalMemory(const void* bytes, uint32_t n) override;
  bool GlobalMemoryLive(uint32_t handle) override;
  void CountRandomBytesFrom(uint8_t first) override;
  void FailRandomDraws(bool on) override;
  uint64_t DatagramsSentTo(uint16_t port) override;
  bool AwaitDatagramFrom(uint16_t port, int maxMs) override;
  // The world whose fakes NewFunction registers; set before it builds.
  void SetWorld(scenario::World& world) { world_ = &world; }

 private:
  SyntheticGame& game_;
  bool paced_;
  std::chrono::steady_clock::time_point lastFrame_{};  // paced: when the last frame began
  scenario::World* world_ = nullptr;
  // Bytes of the scene's memory given out; the run before left its own.
  static inline uint32_t used_ = 0;
};

}  // namespace sim
