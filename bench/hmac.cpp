// The tag of a full 1200-byte datagram: the plug-in's own HMAC-SHA256 against
// OpenSSL's on the same bytes and key. BM_HmacRatio times both in one run and
// reports own / OpenSSL as "ratio" (below 1 means ours is faster). The host
// build carries ASan and UBSan in our code but not in OpenSSL, so the ratio
// there is pessimistic; configure with -DQL_SANITIZE=OFF for the plain figure.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "net/datagram.h"
#include "net/sha256.h"

using namespace net;

namespace {

struct Input {
  net::SessionKey key;
  std::vector<uint8_t> datagram;
  Input() : datagram(net::kMaxDatagramSize) {
    for (size_t i = 0; i < key.size(); ++i) key[i] = uint8_t(i * 31 + 7);
    for (size_t i = 0; i < datagram.size(); ++i) datagram[i] = uint8_t(i * 131 + 17);
  }
};

const Input& Data() {
  static const Input input;
  return input;
}

// What the tag covers: everything but the last 16 bytes.
size_t Covered() { return Data().datagram.size() - net::kDatagramTagSize; }

net::Sha256Digest Own() {
  const Input& in = Data();
  return net::HmacSha256(in.key.data(), in.key.size(), in.datagram.data(), Covered());
}

net::Sha256Digest Theirs() {
  const Input& in = Data();
  net::Sha256Digest mac;
  unsigned int length = 0;
  HMAC(EVP_sha256(), in.key.data(), int(in.key.size()), in.datagram.data(), Covered(), mac.data(), &length);
  return mac;
}

void BM_OwnHmac(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(Own());
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Covered()));
}
BENCHMARK(BM_OwnHmac);

void BM_OpenSslHmac(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(Theirs());
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Covered()));
}
BENCHMARK(BM_OpenSslHmac);

void BM_HmacRatio(benchmark::State& state) {
  if (Own() != Theirs()) {
    state.SkipWithError("the two MACs differ");
    return;
  }
  using Clock = std::chrono::steady_clock;
  Clock::duration own{}, theirs{};
  for (auto _ : state) {
    auto t0 = Clock::now();
    for (int i = 0; i < 64; ++i) benchmark::DoNotOptimize(Own());
    auto t1 = Clock::now();
    for (int i = 0; i < 64; ++i) benchmark::DoNotOptimize(Theirs());
    auto t2 = Clock::now();
    own += t1 - t0;
    theirs += t2 - t1;
  }
  state.counters["ratio"] = theirs.count() > 0 ? double(own.count()) / double(theirs.count()) : 0.0;
}
BENCHMARK(BM_HmacRatio);

}  // namespace

BENCHMARK_MAIN();
