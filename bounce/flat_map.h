#pragma once
// A map in one array of a power-of-two number of slots, at most half full,
// probed from the key's hash times an odd constant: one multiplication and a
// probe or two for each look-up, where a prime-sized hash table divides and
// chases a node. The render pass asks such maps for every object it draws.
// Emptying keeps the storage, so a map refilled at the same size allocates
// nothing once it has grown. The part of std::unordered_map's interface the
// bounce and its tests use; there is no erase.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace bounce {

// Hashes a pointer by its address.
struct AddressHash {
  size_t operator()(const void* p) const { return static_cast<size_t>(reinterpret_cast<uintptr_t>(p)); }
};

template <class Key, class Value, class Hash = AddressHash, class Same = std::equal_to<Key>>
class FlatMap {
 public:
  using value_type = std::pair<Key, Value>;

  value_type* find(const Key& key) {
    if (slots_.empty()) return nullptr;
    for (size_t s = SlotOf(key);; s = (s + 1) & (slots_.size() - 1)) {
      if (!used_[s]) return nullptr;
      if (Same{}(slots_[s].first, key)) return &slots_[s];
    }
  }
  const value_type* find(const Key& key) const { return const_cast<FlatMap*>(this)->find(key); }
  value_type* end() const { return nullptr; }

  // The key's value, a value-initialised one added when there is none.
  Value& operator[](const Key& key) {
    if (value_type* found = find(key)) return found->second;
    if (2 * (size_ + 1) > slots_.size()) Grow();
    ++size_;
    size_t s = SlotOf(key);
    while (used_[s]) s = (s + 1) & (slots_.size() - 1);
    used_[s] = 1;
    slots_[s] = value_type{key, Value{}};
    return slots_[s].second;
  }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  void clear() {
    std::fill(used_.begin(), used_.end(), uint8_t{0});
    size_ = 0;
  }

 private:
  size_t SlotOf(const Key& key) const {
    const uint64_t h = static_cast<uint64_t>(Hash{}(key)) * 0x9E3779B97F4A7C15ull;
    return static_cast<size_t>(h >> shift_);
  }
  void Grow() {
    std::vector<value_type> oldSlots(std::max<size_t>(16, 2 * slots_.size()));
    std::vector<uint8_t> oldUsed(oldSlots.size(), 0);
    oldSlots.swap(slots_);
    oldUsed.swap(used_);
    shift_ = 64;
    for (size_t n = slots_.size(); n > 1; n >>= 1) --shift_;
    for (size_t i = 0; i < oldSlots.size(); ++i) {
      if (!oldUsed[i]) continue;
      size_t s = SlotOf(oldSlots[i].first);
      while (used_[s]) s = (s + 1) & (slots_.size() - 1);
      used_[s] = 1;
      slots_[s] = std::move(oldSlots[i]);
    }
  }

  std::vector<value_type> slots_;
  std::vector<uint8_t> used_;
  uint32_t shift_ = 64;
  size_t size_ = 0;
};

}  // namespace bounce
