#pragma once
// The club's control file held in memory, for the fuzzer and the benchmark
// that poll it without a disk. A read can be made to fail once a number of
// bytes were read, as a file on a failing disk does.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "club/control_file.h"

namespace testing_support {

class MemoryControlFile final : public club::ClubControlSource {
 public:
  static constexpr size_t kNeverFails = static_cast<size_t>(-1);

  explicit MemoryControlFile(std::string_view text, size_t failAfter = kNeverFails)
      : text_(text), failAfter_(failAfter) {}
  bool Size(uint64_t& out) override {
    out = text_.size();
    return true;
  }
  bool Seek(uint64_t offset) override {
    position_ = offset;
    return true;
  }
  size_t Read(void* buffer, size_t n) override {
    if (failed_) return 0;
    if (read_ >= failAfter_) {
      failed_ = true;
      return 0;
    }
    if (position_ >= text_.size()) return 0;
    const size_t k = std::min({n, text_.size() - static_cast<size_t>(position_), failAfter_ - read_});
    std::memcpy(buffer, text_.data() + position_, k);
    position_ += k;
    read_ += k;
    return k;
  }
  bool Failed() const override { return failed_; }
  // Bytes handed out so far.
  size_t BytesRead() const { return read_; }

 private:
  std::string_view text_;
  size_t failAfter_;
  uint64_t position_ = 0;
  size_t read_ = 0;
  bool failed_ = false;
};

}  // namespace testing_support
