// Parsing a typical DJ clock datagram (a bundle of tempo, beat, play state
// and one message of no interest) and a single tempo message: ours (parse
// and commit into the clock, allocation-free) against oscpack's and liblo's
// parsers on the same bytes, each reading the address and the first
// argument into plain values. Reported as ratios to oscpack's time.
#include <benchmark/benchmark.h>

#include <lo/lo.h>
#include <oscpack/osc/OscReceivedElements.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "beat/dj_clock_state.h"
#include "beat/osc_reader.h"
#include "bench/ratio_reporter.h"

using namespace beat;

namespace {

using Bytes = std::vector<uint8_t>;

// Appends v as four bytes, most significant first, so 1 is written as 00 00 00 01.
void Put32(Bytes& b, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(v >> s));
}
// Writes the string, always one terminating zero, then zeros up to a multiple of four: ",f" takes
// 2 + 1 bytes and is padded to 4, while "/master/playing" takes 15 + 1 = 16 and gets no padding.
void PutString(Bytes& b, const char* s) {
  b.insert(b.end(), s, s + std::strlen(s));
  b.push_back(0);
  while (b.size() % 4) b.push_back(0);
}
Bytes FloatMessage(const char* address, float v) {
  Bytes b;
  PutString(b, address);
  PutString(b, ",f");
  // The float's raw bits are copied through memcpy into an integer, then written big-endian like
  // any other 32-bit value.
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  Put32(b, bits);
  return b;
}
// With empty text, PutString still appends four zero bytes (the terminator and three of padding),
// which TypicalBundle trims off again for the ",T" message.
Bytes Message(const char* address, const char* tags, const char* text) {
  Bytes b;
  PutString(b, address);
  PutString(b, tags);
  PutString(b, text);
  return b;
}

// Built once on first use: the padded "#bundle" header, an 8-byte time tag written as two 32-bit
// words, then each element preceded by its 32-bit size.
const Bytes& TypicalBundle() {
  static const Bytes bundle = [] {
    Bytes b;
    PutString(b, "#bundle");
    Put32(b, 0);
    Put32(b, 1);
    Bytes parts[] = {FloatMessage("/master/bpm/current", 128.0f), FloatMessage("/master/beat/subdiv/4", 0.25f),
                     Message("/master/playing", ",T", ""), Message("/master/track/title", ",s", "Night Drive")};
    for (Bytes& p : parts) {
      // Matches a message that ends in four zero bytes with its tag string starting 8 bytes before
      // the end: "/master/playing" plus ",T" plus the empty text makes 24 bytes, with ',' at index
      // 16.
      if (p.size() > 4 && std::memcmp(p.data() + p.size() - 4, "\0\0\0\0", 4) == 0 && p[p.size() - 8] == ',')
        p.resize(p.size() - 4);  // ",T" carries no argument
      // The size prefix is taken after the trim, so it counts only the bytes actually inserted.
      Put32(b, static_cast<uint32_t>(p.size()));
      b.insert(b.end(), p.begin(), p.end());
    }
    return b;
  }();
  return bundle;
}

const Bytes& SingleMessage() {
  static const Bytes m = FloatMessage("/master/bpm/current", 128.0f);
  return m;
}

// What each parser hands on: the address and the first numeric argument.
struct Sink {
  // Sums the first arguments so each parser's results are used and cannot be dropped as dead work.
  double sum = 0;
  size_t addressBytes = 0;
};

void OursOn(benchmark::State& state, const Bytes& packet) {
  DjClockState clock;
  uint64_t now = 1000;
  for (auto _ : state) {
    // ++now hands each commit a new, increasing time; the clock persists across iterations.
    bool ok = CommitOscDatagram(clock, packet.data(), packet.size(), ++now);
    benchmark::DoNotOptimize(ok);
  }
  // A packets count still at zero means no datagram was accepted.
  if (clock.packets == 0) state.SkipWithError("the datagram was not taken");
}

// Declared ahead because bundles can nest: OscpackElement and OscpackBundle call each other.
void OscpackElement(const osc::ReceivedBundleElement& e, Sink& sink);

void OscpackMessage(const osc::ReceivedMessage& m, Sink& sink) {
  sink.addressBytes += std::strlen(m.AddressPattern());
  auto arg = m.ArgumentsBegin();
  if (arg == m.ArgumentsEnd()) return;
  // Only the first argument is read; the type is tested first, so the unchecked accessors read the
  // right kind, and a string argument adds nothing to the sum.
  if (arg->IsFloat())
    sink.sum += arg->AsFloatUnchecked();
  else if (arg->IsInt32())
    sink.sum += arg->AsInt32Unchecked();
  else if (arg->IsDouble())
    sink.sum += arg->AsDoubleUnchecked();
  else if (arg->IsBool())
    sink.sum += arg->AsBoolUnchecked() ? 1 : 0;
}

