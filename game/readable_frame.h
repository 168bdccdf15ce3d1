#pragma once
// Readable-memory verdicts kept for one frame of the game thread.
//
// In the DLL every readable test is a region query, a system call, and a
// frame's per-car work asks about the same pools, timer and model data for
// every car. While a ReadableFrameScope is open on a thread, the readable
// tests that thread makes answer from the readable regions already found in
// the same frame and remember the new ones; every other thread, and every
// test made outside a scope, still asks the system. Memory is still read
// only after a test: a verdict is at most one frame old, and only the
// frame's own code runs in between. Only readable regions are kept: memory
// the game commits during the frame is seen at once, and an address that was
// not readable is asked about again.
#include <array>
#include <cstddef>
#include <cstdint>

namespace game {

class ReadableFrameCache {
 public:
  // Readable pages that one region query answered for: from the queried
  // page up to the end of the region.
  struct Run {
    uint64_t begin = 0;
    uint64_t end = 0;
  };

  // Forgets every verdict when the frame differs from the one they were
  // had in.
  void StartFrame(uint64_t frameKey);
  void Clear();
  // The run holding the address, null when none is known.
  const Run* Find(uint64_t address) const;
  void Remember(uint64_t begin, uint64_t end);

 private:
  // A frame touches a few dozen regions; the oldest run makes room.
  static constexpr size_t kRuns = 32;
  std::array<Run, kRuns> runs_{};
  uint32_t count_ = 0;
  uint32_t next_ = 0;
  uint64_t frameKey_ = 0;
  bool started_ = false;
};

// Makes `cache` the calling thread's verdicts while the scope lives (the
// previous scope's come back at its end). Scopes nest on one thread; only
// one thread at a time may hold one.
class ReadableFrameScope {
 public:
  ReadableFrameScope(ReadableFrameCache& cache, uint64_t frameKey);
  ~ReadableFrameScope();
  ReadableFrameScope(const ReadableFrameScope&) = delete;
  ReadableFrameScope& operator=(const ReadableFrameScope&) = delete;

 private:
  ReadableFrameCache* previous_;
  uint32_t previousOwner_;
};

}  // namespace game
