#pragma once
// What the plug-in's sockets sent to each port of 127.0.0.1, for a peer of
// the plug-in played in the same process (a scenario's bridge): it must read
// on loopback exactly what was sent, however late a busy machine delivers
// it, and send only what the plug-in will find in its next frame. Plain C++
// over POSIX: the 32-bit DLL host's Winsock keeps one too.
#include <poll.h>

#include <cerrno>
#include <cstdint>
#include <map>
#include <mutex>

namespace platform::host {

class LoopbackLedger {
 public:
  static constexpr uint32_t kLoopback = 0x7F000001u;

  // The socket is connected to that address and port (as numbers, most
  // significant byte first), or has been closed.
  void Connected(int fd, uint32_t address, uint16_t port) {
    std::lock_guard<std::mutex> g(lock_);
    if (address == kLoopback)
      peers_[fd] = port;
    else
      peers_.erase(fd);
  }
  void Closed(int fd) {
    std::lock_guard<std::mutex> g(lock_);
    peers_.erase(fd);
  }
  // A datagram went out, through the connected socket or to the address.
  void Sent(int fd) {
    std::lock_guard<std::mutex> g(lock_);
    auto peer = peers_.find(fd);
    if (peer != peers_.end()) ++sent_[peer->second];
  }
  void SentTo(uint32_t address, uint16_t port) {
    std::lock_guard<std::mutex> g(lock_);
    if (address == kLoopback) ++sent_[port];
  }

  // The datagrams sent so far to this port of 127.0.0.1.
  uint64_t DatagramsSentTo(uint16_t port) const {
    std::lock_guard<std::mutex> g(lock_);
    auto it = sent_.find(port);
    return it == sent_.end() ? 0 : it->second;
  }
  // Waits, at most maxMs of real time, until the socket connected to this
  // port of 127.0.0.1 has a datagram to read; false when none came, or no
  // such socket is open.
  bool AwaitDatagramFrom(uint16_t port, int maxMs) const {
    int fd = -1;
    {
      std::lock_guard<std::mutex> g(lock_);
      for (const auto& [socket, peer] : peers_)
        if (peer == port) fd = socket;
    }
    if (fd < 0) return false;
    pollfd wait{fd, POLLIN, 0};
    int ready;
    do ready = ::poll(&wait, 1, maxMs);
    while (ready < 0 && errno == EINTR);
    return ready > 0;
  }

 private:
  mutable std::mutex lock_;
  std::map<int, uint16_t> peers_;  // sockets connected to 127.0.0.1, by port
  std::map<uint16_t, uint64_t> sent_;
};

}  // namespace platform::host
