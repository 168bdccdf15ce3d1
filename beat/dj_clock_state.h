#pragma once
// The DJ clock as the beat clock reads it: the last good clock state sent by
// the DJ tool over OSC, the last good status of the DJ audio bridge, and the
// pure functions that build and read them. The receiver that owns the socket
// is in beat/dj_clock_receiver.h.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "beat/beat_clock.h"

namespace beat {

// Limits of one OSC datagram.
constexpr size_t kOscMinPacketBytes = 4;
constexpr size_t kOscMaxPacketBytes = 4096;
// Bundles may nest this many levels below the top packet.
constexpr int kOscMaxDepth = 4;
// Messages per datagram, those inside its bundles included.
constexpr uint32_t kOscMaxMessages = 64;

// Tempo and beat ranges the DJ tool may send.
constexpr double kDjMinBpm = 20.0;
constexpr double kDjMaxBpm = 300.0;
constexpr double kDjMinSubdivision = 0.125;
constexpr double kDjMaxSubdivision = 16.0;
// A beat value closer than this to the last one counts as unchanged.
constexpr double kDjBeatChangeEpsilon = 1e-6;

struct DjClockState {
  double bpm = 0;                  // 20..300 once set
  double beat = 0;                 // beat position at refMs
  uint64_t refMs = 0;              // NowMs at which beat was valid
  uint64_t lastBeatMessageMs = 0;  // NowMs of the last accepted beat message
  uint64_t beatChangedMs = 0;      // NowMs at which the beat value last moved by more than 1e-6
  double lastBeatValue = 0;        // last beat value received
  bool haveBeat = false;           // a beat message was accepted
  bool playing = true;             // a tool that never sends a play state counts as playing
  std::string deck = "master";     // the deck whose addresses are accepted
  uint64_t packets = 0;            // datagrams committed

  // The position inside the beat at now, shifted by half a beat so that 0.5
  // falls on the beat; offset (ms) moves the clock later. In [0, 1).
  double DjClockPhase(uint64_t now, double offset) const;
};

// The part of the clock state the beat clock and its live test read.
DjClockTiming DjClockTimingOf(const DjClockState& s);

// Parses one datagram (an OSC message or a bundle; depth 0) into a copy of the
// clock's values and makes the copy the state only when the whole datagram is
// good and at least one message in it was taken; packets then counts it. True
// when it was committed. Nothing allocates: the deck is only read.
bool CommitOscDatagram(DjClockState& state, const uint8_t* data, size_t length, uint64_t now);

// What an OSC address means for the configured deck.
enum class DjClockAddressKind { Ignored, Tempo, Beat, Playing, Bad };
struct DjClockAddress {
  DjClockAddressKind kind = DjClockAddressKind::Ignored;
  double multiplier = 1;  // beats per value unit, for Beat
};
DjClockAddress ClassifyDjClockAddress(std::string_view address, std::string_view deck);

// The 64-byte status packet of the DJ audio bridge.
constexpr size_t kDjAudioStatusPacketBytes = 64;
constexpr size_t kDjAudioStatusHeaderBytes = 32;
// The packet's first 32 bytes: its address and type tags, padded.
extern const uint8_t kDjAudioStatusHeader[kDjAudioStatusHeaderBytes];
// A status older than this no longer describes a running bridge.
constexpr uint64_t kDjAudioFreshMs = 2000;

// Bridge states as sent, and the one the plug-in derives (live without beat sync).
enum DjAudioKind : int32_t {
  kDjAudioNotRunning = 0,
  kDjAudioConnecting = 1,
  kDjAudioBuffering = 2,
  kDjAudioLive = 3,
  kDjAudioLost = 4,
  kDjAudioDenied = 5,
  kDjAudioSourceOffline = 6,
  kDjAudioLiveBeatWaiting = 7,
};

struct DjAudioStatus {
  bool valid = false;
  uint32_t received = 0;      // 1 once a packet was accepted
  int32_t state = 0;          // 1..6
  int32_t delayMs = -1;       // -1 unknown
  int32_t secondDelayMs = -1; // -1 unknown; stored only
  uint32_t lossPermille = 0;  // 0..1000
  int32_t beatSync = 0;       // 0 or 1
  uint32_t sync = 0;          // 0..3; stored only
  uint32_t sequence = 0;      // 0..65535; stored only
  uint64_t receivedMs = 0;    // NowMs of the last good packet
  uint64_t packets = 0;       // good packets
};

// Validates a whole status packet; only a good one changes the status.
bool ParseDjAudioStatus(const uint8_t* data, size_t length, uint64_t now, DjAudioStatus& status);
// The bridge state now, 0..7 (DjAudioKind): 0 unless a good packet arrived
// within the last 2000 ms.
int32_t GetDjAudioState(const DjAudioStatus& status, uint64_t now);
// One line for the help box and the menu panel, cut to fit and always
// terminated; nothing is written when buffer is null or size is 0.
void FormatDjAudioStatus(const DjAudioStatus& status, uint64_t now, wchar_t* buffer, size_t size);

}  // namespace beat
