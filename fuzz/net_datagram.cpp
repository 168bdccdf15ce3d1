// Feeds a series of datagrams to one armed session channel. Each frame of the
// input is a 2-byte little-endian length and that many bytes: header and
// payload. The harness appends the tag under the channel's key, so the
// fuzzer's datagrams reach the sequence, replay and record checks behind it;
// a frame whose length has the top bit set goes in as it is, unsigned. A run
// is a session of at most kFramesPerRun datagrams: one datagram holds any
// number of records with sequences of its own choosing, so every window edge
// is within reach of a few, and the bytes after that only cost time (and
// libFuzzer's bookkeeping of every count the run touches, which grows with
// the datagrams a run holds: 32 keep the coverage of 48 at a third more runs
// a second). Every run starts from one armed channel made once per process.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "net/datagram.h"
#include "net/session_channel.h"
#include "net/sha256.h"

using namespace net;

namespace {

constexpr uint32_t kId = 0x01020304u;
constexpr int kFramesPerRun = 32;

SessionKey Key(uint8_t seed) {
  SessionKey key;
  for (size_t i = 0; i < key.size(); ++i) key[i] = uint8_t(seed ^ (i * 13));
  return key;
}

void Require(bool condition) {
  if (!condition) std::abort();
}

void CheckChannel(const SessionChannel& c) {
  for (const auto& [sequence, held] : c.reorder.held) {
    Require(sequence >= c.reorder.next && uint64_t(sequence) < uint64_t(c.reorder.next) + kReorderWindow);
    Require(IsValidSessionText(held.second));
  }
  for (const auto& [sequence, message] : c.unacked) Require(sequence > c.acknowledged && sequence < c.nextReliable);
}

// The channel with five reliable messages queued, armed and packed once.
SessionChannel ArmedChannel(const SessionKey& toBridge, const SessionKey& toClient) {
  SessionChannel channel(kId);
  for (int i = 0; i < 5; ++i) channel.QueueSessionMessage(kTagClubImpact, "hit", true);
  channel.Arm(toBridge, toClient, 0, 1);
  channel.PackOutgoing(1, false);
  return channel;
}

// Both direction keys and their prepared MAC states and the armed channel,
// made once per process, and the buffers each frame fills again: a run then
// costs what its datagrams cost.
struct Keys {
  SessionKey toBridge = Key(1), toClient = Key(2);
  HmacSha256Key toBridgeMac = PrepareHmacSha256(toBridge.data(), toBridge.size());
  HmacSha256Key toClientMac = PrepareHmacSha256(toClient.data(), toClient.size());
  SessionChannel armed = ArmedChannel(toBridge, toClient);
  std::vector<uint8_t> datagram;
  std::vector<InboundMessage> inbox;
  std::vector<WireRecord> records;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Keys keys;
  SessionChannel channel = keys.armed;

  uint64_t now = 10;
  size_t at = 0;
  for (int frame = 0; frame < kFramesPerRun && size - at >= 2; ++frame) {
    const uint16_t word = uint16_t(data[at] | (data[at + 1] << 8));
    at += 2;
    const bool raw = (word & 0x8000) != 0;
    size_t length = word & 0x7FFF;
    if (length > size - at) length = size - at;
    std::vector<uint8_t>& d = keys.datagram;
    d.assign(data + at, data + at + length);
    at += length;
    if (!raw) {
      Sha256Digest mac = HmacSha256(keys.toClientMac, d.data(), d.size());
      d.insert(d.end(), mac.begin(), mac.begin() + kDatagramTagSize);
      Require(VerifyPacketTag(d.data(), int32_t(d.size()), keys.toClientMac) == (d.size() >= size_t(kMinDatagramSize)));
    }
    DatagramHeader header;
    const bool parsed = ParseDatagramHeader(d.data(), int32_t(d.size()), header);
    if (parsed) Require(header.payloadOffset == 16 && header.payloadLength == int32_t(d.size()) - 32);

    const uint32_t rejected = channel.rejected;
    const uint32_t highest = channel.highestInbound;
    std::vector<InboundMessage>& inbox = keys.inbox;
    inbox.clear();
    const bool accepted = channel.AcceptDataFrame(d.data(), int32_t(d.size()), now, inbox);
    if (accepted) {
      Require(parsed && header.kind == kDataDatagram && header.sessionId == kId && header.sequence != 0);
      Require(channel.rejected == rejected && channel.lastReceive == now);
    } else {
      Require(channel.rejected == rejected + 1 && inbox.empty() && channel.highestInbound == highest);
    }
    for (const InboundMessage& m : inbox) Require(IsValidSessionText(m.text) && m.reliable <= 1);
    CheckChannel(channel);

    now += 37;
    for (const auto& out : channel.PackOutgoing(now, false)) {
      DatagramHeader h;
      Require(ParseDatagramHeader(out.data(), int32_t(out.size()), h));
      Require(VerifyPacketTag(out.data(), int32_t(out.size()), keys.toBridgeMac));
      Require(SessionChannel::ParseRecords(out.data() + h.payloadOffset, h.payloadLength, keys.records));
    }
  }
  return 0;
}
