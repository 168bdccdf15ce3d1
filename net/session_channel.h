#pragma once
// The per-session transport inside data datagrams: short printable texts, each
// labelled with a tag, sent either reliably (numbered, acknowledged, resent
// until acknowledged, delivered in order exactly once) or as a latest value
// (sent once; only the newest per tag counts). Times are passed in (ms of the
// tick clock), so every decision here is a function of its arguments.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "net/datagram.h"

namespace net {

enum SessionTag : uint8_t {
  kTagClubControl = 1,
  kTagTaxiStep = 2,
  kTagTaxiStepAck = 3,
  kTagTaxiExit = 4,
  kTagClubCameraEvent = 5,
  kTagClubImpact = 6,
  kTagClubEscortEvent = 7,
  kTagClubUiState = 8,
  kTagClientInfo = 9,
};

struct SessionTagInfo {
  uint8_t tag;
  const char* name;
  bool inbound;          // bridge -> plug-in
  bool reliable;         // otherwise a latest value
  const char* fallbackFile;  // the file that carries the text without a session; nullptr when none
};
// The description of a known tag, nullptr for any other (the channel itself
// carries every tag 0..255).
const SessionTagInfo* FindSessionTag(uint8_t tag);

enum RecordKind : uint8_t {
  kReliableRecord = 1,
  kLatestRecord = 2,
  kAckRecord = 3,  // acknowledgement or keep-alive; carries no text
};

constexpr size_t kMaxSessionText = 1100;
constexpr size_t kMaxUnackedMessages = 512;
constexpr uint32_t kSendWindow = 64;
constexpr uint32_t kReorderWindow = 128;
constexpr uint32_t kReplayWindow = 64;
constexpr uint64_t kDefaultHeartbeatMs = 1000;

// At most 1100 bytes, each 0x20..0x7E; the empty text is valid.
bool IsValidSessionText(std::string_view text);
// The wait after the attempts-th send before the next: 150, 300, 600, then 1000 ms.
uint64_t ResendInterval(uint32_t attempts);

struct WireRecord {
  uint8_t kind = 0;
  uint8_t tag = 0;
  uint32_t sequence = 0;  // 0 unless kind 1
  std::string text;
};

struct InboundMessage {
  uint8_t tag = 0;
  std::string text;
  uint8_t reliable = 0;  // 1 for a reliable record, 0 for a latest value
};

struct UnackedMessage {
  uint8_t tag = 0;
  std::string text;
  uint64_t lastSend = 0;  // 0: not sent yet
  uint32_t attempts = 0;
};

struct ReorderWindow {
  uint32_t next = 1;
  std::map<uint32_t, std::pair<uint8_t, std::string>> held;  // sequences in [next, next + 127]

  // Holds s when it lies in the window (the first copy stays), then releases
  // every held record from next on that has no gap before it.
  void DeliverInOrder(uint32_t sequence, uint8_t tag, std::string text, std::vector<InboundMessage>& out);
};

struct SessionChannel {
  explicit SessionChannel(uint32_t id = 0) : sessionId(id) {}

  uint32_t sessionId;
  uint64_t heartbeat = kDefaultHeartbeatMs;
  uint64_t lastReceive = 0;
  uint64_t lastSend = 0;
  bool active = false;
  bool ackOwed = false;
  bool sentOnce = false;
  SessionKey clientToBridgeKey = {};
  SessionKey bridgeToClientKey = {};
  // The same keys made ready once per arming, for every datagram's tag.
  HmacSha256Key clientToBridgeMac = PrepareHmacSha256(clientToBridgeKey.data(), clientToBridgeKey.size());
  HmacSha256Key bridgeToClientMac = PrepareHmacSha256(bridgeToClientKey.data(), bridgeToClientKey.size());
  uint32_t datagramCounter = 0;
  uint32_t highestInbound = 0;
  uint64_t replayBits = 0;  // bit d: sequence highestInbound - d was accepted
  uint32_t nextReliable = 1;
  uint32_t acknowledged = 0;
  std::map<uint32_t, UnackedMessage> unacked;
  ReorderWindow reorder;
  std::map<uint8_t, uint32_t> freshness;  // per tag, datagram sequence of the newest latest value delivered
  std::map<uint8_t, std::string> pendingLatest;
  uint32_t rejected = 0;

  // False for an invalid text or, when reliable, a full unacked queue.
  bool QueueSessionMessage(uint8_t tag, const std::string& text, bool reliable);
  bool EnqueueReliable(uint8_t tag, const std::string& text);

  // At a server hello: new keys, fresh counters and replay window, unacked
  // texts sent again at once. Reliable numbering and in-order delivery run on.
  void Arm(const SessionKey& clientToBridge, const SessionKey& bridgeToClient, uint16_t heartbeatMs, uint64_t now);
  // At a silence time-out: no data flows and pending latest values are dropped.
  void Disarm();

  // The data datagrams to send now, in order; none while not active.
  std::vector<std::vector<uint8_t>> PackOutgoing(uint64_t now, bool force);
  // Seals the gathered record bytes into one data datagram appended to out.
  void FlushPendingRecords(std::vector<uint8_t>& records, std::vector<std::vector<uint8_t>>& out);

  // Appends one record; false, appending nothing, for an invalid text or a
  // kind-3 record with text.
  static bool WriteRecord(std::vector<uint8_t>& buffer, uint8_t kind, uint8_t tag, std::string_view text,
                          uint32_t sequence);
  // True when the payload splits exactly into valid records (out cleared first).
  static bool ParseRecords(const uint8_t* payload, int32_t length, std::vector<WireRecord>& out);

  // True when the datagram was accepted; delivered messages are appended to
  // out. A refused datagram only counts in rejected.
  bool AcceptDataFrame(const uint8_t* bytes, int32_t length, uint64_t now, std::vector<InboundMessage>& out);
};

}  // namespace net
