// The tag of a full 1200-byte datagram: the plug-in's own HMAC-SHA256 against
// OpenSSL's on the same bytes and key. The baseline is OpenSSL with its key
// set once (what a session keeps for each direction); OpenSSL's one-shot
// HMAC(), which sets the key up on every call, and our portable engine are
// printed beside it.
#include <benchmark/benchmark.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstdint>
#include <vector>

#include "bench/ratio_reporter.h"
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

// OpenSSL's MAC with the key set once; every tag re-starts from the kept
// pad states.
class OpenSslKeptKey {
 public:
  OpenSslKeptKey() {
    mac_ = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    ctx_ = EVP_MAC_CTX_new(mac_);
    char digest[] = "SHA256";
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                                 OSSL_PARAM_construct_end()};
    EVP_MAC_init(ctx_, Data().key.data(), Data().key.size(), params);
  }
  ~OpenSslKeptKey() {
    EVP_MAC_CTX_free(ctx_);
    EVP_MAC_free(mac_);
  }
  net::Sha256Digest Tag(const uint8_t* bytes, size_t length) {
    net::Sha256Digest out;
    size_t written = 0;
    EVP_MAC_init(ctx_, nullptr, 0, nullptr);
    EVP_MAC_update(ctx_, bytes, length);
    EVP_MAC_final(ctx_, out.data(), &written, out.size());
    return out;
  }

 private:
  EVP_MAC* mac_ = nullptr;
  EVP_MAC_CTX* ctx_ = nullptr;
};

net::Sha256Digest OpenSslOneShot() {
  const Input& in = Data();
  net::Sha256Digest mac;
  unsigned int length = 0;
  HMAC(EVP_sha256(), in.key.data(), int(in.key.size()), in.datagram.data(), Covered(), mac.data(), &length);
  return mac;
}

void Bytes(benchmark::State& state) { state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Covered())); }

void BM_OpenSslKeptKey(benchmark::State& state) {
  OpenSslKeptKey openssl;
  for (auto _ : state) benchmark::DoNotOptimize(openssl.Tag(Data().datagram.data(), Covered()));
  Bytes(state);
}
BENCHMARK(BM_OpenSslKeptKey);

void BM_OpenSslOneShot(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(OpenSslOneShot());
  Bytes(state);
}
BENCHMARK(BM_OpenSslOneShot);

// Ours with the key made ready once, on the engine the plug-in picks here.
void BM_OwnPreparedKey(benchmark::State& state) {
  const Input& in = Data();
  const HmacSha256Key key = PrepareHmacSha256(in.key.data(), in.key.size());
  OpenSslKeptKey openssl;
  if (HmacSha256(key, in.datagram.data(), Covered()) != openssl.Tag(in.datagram.data(), Covered())) {
    state.SkipWithError("the two MACs differ");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(HmacSha256(key, in.datagram.data(), Covered()));
  state.SetLabel(FastestSha256Engine() == Sha256Engine::ShaExtensions ? "SHA extensions" : "portable");
  Bytes(state);
}
BENCHMARK(BM_OwnPreparedKey);

// The portable engine forced, for machines without the extensions.
void BM_OwnPreparedKeyPortable(benchmark::State& state) {
  const Input& in = Data();
  const HmacSha256Key key = PrepareHmacSha256(in.key.data(), in.key.size(), Sha256Engine::Portable);
  for (auto _ : state) benchmark::DoNotOptimize(HmacSha256(key, in.datagram.data(), Covered()));
  Bytes(state);
}
BENCHMARK(BM_OwnPreparedKeyPortable);

// Ours from the raw key, as the one-shot HMAC().
void BM_OwnOneShot(benchmark::State& state) {
  const Input& in = Data();
  if (HmacSha256(in.key.data(), in.key.size(), in.datagram.data(), Covered()) != OpenSslOneShot()) {
    state.SkipWithError("the two MACs differ");
    return;
  }
  for (auto _ : state)
    benchmark::DoNotOptimize(HmacSha256(in.key.data(), in.key.size(), in.datagram.data(), Covered()));
  Bytes(state);
}
BENCHMARK(BM_OwnOneShot);

}  // namespace

int main(int argc, char** argv) { return bench::RunWithRatios(argc, argv, "BM_OpenSslKeptKey"); }
