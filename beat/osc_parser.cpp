// The DJ clock's reading of OSC messages and bundles into a copy of its state.
#include <charconv>
#include <cmath>
#include <cstring>

#include "beat/dj_clock_state.h"
#include "beat/osc_reader.h"

namespace beat {

namespace {

bool StartsWith(std::string_view s, std::string_view head) {
  return s.size() >= head.size() && s.compare(0, head.size(), head) == 0;
}

// True when s is "/" + deck + tail.
bool IsDeckAddress(std::string_view s, std::string_view deck, std::string_view tail) {
  return s.size() == 1 + deck.size() + tail.size() && s[0] == '/' && s.compare(1, deck.size(), deck) == 0 &&
         s.compare(1 + deck.size(), tail.size(), tail) == 0;
}

}  // namespace

DjClockAddress ClassifyDjClockAddress(std::string_view address, std::string_view deck) {
  DjClockAddress out;
  bool master = deck == "master";
  if (IsDeckAddress(address, deck, "/bpm/current") || (master && address == "/bpm")) {
    out.kind = DjClockAddressKind::Tempo;
  } else if (master && address == "/beat") {
    out.kind = DjClockAddressKind::Beat;
  } else if (IsDeckAddress(address, deck, "/playing")) {
    out.kind = DjClockAddressKind::Playing;
  } else if (address.size() > 0 && address[0] == '/' && StartsWith(address.substr(1), deck) &&
             StartsWith(address.substr(1 + deck.size()), "/beat/subdiv/")) {
    std::string_view rest = address.substr(1 + deck.size() + std::string_view("/beat/subdiv/").size());
    double n = 0;
    if (!ParseOscDecimal(rest, n) || n < kDjMinSubdivision || n > kDjMaxSubdivision) {
      out.kind = DjClockAddressKind::Bad;
    } else {
      out.kind = DjClockAddressKind::Beat;
      out.multiplier = n;
    }
  }
  return out;
}

bool DjClockState::HandleOscMessage(const uint8_t* data, size_t length, uint64_t now, uint32_t& accepted) {
  size_t offset = 0;
  const char* address;
  size_t addressLength;
  if (!ReadOscString(data, length, offset, address, addressLength) || addressLength == 0 || address[0] != '/')
    return false;
  const char* tags;
  size_t tagsLength;
  if (!ReadOscString(data, length, offset, tags, tagsLength)) return false;

  DjClockAddress what = ClassifyDjClockAddress(std::string_view(address, addressLength), deck);
  if (what.kind == DjClockAddressKind::Ignored) return true;
  if (what.kind == DjClockAddressKind::Bad) return false;

  double value;
  if (!ReadOscNumber(data, length, offset, std::string_view(tags, tagsLength), value)) return false;

  switch (what.kind) {
    case DjClockAddressKind::Tempo:
      if (value < kDjMinBpm || value > kDjMaxBpm) return false;
      if (haveBeat && bpm > 0 && now >= refMs) {
        // Carry the beat along at the old tempo up to now, so the phase does
        // not jump when the tempo changes between beat messages.
        beat += static_cast<double>(now - refMs) * bpm / 60000.0;
        refMs = now;
        bpm = value;
      } else {
        bpm = value;
        if (haveBeat) refMs = now;
      }
      break;
    case DjClockAddressKind::Playing:
      if (value == 0)
        playing = false;
      else if (value == 1)
        playing = true;
      else
        return false;
      break;
    case DjClockAddressKind::Beat: {
      if (value < 0 || value > 1) return false;
      double v = what.multiplier * value;
      if (!haveBeat || std::fabs(v - lastBeatValue) > kDjBeatChangeEpsilon) beatChangedMs = now;
      lastBeatValue = v;
      beat = v;
      refMs = now;
      lastBeatMessageMs = now;
      haveBeat = true;
      break;
    }
    default:
      return false;
  }
  ++accepted;
  return true;
}

bool DjClockState::ParseOscPacket(const uint8_t* data, size_t length, uint64_t now, uint32_t& accepted, int depth,
                                  uint32_t& messageCount) {
  if (depth > kOscMaxDepth) return false;
  if (length < kOscMinPacketBytes || length > kOscMaxPacketBytes) return false;
  static const uint8_t kBundleHead[8] = {'#', 'b', 'u', 'n', 'd', 'l', 'e', 0};
  if (length >= 8 && std::memcmp(data, kBundleHead, 8) == 0) {
    if (length < 16) return false;
    // Only "immediately": the clock has no way to hold a message for later.
    if (ReadBigEndian64(data + 8) > 1) return false;
    size_t pos = 16;
    while (pos < length) {
      if (length - pos < 4) return false;
      uint32_t size = ReadBigEndian32(data + pos);
      pos += 4;
      if (size == 0 || size > length - pos) return false;
      if (!ParseOscPacket(data + pos, size, now, accepted, depth + 1, messageCount)) return false;
      pos += size;
    }
    return true;
  }
  if (++messageCount > kOscMaxMessages) return false;
  return HandleOscMessage(data, length, now, accepted);
}

bool CommitOscDatagram(DjClockState& state, DjClockState& scratch, const uint8_t* data, size_t length, uint64_t now) {
  scratch = state;
  uint32_t accepted = 0, messages = 0;
  if (!scratch.ParseOscPacket(data, length, now, accepted, 0, messages) || accepted == 0) return false;
  // The deck is the one field a datagram never changes; leaving it alone
  // keeps the commit a plain copy.
  state.bpm = scratch.bpm;
  state.beat = scratch.beat;
  state.refMs = scratch.refMs;
  state.lastBeatMessageMs = scratch.lastBeatMessageMs;
  state.beatChangedMs = scratch.beatChangedMs;
  state.lastBeatValue = scratch.lastBeatValue;
  state.haveBeat = scratch.haveBeat;
  state.playing = scratch.playing;
  state.packets += 1;
  return true;
}

}  // namespace beat
