/*
 * Holds records in a vector and finds them by frame through an open-addressed table of record
 * indices. That table is kept at least twice the record count, so a probe always reaches an empty
 * slot. An append indexes one record or rebuilds at double size, starting at 64 slots; an erase
 * shifts the later records, so it rebuilds every index.
 */
#include "bounce/frame_restore_log.h"

#include <algorithm>

namespace bounce {

namespace {

constexpr size_t kFirstSlots = 64;

}  // namespace

void FrameRestoreLog::Index(size_t record) {
  // The wrap uses a mask, which relies on the slot count being a power of two; 64, its doublings
  // and reserve's sizes all are.
  for (size_t s = SlotOf(records_[record].frame);; s = (s + 1) & (slots_.size() - 1)) {
    if (slots_[s] == kEmpty) {
      slots_[s] = static_cast<uint32_t>(record);
      return;
    }
  }
}

void FrameRestoreLog::Rebuild(size_t slots) {
  slots_.assign(slots, kEmpty);
  for (size_t i = 0; i < records_.size(); ++i) Index(i);
}

void FrameRestoreLog::push_back(const FrameRestoreRecord& record) {
  records_.push_back(record);
  if (slots_.size() < 2 * records_.size())
    Rebuild(std::max(kFirstSlots, 2 * slots_.size()));
  else
    Index(records_.size() - 1);
}

FrameRestoreLog::iterator FrameRestoreLog::erase(const_iterator at) {
  const iterator next = records_.erase(at);
  Rebuild(slots_.size());
  return next;
}

void FrameRestoreLog::clear() {
  records_.clear();
  std::fill(slots_.begin(), slots_.end(), kEmpty);
}

void FrameRestoreLog::reserve(size_t capacity) {
  records_.reserve(capacity);
  if (slots_.size() < 2 * capacity) {
    size_t slots = kFirstSlots;
    while (slots < 2 * capacity) slots *= 2;
    Rebuild(slots);
  }
}

}  // namespace bounce
