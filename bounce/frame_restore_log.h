#pragma once
// The list of frames the render pass changed, in the order they were changed,
// with an index from frame to record: every bounced object asks whether its
// frame is already in the list, and a busy street holds hundreds. A vector's
// interface over the records (what the restore, the hooks and the tests use);
// a record's frame is never changed in place.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "bounce/records.h"
#include "game/rw_types.h"

namespace bounce {

class FrameRestoreLog {
 public:
  using iterator = std::vector<FrameRestoreRecord>::iterator;
  using const_iterator = std::vector<FrameRestoreRecord>::const_iterator;

  void push_back(const FrameRestoreRecord& record);
  // Removes one record; the records after it move up.
  iterator erase(const_iterator at);
  // Empties the list and keeps its storage.
  void clear();
  void reserve(size_t capacity);

  // The record of a frame, or null. Asked for every bounced object, mostly
  // for a frame that is not there: in line.
  FrameRestoreRecord* Find(const game::RwFrame* frame) {
    if (slots_.empty()) return nullptr;
    for (size_t s = SlotOf(frame);; s = (s + 1) & (slots_.size() - 1)) {
      const uint32_t i = slots_[s];
      if (i == kEmpty) return nullptr;
      if (records_[i].frame == frame) return &records_[i];
    }
  }

  size_t size() const { return records_.size(); }
  bool empty() const { return records_.empty(); }
  size_t capacity() const { return records_.capacity(); }
  FrameRestoreRecord& operator[](size_t i) { return records_[i]; }
  const FrameRestoreRecord& operator[](size_t i) const { return records_[i]; }
  FrameRestoreRecord& back() { return records_.back(); }
  iterator begin() { return records_.begin(); }
  iterator end() { return records_.end(); }
  const_iterator begin() const { return records_.begin(); }
  const_iterator end() const { return records_.end(); }

 private:
  static constexpr uint32_t kEmpty = 0xFFFFFFFFu;
  // Slot of the frame in an open-addressing table of a power-of-two size.
  // Frames are 16-byte aligned objects; the multiplier spreads the rest.
  // Here so that every lookup and insertion has it in line.
  size_t SlotOf(const game::RwFrame* frame) const {
    const uint64_t key = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(frame)) >> 4;
    return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & (slots_.size() - 1);
  }
  void Index(size_t record);
  void Rebuild(size_t slots);

  std::vector<FrameRestoreRecord> records_;
  std::vector<uint32_t> slots_;  // record numbers, kEmpty where none; at most half full
};

}  // namespace bounce
