#include "net/sha256.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/net/net_test_util.h"

using namespace net;
using nettest::FromHex;
using nettest::ToHex;

namespace {

// The engines this processor runs; the SHA extensions are left out (and said
// so) where CPUID does not report them.
std::vector<Sha256Engine> Engines() {
  std::vector<Sha256Engine> out = {Sha256Engine::Portable};
  if (Sha256EngineAvailable(Sha256Engine::ShaExtensions)) out.push_back(Sha256Engine::ShaExtensions);
  return out;
}

const char* NameOf(Sha256Engine engine) { return engine == Sha256Engine::Portable ? "portable" : "SHA extensions"; }

std::string Sha256Hex(const std::string& message, size_t chunk, Sha256Engine engine) {
  Sha256Context context;
  context.engine = engine;
  const auto* p = reinterpret_cast<const uint8_t*>(message.data());
  for (size_t at = 0; at < message.size(); at += chunk)
    Sha256Update(context, p + at, std::min(chunk, message.size() - at));
  Sha256Digest d = Sha256Final(context);
  return ToHex(d.data(), d.size());
}

}  // namespace

// The standard's examples; each is also fed in uneven pieces so that the
// buffering across block edges is exercised, not only whole-block input.
TEST(Sha256, StandardExamples) {
  struct Case {
    std::string message;
    const char* digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnop"
       "qrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (Sha256Engine engine : Engines()) {
    for (const Case& c : cases) {
      for (size_t chunk : {size_t(1000000), size_t(1), size_t(63), size_t(64), size_t(65)}) {
        if (chunk == 1 && c.message.size() > 1000) continue;
        EXPECT_EQ(Sha256Hex(c.message, chunk, engine), c.digest)
            << NameOf(engine) << " length " << c.message.size() << " chunk " << chunk;
      }
    }
  }
}

// Message lengths around the padding edge (55/56 bytes need one or two final blocks).
TEST(Sha256, PaddingEdges) {
  for (Sha256Engine engine : Engines()) {
    EXPECT_EQ(Sha256Hex(std::string(55, 'a'), 64, engine),
              "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318")
        << NameOf(engine);
    EXPECT_EQ(Sha256Hex(std::string(56, 'a'), 64, engine),
              "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a")
        << NameOf(engine);
    EXPECT_EQ(Sha256Hex(std::string(64, 'a'), 64, engine),
              "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb")
        << NameOf(engine);
  }
}

TEST(HmacSha256, Rfc4231Cases) {
  struct Case {
    const char* name;
    std::vector<uint8_t> key;
    std::vector<uint8_t> data;
    const char* mac;  // case 5 is given truncated to 128 bits
  };
  auto text = [](const char* s) { return std::vector<uint8_t>(s, s + std::char_traits<char>::length(s)); };
  const std::vector<uint8_t> longKey(131, 0xaa);
  const Case cases[] = {
      {"1", std::vector<uint8_t>(20, 0x0b), text("Hi There"),
       "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {"2", text("Jefe"), text("what do ya want for nothing?"),
       "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {"3", std::vector<uint8_t>(20, 0xaa), std::vector<uint8_t>(50, 0xdd),
       "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
      {"4", FromHex("0102030405060708090a0b0c0d0e0f10111213141516171819"), std::vector<uint8_t>(50, 0xcd),
       "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
      {"5", std::vector<uint8_t>(20, 0x0c), text("Test With Truncation"), "a3b6167473100ee06e0c796c2955552b"},
      {"6", longKey, text("Test Using Larger Than Block-Size Key - Hash Key First"),
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
      {"7", longKey,
       text("This is a test using a larger than block-size key and a larger than block-size data. The key needs to "
            "be hashed before being used by the HMAC algorithm."),
       "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
  };
  for (const Case& c : cases) {
    const std::string expected = c.mac;
    Sha256Digest mac = HmacSha256(c.key.data(), c.key.size(), c.data.data(), c.data.size());
    EXPECT_EQ(ToHex(mac.data(), mac.size()).substr(0, expected.size()), expected) << "case " << c.name;
    // The key made ready once, on each engine, gives the same tag.
    for (Sha256Engine engine : Engines()) {
      const HmacSha256Key prepared = PrepareHmacSha256(c.key.data(), c.key.size(), engine);
      mac = HmacSha256(prepared, c.data.data(), c.data.size());
      EXPECT_EQ(ToHex(mac.data(), mac.size()).substr(0, expected.size()), expected)
          << "case " << c.name << " " << NameOf(engine);
    }
  }
}

// The portable code and the SHA extensions, each forced, agree on keys
// shorter than, as long as and longer than a block and on messages around
// every padding edge up to a whole datagram.
TEST(HmacSha256, ForcedEnginesGiveTheSameTags) {
  if (!Sha256EngineAvailable(Sha256Engine::ShaExtensions))
    GTEST_SKIP() << "this processor does not report the SHA extensions";
  EXPECT_EQ(FastestSha256Engine(), Sha256Engine::ShaExtensions);
  for (size_t keyLength : {0, 1, 32, 63, 64, 65, 131}) {
    std::vector<uint8_t> key(keyLength);
    for (size_t i = 0; i < keyLength; ++i) key[i] = uint8_t(i * 29 + keyLength);
    const HmacSha256Key portable = PrepareHmacSha256(key.data(), key.size(), Sha256Engine::Portable);
    const HmacSha256Key extensions = PrepareHmacSha256(key.data(), key.size(), Sha256Engine::ShaExtensions);
    for (size_t length : {0, 1, 55, 56, 63, 64, 65, 1200}) {
      std::vector<uint8_t> message(length);
      for (size_t i = 0; i < length; ++i) message[i] = uint8_t(i * 131 + 17);
      const Sha256Digest a = HmacSha256(portable, message.data(), message.size());
      EXPECT_EQ(a, HmacSha256(extensions, message.data(), message.size())) << keyLength << " " << length;
      EXPECT_EQ(a, HmacSha256(key.data(), key.size(), message.data(), message.size())) << keyLength << " " << length;
    }
  }
}

// A key of exactly one block is used as it is; one byte more is hashed first,
// which for this key gives a different result than using it raw.
TEST(HmacSha256, KeyLengthAroundBlockSize) {
  const std::vector<uint8_t> message = {'m'};
  std::vector<uint8_t> key64(64, 0x5a), key65(65, 0x5a);
  Sha256Digest a = HmacSha256(key64.data(), key64.size(), message.data(), message.size());
  Sha256Digest b = HmacSha256(key65.data(), key65.size(), message.data(), message.size());
  EXPECT_NE(a, b);
  Sha256Context hashed;
  Sha256Update(hashed, key65.data(), key65.size());
  Sha256Digest k = Sha256Final(hashed);
  EXPECT_EQ(HmacSha256(k.data(), k.size(), message.data(), message.size()), b);
}
