#pragma once
// The stage breadcrumb: what the plug-in was doing when something failed.
// Each thread has its own {stage text, model id}; the game thread's latest
// stage text is also kept process-wide for the watchdog and the first-chance
// report, which run on other threads.
#include <atomic>
#include <cstdint>

namespace core {

constexpr const char* kOutsideStage = "outside scenery";
constexpr const char* kStartupStage = "startup";

// Written by the game thread, read without a lock from any thread.
extern std::atomic<const char*> LastPluginStage;

struct ThreadStageRecord {
  const char* stage;
  int32_t model;
};
// The calling thread's pair; {"outside scenery", -1} on a thread that never
// opened a scope. Allocation-free, so exception handlers may call it.
ThreadStageRecord ThreadStage();

// Opens a stage for the life of the scope: the thread's pair becomes
// {stage, model} and LastPluginStage the stage; on exit the thread's previous
// pair is put back and LastPluginStage becomes the previous stage text. Hooks
// drawn hundreds of times a frame open one each, so the scope finds its two
// slots once and keeps them for its exit.
class StageScope {
 public:
  StageScope(const char* stage, int32_t model);
  ~StageScope();
  StageScope(const StageScope&) = delete;
  StageScope& operator=(const StageScope&) = delete;

 private:
  ThreadStageRecord saved_;
  uint32_t stageSlot_;  // both slots, or kNoTlsSlot in the first when either is missing
  uint32_t modelSlot_;
};

// Puts LastPluginStage back to "startup" and the calling thread's pair to its
// initial value (host tests only).
void ResetStageForTest();

}  // namespace core
