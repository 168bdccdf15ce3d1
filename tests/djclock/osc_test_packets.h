#pragma once
// OSC packets written by hand for the tests, byte by byte, so that a test
// can also write what no library would: bad padding, surplus bytes, odd time
// tags, deep nesting.
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace osctest {

using Bytes = std::vector<uint8_t>;

inline void Put32(Bytes& b, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(v >> s));
}
inline void Put64(Bytes& b, uint64_t v) {
  Put32(b, static_cast<uint32_t>(v >> 32));
  Put32(b, static_cast<uint32_t>(v));
}
inline void PutString(Bytes& b, const std::string& s) {
  b.insert(b.end(), s.begin(), s.end());
  b.push_back(0);
  while (b.size() % 4) b.push_back(0);
}

// A message with a raw argument block.
inline Bytes Message(const std::string& address, const std::string& tags, const Bytes& args = {}) {
  Bytes b;
  PutString(b, address);
  PutString(b, tags);
  b.insert(b.end(), args.begin(), args.end());
  return b;
}
inline Bytes Float(const std::string& address, float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  Bytes a;
  Put32(a, bits);
  return Message(address, ",f", a);
}
inline Bytes Int(const std::string& address, int32_t v) {
  Bytes a;
  Put32(a, static_cast<uint32_t>(v));
  return Message(address, ",i", a);
}
inline Bytes Double(const std::string& address, double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, 8);
  Bytes a;
  Put64(a, bits);
  return Message(address, ",d", a);
}
inline Bytes True(const std::string& address) { return Message(address, ",T"); }
inline Bytes False(const std::string& address) { return Message(address, ",F"); }

inline Bytes Bundle(std::initializer_list<Bytes> elements, uint64_t timeTag = 1) {
  Bytes b;
  PutString(b, "#bundle");
  Put64(b, timeTag);
  for (const Bytes& e : elements) {
    Put32(b, static_cast<uint32_t>(e.size()));
    b.insert(b.end(), e.begin(), e.end());
  }
  return b;
}
inline Bytes BundleOf(const std::vector<Bytes>& elements, uint64_t timeTag = 1) {
  Bytes b = Bundle({}, timeTag);
  for (const Bytes& e : elements) {
    Put32(b, static_cast<uint32_t>(e.size()));
    b.insert(b.end(), e.begin(), e.end());
  }
  return b;
}
// The packet wrapped in `levels` bundles.
inline Bytes Nested(Bytes inner, int levels) {
  for (int i = 0; i < levels; ++i) inner = Bundle({inner});
  return inner;
}
inline Bytes Cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The DJ audio bridge's status packet with its eight fields.
struct AudioFields {
  int32_t version = 1, state = 3, delayMs = 120, secondDelayMs = 80;
  uint32_t lossPermille = 0;
  int32_t beatSync = 1;
  uint32_t sync = 2, sequence = 7;
};
inline Bytes AudioStatus(const AudioFields& f) {
  Bytes b;
  PutString(b, "/ql/audio/status");
  PutString(b, ",iiiiiiii");
  for (uint32_t v : {static_cast<uint32_t>(f.version), static_cast<uint32_t>(f.state),
                     static_cast<uint32_t>(f.delayMs), static_cast<uint32_t>(f.secondDelayMs), f.lossPermille,
                     static_cast<uint32_t>(f.beatSync), f.sync, f.sequence})
    Put32(b, v);
  return b;
}

}  // namespace osctest
