// Feeds arbitrary bytes to the record parser. A payload that parses must be
// written back byte for byte by the record writer; it then travels, sealed
// under the channel's key, through a channel's acceptance and delivery.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "net/datagram.h"
#include "net/session_channel.h"

using namespace net;

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0x7FFFFFFF) return 0;
  std::vector<WireRecord> records;
  if (!SessionChannel::ParseRecords(data, int32_t(size), records)) return 0;

  std::vector<uint8_t> again;
  for (const WireRecord& r : records) {
    Require(r.kind >= kReliableRecord && r.kind <= kAckRecord);
    Require((r.kind == kReliableRecord) == (r.sequence != 0));
    Require(SessionChannel::WriteRecord(again, r.kind, r.tag, r.text, r.sequence));
  }
  Require(again.size() == size && (size == 0 || std::equal(again.begin(), again.end(), data)));
  if (size > size_t(kMaxDatagramPayload)) return 0;

  SessionKey key = {};
  key[0] = 7;
  SessionChannel channel(9);
  channel.Arm({}, key, 0, 0);
  const std::vector<uint8_t> payload(data, data + size);
  size_t reliable = 0;
  for (const WireRecord& r : records) reliable += r.kind == kReliableRecord;
  // The same records twice: the second copy is a replay and must be refused.
  for (uint32_t round = 0; round < 2; ++round) {
    const std::vector<uint8_t> d = BuildDatagram(kDataDatagram, key, 9, 1, 0, payload);
    channel.ackOwed = false;
    std::vector<InboundMessage> inbox;
    const bool accepted = channel.AcceptDataFrame(d.data(), int32_t(d.size()), 5, inbox);
    Require(accepted == (round == 0));
    Require(channel.ackOwed == (accepted && reliable > 0));
    Require(inbox.size() <= records.size());
    for (const auto& [sequence, held] : channel.reorder.held)
      Require(sequence > channel.reorder.next && uint64_t(sequence) < uint64_t(channel.reorder.next) + kReorderWindow);
  }
  return 0;
}
