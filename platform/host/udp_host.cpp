#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>
#include <set>

#include "platform/host/loopback_ledger.h"
#include "platform/host/socket_errors.h"
#include "platform/host/udp_host.h"
#include "platform/udp.h"

namespace platform {
namespace {

constexpr int kCallKinds = 6;
int32_t g_failures[kCallKinds] = {};
bool g_started = false;
uint32_t g_startCount = 0;

int32_t Injected(host::UdpCall call) { return g_failures[static_cast<int>(call)]; }

int32_t LastError() { return SocketErrorFromErrno(errno); }

// The sockets that asked not to hear of an unreachable peer. Linux has no
// such switch: it reports the ICMP message as ECONNREFUSED to the next call
// on a connected socket, which then consumed it, so for these sockets that
// call is simply made again.
struct QuietSockets {
  std::mutex lock;
  std::set<int> fds;
};

QuietSockets& Quiet() {
  static QuietSockets* q = new QuietSockets();  // never destroyed: sockets may close late
  return *q;
}

bool IgnoresUnreachable(int fd) {
  auto& q = Quiet();
  std::lock_guard<std::mutex> g(q.lock);
  return q.fds.count(fd) != 0;
}

bool ReportedUnreachable(int fd) { return errno == ECONNREFUSED && IgnoresUnreachable(fd); }

// What went to each loopback port, for a peer of the plug-in in this process.
host::LoopbackLedger& Ledger() {
  static host::LoopbackLedger* l = new host::LoopbackLedger();  // never destroyed, as the quiet set
  return *l;
}

sockaddr_in ToSockaddr(const UdpEndpoint& e) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(e.address);
  a.sin_port = htons(e.port);
  return a;
}

UdpEndpoint FromSockaddr(const sockaddr_in& a) {
  UdpEndpoint e;
  e.address = ntohl(a.sin_addr.s_addr);
  e.port = ntohs(a.sin_port);
  return e;
}

}  // namespace

namespace host {
void FailUdpCall(UdpCall call, int32_t error) { g_failures[static_cast<int>(call)] = error; }
void ClearUdpFailures() {
  for (int32_t& f : g_failures) f = 0;
}
uint32_t SocketLibraryStartCount() { return g_startCount; }

uint64_t DatagramsSentTo(uint16_t port) { return Ledger().DatagramsSentTo(port); }
bool AwaitDatagramFrom(uint16_t port, int maxMs) { return Ledger().AwaitDatagramFrom(port, maxMs); }
}  // namespace host

int32_t StartSocketLibrary() {
  if (int32_t e = Injected(host::UdpCall::Startup)) return e;
  if (g_started) return kSocketOk;
  g_started = true;
  ++g_startCount;
  return kSocketOk;
}

int32_t UdpSocket::Open() {
  Close();
  if (int32_t e = Injected(host::UdpCall::Open)) return e;
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_UDP);
  if (fd < 0) return LastError();
  handle_ = static_cast<uintptr_t>(fd);
  return kSocketOk;
}

int32_t UdpSocket::Bind(const UdpEndpoint& local, bool exclusive) {
  if (!IsOpen()) return kSocketErrorNotSocket;
  if (int32_t e = Injected(host::UdpCall::Bind)) return e;
  // Without SO_REUSEADDR a second bind of the same port already fails here,
  // which is what the exclusive flag asks for on Windows.
  (void)exclusive;
  sockaddr_in a = ToSockaddr(local);
  if (::bind(static_cast<int>(handle_), reinterpret_cast<const sockaddr*>(&a), sizeof(a)) != 0) return LastError();
  return kSocketOk;
}

int32_t UdpSocket::LocalEndpoint(UdpEndpoint& out) const {
  if (!IsOpen()) return kSocketErrorNotSocket;
  sockaddr_in a{};
  socklen_t n = sizeof(a);
  if (::getsockname(static_cast<int>(handle_), reinterpret_cast<sockaddr*>(&a), &n) != 0) return LastError();
  out = FromSockaddr(a);
  return kSocketOk;
}

