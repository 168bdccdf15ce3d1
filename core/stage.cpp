/*
 * Keeps each thread's stage pair in two thread-local slots, allocated on first use and shared by
 * all threads, and mirrors the latest stage text into LastPluginStage. StageScope saves the
 * thread's pair, writes its own and restores the saved one on exit. ThreadStage reads the pair
 * back without allocating and maps an unset text to kOutsideStage.
 */
#include "core/stage.h"

#include "platform/threads.h"

namespace core {

constinit std::atomic<const char*> LastPluginStage{kStartupStage};

namespace {

// Two words of the system's thread-local storage: the stage text and the
// model id. Every thread starts with zero in both, so the model is stored
// complemented: zero reads as -1.
constinit std::atomic<uint32_t> g_stageSlot{platform::kNoTlsSlot};
constinit std::atomic<uint32_t> g_modelSlot{platform::kNoTlsSlot};

uint32_t EnsureSlot(std::atomic<uint32_t>& slot) {
  uint32_t s = slot.load(std::memory_order_acquire);
  if (s != platform::kNoTlsSlot) return s;
  uint32_t fresh = platform::AllocateTlsSlot();
  if (fresh == platform::kNoTlsSlot) return platform::kNoTlsSlot;
  // Two threads may both find no slot. Each allocates one, only the first compare-exchange wins,
  // and the loser frees its own slot and uses the winner's, which the failed exchange left in
  // expected.
  uint32_t expected = platform::kNoTlsSlot;
  if (slot.compare_exchange_strong(expected, fresh, std::memory_order_acq_rel)) return fresh;
  platform::FreeTlsSlot(fresh);  // another thread was first
  return expected;
}

// The complement maps -1 to zero, so a thread that never wrote the slot decodes as -1; a model of
// 5 is stored as 0xFFFFFFFA.
uintptr_t EncodeModel(int32_t model) { return static_cast<uintptr_t>(~static_cast<uint32_t>(model)); }
int32_t DecodeModel(uintptr_t v) { return static_cast<int32_t>(~static_cast<uint32_t>(v)); }

void SetThreadStage(ThreadStageRecord r) {
  uint32_t stageSlot = EnsureSlot(g_stageSlot);
  uint32_t modelSlot = EnsureSlot(g_modelSlot);
  if (stageSlot == platform::kNoTlsSlot || modelSlot == platform::kNoTlsSlot) return;
  platform::SetTlsValue(stageSlot, reinterpret_cast<uintptr_t>(r.stage));
  platform::SetTlsValue(modelSlot, EncodeModel(r.model));
}

}  // namespace

ThreadStageRecord ThreadStage() {
  ThreadStageRecord r{kOutsideStage, -1};
  uint32_t stageSlot = g_stageSlot.load(std::memory_order_acquire);
  uint32_t modelSlot = g_modelSlot.load(std::memory_order_acquire);
  if (stageSlot != platform::kNoTlsSlot) {
    if (auto* text = reinterpret_cast<const char*>(platform::GetTlsValue(stageSlot))) r.stage = text;
  }
  if (modelSlot != platform::kNoTlsSlot) r.model = DecodeModel(platform::GetTlsValue(modelSlot));
  return r;
}

StageScope::StageScope(const char* stage, int32_t model)
    : stageSlot_(EnsureSlot(g_stageSlot)), modelSlot_(EnsureSlot(g_modelSlot)) {
  if (stageSlot_ == platform::kNoTlsSlot || modelSlot_ == platform::kNoTlsSlot) {
    // Without both slots the thread's pair cannot be written.
    saved_ = ThreadStage();
    // Marking the first slot as missing makes the destructor skip the thread-local restore, while
    // it still puts back LastPluginStage.
    stageSlot_ = platform::kNoTlsSlot;
  } else {
    const auto* text = reinterpret_cast<const char*>(platform::GetTlsValue(stageSlot_));
    saved_ = {text ? text : kOutsideStage, DecodeModel(platform::GetTlsValue(modelSlot_))};
    platform::SetTlsValue(stageSlot_, reinterpret_cast<uintptr_t>(stage));
    platform::SetTlsValue(modelSlot_, EncodeModel(model));
  }
  // A relaxed store is enough here: readers on other threads take only the pointer value, and no
  // other data is ordered against it.
  LastPluginStage.store(stage, std::memory_order_relaxed);
}

StageScope::~StageScope() {
  if (stageSlot_ != platform::kNoTlsSlot) {
    platform::SetTlsValue(stageSlot_, reinterpret_cast<uintptr_t>(saved_.stage));
    platform::SetTlsValue(modelSlot_, EncodeModel(saved_.model));
  }
  LastPluginStage.store(saved_.stage, std::memory_order_relaxed);
}

void ResetStageForTest() {
  LastPluginStage.store(kStartupStage);
  SetThreadStage({nullptr, -1});
}

}  // namespace core