void OscpackBundle(const osc::ReceivedBundle& b, Sink& sink) {
  for (auto it = b.ElementsBegin(); it != b.ElementsEnd(); ++it) OscpackElement(*it, sink);
}

void OscpackElement(const osc::ReceivedBundleElement& e, Sink& sink) {
  if (e.IsBundle())
    OscpackBundle(osc::ReceivedBundle(e), sink);
  else
    OscpackMessage(osc::ReceivedMessage(e), sink);
}

void OscpackOn(benchmark::State& state, const Bytes& packet) {
  const char* data = reinterpret_cast<const char*>(packet.data());
  auto size = static_cast<osc::osc_bundle_element_size_t>(packet.size());
  for (auto _ : state) {
    Sink sink;
    osc::ReceivedPacket p(data, size);
    if (p.IsBundle())
      OscpackBundle(osc::ReceivedBundle(p), sink);
    else
      OscpackMessage(osc::ReceivedMessage(p), sink);
    benchmark::DoNotOptimize(sink);
  }
}

// liblo has no public parser for a bundle outside its server, so the bundle's
// framing is walked here and each element goes through its message parser.
void LibloMessage(uint8_t* data, size_t size, Sink& sink) {
  int result = 0;
  lo_message m = lo_message_deserialise(data, size, &result);
  if (!m) return;
  // For liblo this adds the whole message size, not the address length.
  sink.addressBytes += size;
  if (lo_message_get_argc(m) > 0) {
    const char* types = lo_message_get_types(m);
    lo_arg** argv = lo_message_get_argv(m);
    // The 'T' message has no arguments, so argc is 0 and it falls to the else branch below.
    if (types[0] == 'f')
      sink.sum += argv[0]->f;
    else if (types[0] == 'i')
      sink.sum += argv[0]->i;
    else if (types[0] == 'd')
      sink.sum += argv[0]->d;
  } else if (lo_message_get_types(m)[0] == 'T') {
    sink.sum += 1;
  }
  // Each parse allocates a message, so the free is part of liblo's measured time.
  lo_message_free(m);
}

void LibloPacket(uint8_t* data, size_t size, Sink& sink) {
  // The 8-byte compare includes the string's terminator; 16 skips the 8-byte header and the 8-byte
  // time tag.
  if (size >= 16 && std::memcmp(data, "#bundle", 8) == 0) {
    size_t pos = 16;
    while (pos + 4 <= size) {
      uint32_t n = ReadBigEndian32(data + pos);
      pos += 4;
      // pos never exceeds size here, so the subtraction cannot wrap; an element claiming more
      // bytes than remain ends the walk.
      if (n > size - pos) return;
      LibloPacket(data + pos, n, sink);
      pos += n;
    }
    return;
  }
  LibloMessage(data, size, sink);
}

void LibloOn(benchmark::State& state, const Bytes& packet) {
  // Copied once, outside the loop; every iteration parses the same buffer.
  Bytes copy = packet;  // liblo's parser takes a writable buffer
  for (auto _ : state) {
    Sink sink;
    LibloPacket(copy.data(), copy.size(), sink);
    benchmark::DoNotOptimize(sink);
  }
}

void BM_Bundle_Ours(benchmark::State& s) { OursOn(s, TypicalBundle()); }
void BM_Bundle_Oscpack(benchmark::State& s) { OscpackOn(s, TypicalBundle()); }
void BM_Bundle_Liblo(benchmark::State& s) { LibloOn(s, TypicalBundle()); }
void BM_Message_Ours(benchmark::State& s) { OursOn(s, SingleMessage()); }
void BM_Message_Oscpack(benchmark::State& s) { OscpackOn(s, SingleMessage()); }
void BM_Message_Liblo(benchmark::State& s) { LibloOn(s, SingleMessage()); }
BENCHMARK(BM_Bundle_Ours);
BENCHMARK(BM_Bundle_Oscpack);
BENCHMARK(BM_Bundle_Liblo);
BENCHMARK(BM_Message_Ours);
BENCHMARK(BM_Message_Oscpack);
BENCHMARK(BM_Message_Liblo);

}  // namespace

int main(int argc, char** argv) {
  // Two baseline groups: the bundle runs are compared with BM_Bundle_Oscpack, the message runs
  // with BM_Message_Oscpack.
  return bench::RunWithRatios(argc, argv, {{"BM_Bundle_", "BM_Bundle_Oscpack"}, {"BM_Message_", "BM_Message_Oscpack"}});
}