int32_t UdpSocket::Connect(const UdpEndpoint& remote) {
  if (!IsOpen()) return kSocketErrorNotSocket;
  if (int32_t e = Injected(host::UdpCall::Connect)) return e;
  sockaddr_in a = ToSockaddr(remote);
  if (::connect(static_cast<int>(handle_), reinterpret_cast<const sockaddr*>(&a), sizeof(a)) != 0) return LastError();
  Ledger().Connected(static_cast<int>(handle_), remote.address, remote.port);
  return kSocketOk;
}

int32_t UdpSocket::IgnorePortUnreachable() {
  if (!IsOpen()) return kSocketErrorNotSocket;
  auto& q = Quiet();
  std::lock_guard<std::mutex> g(q.lock);
  q.fds.insert(static_cast<int>(handle_));
  return kSocketOk;
}

int32_t UdpSocket::Send(const void* data, size_t length) {
  if (!IsOpen()) return kSocketErrorNotSocket;
  if (int32_t e = Injected(host::UdpCall::Send)) return e;
  const int fd = static_cast<int>(handle_);
  ssize_t n = ::send(fd, data, length, MSG_NOSIGNAL);
  if (n < 0 && ReportedUnreachable(fd)) n = ::send(fd, data, length, MSG_NOSIGNAL);
  if (n < 0) return LastError();
  if (static_cast<size_t>(n) != length) return kSocketErrorMessageSize;
  Ledger().Sent(fd);
  return kSocketOk;
}

int32_t UdpSocket::SendTo(const void* data, size_t length, const UdpEndpoint& remote) {
  if (!IsOpen()) return kSocketErrorNotSocket;
  if (int32_t e = Injected(host::UdpCall::Send)) return e;
  sockaddr_in a = ToSockaddr(remote);
  const int fd = static_cast<int>(handle_);
  ssize_t n = ::sendto(fd, data, length, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&a), sizeof(a));
  if (n < 0 && ReportedUnreachable(fd))
    n = ::sendto(fd, data, length, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&a), sizeof(a));
  if (n < 0) return LastError();
  if (static_cast<size_t>(n) != length) return kSocketErrorMessageSize;
  Ledger().SentTo(remote.address, remote.port);
  return kSocketOk;
}

int32_t UdpSocket::ReceiveFrom(void* buffer, size_t capacity, size_t& received, UdpEndpoint& from) {
  received = 0;
  if (!IsOpen()) return kSocketErrorNotSocket;
  if (int32_t e = Injected(host::UdpCall::Receive)) return e;
  sockaddr_in a{};
  socklen_t alen = sizeof(a);
  // MSG_TRUNC makes the system give the datagram's real length, so an
  // oversized one reads as the error Windows gives for it; either way the
  // datagram is consumed.
  const int fd = static_cast<int>(handle_);
  ssize_t n = ::recvfrom(fd, buffer, capacity, MSG_TRUNC, reinterpret_cast<sockaddr*>(&a), &alen);
  if (n < 0 && ReportedUnreachable(fd)) {
    alen = sizeof(a);
    n = ::recvfrom(fd, buffer, capacity, MSG_TRUNC, reinterpret_cast<sockaddr*>(&a), &alen);
  }
  if (n < 0) return LastError();
  from = FromSockaddr(a);
  if (static_cast<size_t>(n) > capacity) {
    received = capacity;
    return kSocketErrorMessageSize;
  }
  received = static_cast<size_t>(n);
  return kSocketOk;
}

void UdpSocket::Close() {
  if (!IsOpen()) return;
  {
    auto& q = Quiet();
    std::lock_guard<std::mutex> g(q.lock);
    q.fds.erase(static_cast<int>(handle_));
  }
  Ledger().Closed(static_cast<int>(handle_));
  ::close(static_cast<int>(handle_));
  handle_ = kInvalidHandle;
}

}  // namespace platform
