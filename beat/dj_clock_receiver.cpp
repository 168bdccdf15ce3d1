/*
 * Owns the DJ clock socket's life cycle and drains it each frame. ConfigureDjClock resets
 * everything and leaves the socket closed. The next PollDjClock opens it through
 * OpenDjClockSocket, at most once per configure, then sorts each datagram into a bridge status
 * packet or an OSC clock datagram. Parsing and validation are done by the state functions.
 */
#include "beat/dj_clock_receiver.h"

#include <cstring>

namespace beat {

void DjClockReceiver::ConfigureDjClock(uint16_t port, const std::string& bindAddress,
                                       const std::string& allowedSender, const std::string& deck) {
  socket_.Close();
  port_ = port;
  bindAddress_ = bindAddress;
  allowedSender_ = allowedSender;
  deck_ = deck;
  // Clearing this lets the next poll try to open again; the sender address is parsed again at that
  // point.
  openAttempted_ = false;
  lastSocketError_ = 0;
  allowedSenderAddress_ = 0;
  allowedSenderSet_ = false;
  state_ = DjClockState{};
  // The fresh state keeps the deck, so address matching uses the new deck name.
  state_.deck = deck;
  audio_ = DjAudioStatus{};
  rejectedAudioPackets_ = 0;
}

bool DjClockReceiver::OpenDjClockSocket() {
  openAttempted_ = true;
  uint32_t bind = 0;
  if (!platform::ParseIpv4Address(bindAddress_, bind)) {
    lastSocketError_ = platform::kSocketErrorInvalid;
    return false;
  }
  allowedSenderSet_ = !allowedSender_.empty();
  if (allowedSenderSet_ && !platform::ParseIpv4Address(allowedSender_, allowedSenderAddress_)) {
    lastSocketError_ = platform::kSocketErrorInvalid;
    return false;
  }
  // Anything but loopback can be reached from other machines: it needs a
  // named sender.
  if (bind != platform::kIpv4Loopback && !allowedSenderSet_) {
    lastSocketError_ = platform::kSocketErrorAccess;
    return false;
  }
  if (!socketLibraryStarted_) {
    int32_t e = platform::StartSocketLibrary();
    if (e != 0) {
      lastSocketError_ = e;
      return false;
    }
    socketLibraryStarted_ = true;
  }
  int32_t e = socket_.Open();
  if (e == 0) e = socket_.Bind(platform::UdpEndpoint{bind, static_cast<uint16_t>(port_)}, true);
  platform::UdpEndpoint bound;
  if (e == 0) e = socket_.LocalEndpoint(bound);
  if (e != 0) {
    socket_.Close();
    lastSocketError_ = e;
    return false;
  }
  // With a configured port of 0 the socket library picks one; reading the local endpoint back
  // makes Port() report the real one.
  port_ = bound.port;
  lastSocketError_ = 0;
  return true;
}

void DjClockReceiver::PollDjClock(uint64_t now) {
  if (!socket_.IsOpen()) {
    if (!openAttempted_) OpenDjClockSocket();
    if (!socket_.IsOpen()) return;
  }
  for (int i = 0; i < kDjClockDatagramsPerPoll; ++i) {
    size_t length = 0;
    platform::UdpEndpoint from;
    int32_t e = socket_.ReceiveFrom(buffer_, sizeof(buffer_), length, from);
    if (e != 0) {
      // Would-block means the queue is empty, and a datagram too large for the buffer is dropped;
      // neither is kept as an error.
      if (e != platform::kSocketErrorWouldBlock && e != platform::kSocketErrorMessageSize) lastSocketError_ = e;
      return;
    }
    // Datagrams from other senders are skipped but still count toward the 64 per poll.
    if (allowedSenderSet_ && from.address != allowedSenderAddress_) continue;
    if (length == kDjAudioStatusPacketBytes &&
        std::memcmp(buffer_, kDjAudioStatusHeader, kDjAudioStatusHeaderBytes) == 0) {
      if (!ParseDjAudioStatus(buffer_, length, now, audio_)) ++rejectedAudioPackets_;
      continue;
    }
    CommitOscDatagram(state_, buffer_, length, now);
  }
}

}  // namespace beat
