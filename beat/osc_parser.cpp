// The DJ clock's reading of OSC messages and bundles into a copy of its values.
#include <cmath>
#include <cstring>

#include "beat/dj_clock_state.h"
#include "beat/osc_reader.h"

namespace beat {

namespace {

constexpr std::string_view kSubdivisionTail = "/beat/subdiv/";

bool StartsWith(std::string_view s, std::string_view head) {
  return s.size() >= head.size() && std::memcmp(s.data(), head.data(), head.size()) == 0;
}

// A few bytes compared in place: a deck name is short, and the library's
// memcmp costs more in its call than in its work here.
bool SameShortBytes(const char* a, const char* b, size_t n) {
  for (; n >= 4; a += 4, b += 4, n -= 4) {
    uint32_t x, y;
    std::memcpy(&x, a, 4);
    std::memcpy(&y, b, 4);
    if (x != y) return false;
  }
  for (size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// Inlined into the message walk: it runs once per message.
inline DjClockAddress Classify(std::string_view address, std::string_view deck) {
  DjClockAddress out;
  const size_t d = deck.size();
  if (address.size() > d && address[0] == '/' && SameShortBytes(address.data() + 1, deck.data(), d)) {
    // "/" + deck + one of the deck's own tails.
    const std::string_view tail = address.substr(1 + d);
    if (tail == "/bpm/current") {
      out.kind = DjClockAddressKind::Tempo;
    } else if (tail == "/playing") {
      out.kind = DjClockAddressKind::Playing;
    } else if (StartsWith(tail, kSubdivisionTail)) {
      double n = 0;
      if (!ParseOscDecimal(tail.substr(kSubdivisionTail.size()), n) || n < kDjMinSubdivision || n > kDjMaxSubdivision) {
        out.kind = DjClockAddressKind::Bad;
      } else {
        out.kind = DjClockAddressKind::Beat;
        out.multiplier = n;
      }
    }
    return out;
  }
  // The master deck's short forms; no address above starts like them.
  if (deck == "master") {
    if (address == "/bpm")
      out.kind = DjClockAddressKind::Tempo;
    else if (address == "/beat")
      out.kind = DjClockAddressKind::Beat;
  }
  return out;
}

// What one message asks of the clock once its value passed the checks that
// need nothing but the value: a datagram is read whole into these first, and
// only a good datagram's are then applied, in order, to the state itself.
struct ClockChange {
  DjClockAddressKind kind;  // Tempo, Playing or Beat
  double value;             // bpm; 0 or 1; the beat in beats (multiplier applied)
};

// One datagram's walk: the deck read once, the messages counted, the changes
// listed (kOscMaxMessages at most, as every listed change is a message).
struct Walk {
  explicit Walk(std::string_view d) : deck(d) {}

  std::string_view deck;
  uint32_t messages = 0;
  uint32_t changeCount = 0;
  ClockChange changes[kOscMaxMessages];

  // One OSC message. An address of no interest is good and changes nothing.
  bool Message(const uint8_t* data, size_t length) {
    size_t offset = 0;
    const char* address;
    size_t addressLength;
    if (!ReadOscString(data, length, offset, address, addressLength) || addressLength == 0 || address[0] != '/')
      return false;
    const char* tags;
    size_t tagsLength;
    if (!ReadOscString(data, length, offset, tags, tagsLength)) return false;

    const DjClockAddress what = Classify(std::string_view(address, addressLength), deck);
    if (what.kind == DjClockAddressKind::Ignored) return true;
    if (what.kind == DjClockAddressKind::Bad) return false;

    double value;
    if (!ReadOscNumber(data, length, offset, std::string_view(tags, tagsLength), value)) return false;
    switch (what.kind) {
      case DjClockAddressKind::Tempo:
        if (value < kDjMinBpm || value > kDjMaxBpm) return false;
        break;
      case DjClockAddressKind::Playing:
        if (value != 0 && value != 1) return false;
        break;
      case DjClockAddressKind::Beat:
        if (value < 0 || value > 1) return false;
        value *= what.multiplier;
        break;
      default: return false;
    }
    changes[changeCount++] = {what.kind, value};
    return true;
  }

  // One OSC packet, a message or a bundle; depth 0 for a whole datagram.
  bool Packet(const uint8_t* data, size_t length, int depth) {
    if (depth > kOscMaxDepth) return false;
    if (length < kOscMinPacketBytes || length > kOscMaxPacketBytes) return false;
    static constexpr uint8_t kBundleHead[8] = {'#', 'b', 'u', 'n', 'd', 'l', 'e', 0};
    if (length >= 8 && std::memcmp(data, kBundleHead, 8) == 0) return Bundle(data, length, depth);
    if (++messages > kOscMaxMessages) return false;
    return Message(data, length);
  }

  // A bundle's elements, each a packet one level deeper.
  bool Bundle(const uint8_t* data, size_t length, int depth) {
    if (length < 16) return false;
    // Only "immediately": the clock has no way to hold a message for later.
    if (ReadBigEndian64(data + 8) > 1) return false;
    size_t pos = 16;
    while (pos < length) {
      if (length - pos < 4) return false;
      uint32_t size = ReadBigEndian32(data + pos);
      pos += 4;
      if (size == 0 || size > length - pos) return false;
      if (!Packet(data + pos, size, depth + 1)) return false;
      pos += size;
    }
    return true;
  }
};

void Apply(const ClockChange& change, uint64_t now, DjClockState& c) {
  switch (change.kind) {
    case DjClockAddressKind::Tempo:
      if (c.haveBeat && c.bpm > 0 && now >= c.refMs) {
        // Carry the beat along at the old tempo up to now, so the phase does
        // not jump when the tempo changes between beat messages.
        c.beat += static_cast<double>(now - c.refMs) * c.bpm / 60000.0;
        c.refMs = now;
        c.bpm = change.value;
      } else {
        c.bpm = change.value;
        if (c.haveBeat) c.refMs = now;
      }
      break;
    case DjClockAddressKind::Playing: c.playing = change.value == 1; break;
    case DjClockAddressKind::Beat: {
      const double v = change.value;
      if (!c.haveBeat || std::fabs(v - c.lastBeatValue) > kDjBeatChangeEpsilon) c.beatChangedMs = now;
      c.lastBeatValue = v;
      c.beat = v;
      c.refMs = now;
      c.lastBeatMessageMs = now;
      c.haveBeat = true;
      break;
    }
    default: break;
  }
}

}  // namespace

DjClockAddress ClassifyDjClockAddress(std::string_view address, std::string_view deck) {
  return Classify(address, deck);
}

bool CommitOscDatagram(DjClockState& state, const uint8_t* data, size_t length, uint64_t now) {
  Walk walk(state.deck);
  if (!walk.Packet(data, length, 0) || walk.changeCount == 0) return false;
  // The deck is the one field a datagram never changes.
  for (uint32_t i = 0; i < walk.changeCount; ++i) Apply(walk.changes[i], now, state);
  state.packets += 1;
  return true;
}

}  // namespace beat
