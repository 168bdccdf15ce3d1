/*
 * Carries tagged texts between plug-in and bridge inside authenticated data datagrams, built on
 * the datagram layer's header, tag and byte helpers. Outgoing texts wait either in unacked,
 * numbered from 1 and keyed by sequence, or in pendingLatest, one per tag. PackOutgoing packs them
 * into records and seals each batch as a datagram. AcceptDataFrame checks a datagram completely,
 * then updates replay and acknowledgement state and hands texts out through the reorder window or
 * the per-tag freshness map. Arm must run before either does anything, since both do nothing while
 * the channel is inactive.
 */
#include "net/session_channel.h"

namespace net {
namespace {

// Tags known to the plug-in, with direction, delivery kind and fallback file; the linear lookup
// returns the first entry whose tag matches.
constexpr SessionTagInfo kSessionTags[] = {
    {kTagClubControl, "ClubControl", true, true, "QuorlatineClubControl.txt"},
    {kTagTaxiStep, "TaxiStep", true, false, "QuorlatineTaxiStep.txt"},
    {kTagTaxiStepAck, "TaxiStepAck", false, false, "QuorlatineTaxiStepAck.txt"},
    {kTagTaxiExit, "TaxiExit", false, true, "QuorlatineTaxiExit.txt"},
    {kTagClubCameraEvent, "ClubCameraEvent", false, true, "QuorlatineClubCameraEvent.txt"},
    {kTagClubImpact, "ClubImpact", false, true, "QuorlatineClubImpact.txt"},
    {kTagClubEscortEvent, "ClubEscortEvent", false, true, "QuorlatineClubEscortEvent.txt"},
    {kTagClubUiState, "ClubUiState", false, false, "QuorlatineClubUiState.txt"},
    {kTagClientInfo, "ClientInfo", false, true, nullptr},
};

// A record begins with kind, tag and a little-endian 16-bit text length; a reliable record adds a
// little-endian 32-bit sequence, making 8 bytes before the text.
constexpr size_t kRecordHead = 4;
constexpr size_t kReliableHead = 8;

}  // namespace

const SessionTagInfo* FindSessionTag(uint8_t tag) {
  for (const SessionTagInfo& info : kSessionTags)
    if (info.tag == tag) return &info;
  return nullptr;
}

bool IsValidSessionText(std::string_view text) {
  if (text.size() > kMaxSessionText) return false;
  for (char c : text) {
    uint8_t b = uint8_t(c);
    // Only printable ASCII passes, so a tab or any byte above 0x7E refuses the whole text.
    if (b < 0x20 || b > 0x7E) return false;
  }
  return true;
}

uint64_t ResendInterval(uint32_t attempts) {
  // attempts 1 gives 150 ms, 2 gives 300 and 3 gives 600; from 4 on the shift stays at 3, so 1200
  // is cut to 1000. A count of 0 is treated like 1.
  uint32_t shift = attempts > 0 ? attempts - 1 : 0;
  if (shift > 3) shift = 3;
  uint64_t interval = uint64_t(150) << shift;
  return interval < 1000 ? interval : 1000;
}

void ReorderWindow::DeliverInOrder(uint32_t sequence, uint8_t tag, std::string text,
                                   std::vector<InboundMessage>& out) {
  // Compared in 64 bits so that the window's end cannot wrap.
  if (sequence < next || uint64_t(sequence) >= uint64_t(next) + kReorderWindow) return;
  // A sequence below next was already delivered and is dropped above; try_emplace keeps the first
  // copy of one that arrives twice while held.
  held.try_emplace(sequence, tag, std::move(text));
  // Releases only a run without gaps: with next 5 and 6 and 8 held, receiving 5 hands out 5 and 6
  // and leaves next at 7, with 8 still held.
  for (auto it = held.find(next); it != held.end() && it->first == next; it = held.find(next)) {
    out.push_back(InboundMessage{it->second.first, std::move(it->second.second), 1});
    held.erase(it);
    ++next;
  }
}

bool SessionChannel::QueueSessionMessage(uint8_t tag, const std::string& text, bool reliable) {
  if (!IsValidSessionText(text)) return false;
  if (reliable) return EnqueueReliable(tag, text);
  // A newer value for the same tag replaces one not yet packed.
  pendingLatest[tag] = text;
  return true;
}

bool SessionChannel::EnqueueReliable(uint8_t tag, const std::string& text) {
  // A full queue of 512 refuses new texts rather than dropping old ones; the text is checked here
  // too because EnqueueReliable is public.
  if (unacked.size() >= kMaxUnackedMessages || !IsValidSessionText(text)) return false;
  // Sequences start at 1, and a reliable record carrying 0 is refused on parsing.
  unacked.emplace(nextReliable, UnackedMessage{tag, text, 0, 0});
  ++nextReliable;
  return true;
}

void SessionChannel::Arm(const SessionKey& clientToBridge, const SessionKey& bridgeToClient, uint16_t heartbeatMs,
                         uint64_t now) {
  clientToBridgeKey = clientToBridge;
  bridgeToClientKey = bridgeToClient;
  // The HMAC keys are prepared once here so every datagram's tag reuses them.
  clientToBridgeMac = PrepareHmacSha256(clientToBridge.data(), clientToBridge.size());
  bridgeToClientMac = PrepareHmacSha256(bridgeToClient.data(), bridgeToClient.size());
  active = true;
  // Datagram numbering and the replay window restart with the new keys, while nextReliable,
  // acknowledged and reorder keep running so reliable texts carry over a new handshake.
  datagramCounter = 0;
  highestInbound = 0;
  replayBits = 0;
  freshness.clear();
  // attempts 0 makes each unacked text due at the next PackOutgoing.
  for (auto& [sequence, message] : unacked) {
    message.lastSend = 0;
    message.attempts = 0;
  }
  // Makes the first PackOutgoing after arming send at least an ack record.
  ackOwed = true;
  // A heartbeat of 0 from the hello means the default 1000 ms.
  heartbeat = heartbeatMs == 0 ? kDefaultHeartbeatMs : heartbeatMs;
  lastReceive = now;
}

void SessionChannel::Disarm() {
  active = false;
  // Unacked reliable texts stay queued and go out again after the next Arm; pending latest values
  // are lost.
  pendingLatest.clear();
}

bool SessionChannel::WriteRecord(std::vector<uint8_t>& buffer, uint8_t kind, uint8_t tag, std::string_view text,
                                 uint32_t sequence) {
  // An ack record must be empty; the 1100-byte limit in IsValidSessionText keeps the length within
  // 16 bits.
  if (!IsValidSessionText(text) || (kind == kAckRecord && !text.empty())) return false;
  buffer.push_back(kind);
  buffer.push_back(tag);
  AppendU16LE(buffer, uint16_t(text.size()));
  if (kind == kReliableRecord) AppendU32LE(buffer, sequence);
  buffer.insert(buffer.end(), text.begin(), text.end());
  return true;
}

bool SessionChannel::ParseRecords(const uint8_t* payload, int32_t length, std::vector<WireRecord>& out) {
  out.clear();
  // A negative length or null data with bytes refuses; zero bytes parse to no records.
  if (length < 0 || (payload == nullptr && length > 0)) return false;
  size_t at = 0;
  const size_t end = size_t(length);
  while (at < end) {
    // Each record must leave room for its head, else the payload is truncated.
    if (end - at < kRecordHead) return false;
    WireRecord record;
    record.kind = payload[at];
    record.tag = payload[at + 1];
    const size_t textLength = ReadU16LE(payload + at + 2);
    size_t head = kRecordHead;
    if (record.kind == kReliableRecord) {
      if (end - at < kReliableHead) return false;
      record.sequence = ReadU32LE(payload + at + 4);
      // Sequence 0 is never assigned, since reliable numbering starts at 1.
      if (record.sequence == 0) return false;
      head = kReliableHead;
    } else if (record.kind != kLatestRecord && record.kind != kAckRecord) {
      return false;
    }
    // The subtraction cannot wrap because end - at is at least head here.
    if (textLength > kMaxSessionText || textLength > end - at - head) return false;
    if (record.kind == kAckRecord && textLength > 0) return false;
    record.text.assign(reinterpret_cast<const char*>(payload + at + head), textLength);
    // Any bad record refuses the whole payload, leaving out with only the records before it.
    if (!IsValidSessionText(record.text)) return false;
    out.push_back(std::move(record));
    at += head + textLength;
  }
  return true;
}

void SessionChannel::FlushPendingRecords(std::vector<uint8_t>& records, std::vector<std::vector<uint8_t>>& out) {
  if (records.empty()) return;
  // Counts before building, so the first datagram after Arm carries sequence 1, never 0.
  ++datagramCounter;
  // The ack field is next - 1, the highest reliable sequence delivered in order, or 0 before any.
  out.push_back(BuildDatagram(kDataDatagram, clientToBridgeMac, sessionId, datagramCounter, reorder.next - 1, records));
  records.clear();
}

std::vector<std::vector<uint8_t>> SessionChannel::PackOutgoing(uint64_t now, bool force) {
  std::vector<std::vector<uint8_t>> out;
  if (!active) return out;
  std::vector<uint8_t> records;
  records.reserve(kMaxDatagramPayload);
  bool appended = false;

  // With acknowledged 10 only sequences up to 74 may go out; the map is ordered, so the loop stops
  // at the first one beyond.
  const uint64_t windowEnd = uint64_t(acknowledged) + kSendWindow;  // last sequence that may go out
  for (auto& [sequence, message] : unacked) {
    if (sequence > windowEnd) break;
    // A text never sent is due at once; otherwise it waits ResendInterval of its attempts since
    // its last send.
    const bool due = message.attempts == 0 || now - message.lastSend >= ResendInterval(message.attempts);
    if (!due) continue;
    // A record that would overflow the payload first seals the records gathered so far; with none
    // gathered the flush does nothing.
    if (records.size() + kReliableHead + message.text.size() > size_t(kMaxDatagramPayload))
      FlushPendingRecords(records, out);
    WriteRecord(records, kReliableRecord, message.tag, message.text, sequence);
    ++message.attempts;
    message.lastSend = now;
    appended = true;
  }

  // Latest values follow the reliable ones, possibly in the same datagram, and are sent once
  // before the map is cleared.
  for (const auto& [tag, text] : pendingLatest) {
    if (!records.empty() && records.size() + kRecordHead + text.size() > size_t(kMaxDatagramPayload))
      FlushPendingRecords(records, out);
    WriteRecord(records, kLatestRecord, tag, text, 0);
    appended = true;
  }
  pendingLatest.clear();

  if (!appended) {
    // With nothing else to send, an ack record still goes out when forced, owed, never sent
    // before, or once the heartbeat has passed: with heartbeat 1000 and lastSend 4000 it stays
    // quiet at 4500 and sends a keep-alive at 5000.
    const bool quiet = !force && !ackOwed && sentOnce && now - lastSend < heartbeat;
    if (!quiet) WriteRecord(records, kAckRecord, 0, {}, 0);
  }
  // Seals whatever remains; an empty buffer yields no datagram.
  FlushPendingRecords(records, out);

  // Send state changes only when a datagram was produced.
  if (!out.empty()) {
    lastSend = now;
    ackOwed = false;
    sentOnce = true;
  }
  return out;
}

bool SessionChannel::AcceptDataFrame(const uint8_t* bytes, int32_t length, uint64_t now,
                                     std::vector<InboundMessage>& out) {
  // Everything is checked before anything changes: a refused datagram only
  // counts, whatever part of it was bad.
  DatagramHeader header;
  std::vector<WireRecord> records;
  const bool valid = [&] {
    if (!active || !ParseDatagramHeader(bytes, length, header)) return false;
    if (header.kind != kDataDatagram || header.sessionId != sessionId) return false;
    if (!VerifyPacketTag(bytes, length, bridgeToClientMac)) return false;
    const uint32_t s = header.sequence;
    if (s == 0) return false;
    // Sequences above highestInbound are new; older ones must lie within 64 and not be marked yet.
    if (s <= highestInbound) {
      const uint32_t age = highestInbound - s;
      // With highestInbound 100, sequence 36 is too old, and 98 is refused when bit 2 is already
      // set.
      if (age >= kReplayWindow || (replayBits >> age) & 1u) return false;
    }
    return ParseRecords(bytes + header.payloadOffset, header.payloadLength, records);
  }();
  if (!valid) {
    ++rejected;
    return false;
  }

  const uint32_t s = header.sequence;
  if (s > highestInbound) {
    const uint32_t advance = s - highestInbound;
    // Moving from 100 to 103 shifts the bits by 3 and marks bit 0; a jump of 64 or more forgets
    // every older mark.
    replayBits = advance < kReplayWindow ? (replayBits << advance) | 1u : 1u;
    highestInbound = s;
  } else {
    replayBits |= uint64_t(1) << (highestInbound - s);
  }
  lastReceive = now;

  // Acknowledgements only move forward and must name a sequence already handed out; ack 7 drops
  // unacked 1 through 7.
  if (header.ack > acknowledged && header.ack < nextReliable) {
    unacked.erase(unacked.begin(), unacked.upper_bound(header.ack));
    acknowledged = header.ack;
  }

  // Ack records carry nothing beyond the header's ack and are skipped here.
  for (WireRecord& record : records) {
    if (record.kind == kReliableRecord) {
      // Every reliable record, even a repeat the window drops, makes an ack owed so the next
      // PackOutgoing acknowledges it.
      ackOwed = true;
      reorder.DeliverInOrder(record.sequence, record.tag, std::move(record.text), out);
    } else if (record.kind == kLatestRecord) {
      // Freshness starts at 0 for a new tag and accepted sequences are at least 1, so a tag's
      // first value always passes; a second value for the same tag in one datagram does not.
      auto [it, inserted] = freshness.try_emplace(record.tag, 0);
      if (it->second < s) {
        it->second = s;
        out.push_back(InboundMessage{record.tag, std::move(record.text), 0});
      }
    }
  }
  return true;
}

}  // namespace net
