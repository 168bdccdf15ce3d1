#pragma once
// The DJ clock receiver: one non-blocking UDP socket on [DJClock]
// BindAddress:Port, polled from the drawing frame. OSC datagrams from the DJ
// tool update the clock state only when the whole datagram is good; the DJ
// audio bridge's 64-byte status packets update the bridge status.
#include <cstdint>
#include <string>

#include "beat/dj_clock_state.h"
#include "platform/udp.h"

namespace beat {

constexpr uint16_t kDjClockDefaultPort = 4460;
// Datagrams taken per poll; the rest waits for the next frame.
constexpr int kDjClockDatagramsPerPoll = 64;

class DjClockReceiver {
 public:
  DjClockReceiver() = default;
  DjClockReceiver(const DjClockReceiver&) = delete;
  DjClockReceiver& operator=(const DjClockReceiver&) = delete;

  // Closes the socket and forgets the clock and the bridge status; the
  // socket opens again on the next poll.
  void ConfigureDjClock(uint16_t port, const std::string& bindAddress, const std::string& allowedSender,
                        const std::string& deck);
  // Opens and binds the socket; on failure LastSocketError tells why
  // (10022 an address text that is not IPv4, 10013 a bind address other than
  // 127.0.0.1 without an allowed sender, else the socket library's number).
  bool OpenDjClockSocket();
  // Takes up to 64 waiting datagrams. The first poll after a configure opens
  // the socket; a failed open is not retried before the next configure.
  void PollDjClock(uint64_t now);

  const DjClockState& State() const { return state_; }
  const DjAudioStatus& Audio() const { return audio_; }
  uint64_t RejectedAudioPackets() const { return rejectedAudioPackets_; }
  // 0 = none; a Windows socket error number otherwise.
  int32_t LastSocketError() const { return lastSocketError_; }
  // The configured port; after a successful bind, the port actually bound.
  uint16_t Port() const { return static_cast<uint16_t>(port_); }
  bool SocketOpen() const { return socket_.IsOpen(); }
  bool OpenAttempted() const { return openAttempted_; }

 private:
  platform::UdpSocket socket_;
  bool socketLibraryStarted_ = false;
  bool openAttempted_ = false;
  int32_t lastSocketError_ = 0;
  uint32_t port_ = kDjClockDefaultPort;
  std::string bindAddress_ = "127.0.0.1";
  std::string allowedSender_;
  std::string deck_ = "master";
  uint32_t allowedSenderAddress_ = 0;
  bool allowedSenderSet_ = false;
  DjClockState state_;
  DjAudioStatus audio_;
  uint64_t rejectedAudioPackets_ = 0;
  uint8_t buffer_[kOscMaxPacketBytes] = {};
};

}  // namespace beat
