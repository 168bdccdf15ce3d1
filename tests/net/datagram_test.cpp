/*
 * Checks the datagram format: BuildDatagram lays out a 16-byte header, the payload and a 16-byte
 * tag. ParseDatagramHeader checks magic, version, kind and the whole length before filling a
 * DatagramHeader. VerifyPacketTag recomputes the tag with the session key. The whole datagram runs
 * from 32 bytes with an empty payload up to 1200, and the tag is the first 16 bytes of HMAC-SHA256
 * over everything before it. The little-endian readers and writers are tested at every alignment.
 */
#include "net/datagram.h"

#include <gtest/gtest.h>

#include <vector>

#include "net/sha256.h"
#include "tests/net/net_test_util.h"

using namespace net;
using nettest::FromHex;
using nettest::KeyOf;
using nettest::ToHex;

// One datagram pinned byte for byte; its tag was computed independently with
// an outside HMAC tool over the same 22 bytes and key 00..1f.
TEST(BuildDatagram, KnownBytes) {
  SessionKey key;
  for (size_t i = 0; i < key.size(); ++i) key[i] = uint8_t(i);
  const std::vector<uint8_t> payload = {0x02, 0x08, 0x02, 0x00, 'h', 'i'};
  // A 6-byte payload gives 16 + 6 + 16 = 38 bytes, with the payload starting at offset 16.
  std::vector<uint8_t> d = BuildDatagram(kDataDatagram, key, 0x11223344u, 5, 2, payload);
  EXPECT_EQ(ToHex(d.data(), d.size()),
            "5a510103443322110500000002000000020802006869"
            "819c4da0fb3443f5f40a5ccb42c3c1c0");
  EXPECT_TRUE(VerifyPacketTag(d.data(), int32_t(d.size()), key));
  DatagramHeader h;
  ASSERT_TRUE(ParseDatagramHeader(d.data(), int32_t(d.size()), h));
  EXPECT_EQ(h.kind, kDataDatagram);
  EXPECT_EQ(h.sessionId, 0x11223344u);
  EXPECT_EQ(h.sequence, 5u);
  EXPECT_EQ(h.ack, 2u);
  EXPECT_EQ(h.payloadOffset, 16);
  EXPECT_EQ(h.payloadLength, 6);
}

TEST(BuildDatagram, PayloadLimits) {
  const SessionKey key = KeyOf(1);
  struct Case {
    size_t payload;
    size_t whole;  // 0: nothing is built
  } cases[] = {{0, 32}, {1, 33}, {1168, 1200}, {1169, 0}, {4000, 0}};
  for (const Case& c : cases) {
    std::vector<uint8_t> d = BuildDatagram(kDataDatagram, key, 7, 1, 0, std::vector<uint8_t>(c.payload, 0x41));
    ASSERT_EQ(d.size(), c.whole) << c.payload;
    if (c.whole == 0) continue;
    DatagramHeader h;
    ASSERT_TRUE(ParseDatagramHeader(d.data(), int32_t(d.size()), h));
    EXPECT_EQ(h.payloadLength, int32_t(c.payload));
    EXPECT_TRUE(VerifyPacketTag(d.data(), int32_t(d.size()), key));
  }
}

TEST(ParseDatagramHeader, LengthsMagicVersionKind) {
  std::vector<uint8_t> buffer(1300, 0);
  auto header = [&](uint8_t m0, uint8_t m1, uint8_t version, uint8_t kind) {
    buffer[0] = m0;
    buffer[1] = m1;
    buffer[2] = version;
    buffer[3] = kind;
  };
  struct Case {
    uint8_t m0, m1, version, kind;
    int32_t length;
    bool ok;
  } cases[] = {
      {'Z', 'Q', 1, 3, 32, true},    {'Z', 'Q', 1, 3, 1200, true},  {'Z', 'Q', 1, 3, 31, false},
      {'Z', 'Q', 1, 3, 1201, false}, {'Z', 'Q', 1, 3, 0, false},    {'Z', 'Q', 1, 3, -1, false},
      {'Z', 'Q', 1, 3, INT32_MIN, false},
      {'Z', 'Q', 1, 0, 32, false},   {'Z', 'Q', 1, 1, 32, true},    {'Z', 'Q', 1, 2, 32, true},
      {'Z', 'Q', 1, 4, 32, true},    {'Z', 'Q', 1, 5, 32, false},   {'Z', 'Q', 1, 255, 32, false},
      {'Q', 'Z', 1, 3, 32, false},   {'z', 'Q', 1, 3, 32, false},   {'Z', 'Q', 0, 3, 32, false},
      {'Z', 'Q', 2, 3, 32, false},
  };
  for (const Case& c : cases) {
    header(c.m0, c.m1, c.version, c.kind);
    DatagramHeader h;
    // Set to a value no accepted header has, to show a refused parse writes nothing to the result.
    h.kind = 99;
    EXPECT_EQ(ParseDatagramHeader(buffer.data(), c.length, h), c.ok)
        << "kind " << int(c.kind) << " length " << c.length << " version " << int(c.version);
    if (!c.ok) {
      EXPECT_EQ(h.kind, 99) << "a refused header leaves the result alone";
    }
  }
  DatagramHeader h;
  EXPECT_FALSE(ParseDatagramHeader(nullptr, 32, h));
}

// Every single changed byte, anywhere, is caught; so are a wrong key and a
// datagram too short to hold a tag.
TEST(VerifyPacketTag, AnyChangedByteFails) {
  const SessionKey key = KeyOf(9);
  std::vector<uint8_t> payload(40);
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = uint8_t(0x20 + i);
  const std::vector<uint8_t> d = BuildDatagram(kDataDatagram, key, 0xCAFEF00Du, 77, 12, payload);
  ASSERT_TRUE(VerifyPacketTag(d.data(), int32_t(d.size()), key));
  for (size_t i = 0; i < d.size(); ++i) {
    // Low bit, high bit and all bits of every byte: header, payload and tag alike.
    for (uint8_t flip : {uint8_t(0x01), uint8_t(0x80), uint8_t(0xFF)}) {
      std::vector<uint8_t> bad = d;
      bad[i] ^= flip;
      EXPECT_FALSE(VerifyPacketTag(bad.data(), int32_t(bad.size()), key)) << "byte " << i;
    }
  }
  EXPECT_FALSE(VerifyPacketTag(d.data(), int32_t(d.size()), KeyOf(10)));
  // Dropping the last byte shifts the tag window: no longer valid.
  EXPECT_FALSE(VerifyPacketTag(d.data(), int32_t(d.size()) - 1, key));
  const std::vector<uint8_t> empty = BuildDatagram(kDataDatagram, key, 1, 1, 0, {});
  // An empty payload gives the 32-byte minimum, which still verifies. 31 bytes cannot hold header
  // and tag, and a negative length is refused.
  EXPECT_TRUE(VerifyPacketTag(empty.data(), 32, key));
  EXPECT_FALSE(VerifyPacketTag(empty.data(), 31, key));
  EXPECT_FALSE(VerifyPacketTag(empty.data(), -5, key));
}

// The tag is the first half of the full MAC over everything before it.
TEST(VerifyPacketTag, TagIsTruncatedMac) {
  const SessionKey key = KeyOf(3);
  const std::vector<uint8_t> d = BuildDatagram(kClientHello, key, 42, 1, 0, std::vector<uint8_t>(20, 0x11));
  // 20 payload bytes plus 32 fixed bytes; the MAC covers the first 36 bytes, and its first 16
  // bytes must equal the trailing 16.
  ASSERT_EQ(d.size(), 52u);
  Sha256Digest mac = HmacSha256(key.data(), key.size(), d.data(), d.size() - 16);
  EXPECT_TRUE(std::equal(mac.begin(), mac.begin() + 16, d.end() - 16));
}

TEST(LittleEndian, ReadAtAnyAlignmentAndRoundTrip) {
  const std::vector<uint8_t> bytes = FromHex("0011223344556677");
  const uint32_t expected[] = {0x33221100u, 0x44332211u, 0x55443322u, 0x66554433u, 0x77665544u};
  // Offsets 0 to 4 read from unaligned addresses; each read takes the lowest address as the lowest
  // byte, and writing it back reproduces the same four bytes.
  for (size_t offset = 0; offset < 5; ++offset) {
    EXPECT_EQ(ReadU32LE(bytes.data() + offset), expected[offset]) << offset;
    std::vector<uint8_t> out;
    AppendU32LE(out, ReadU32LE(bytes.data() + offset));
    EXPECT_EQ(out, std::vector<uint8_t>(bytes.begin() + offset, bytes.begin() + offset + 4));
  }
  std::vector<uint8_t> out;
  // 0xFFFFFFFE is written as fe ff ff ff, and 0xBEEF then follows as ef be, so the 16-bit read at
  // offset 4 recovers it.
  AppendU32LE(out, 0xFFFFFFFEu);
  AppendU16LE(out, 0xBEEF);
  EXPECT_EQ(ToHex(out.data(), out.size()), "feffffffefbe");
  EXPECT_EQ(ReadU16LE(out.data() + 4), 0xBEEF);
}
