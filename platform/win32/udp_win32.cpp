/*
 * Wraps a non-blocking IPv4 UDP socket over Windows sockets. Endpoints are kept in host byte order
 * and converted at each call. StartSocketLibrary must succeed before Open, and Open closes any
 * earlier socket first. Bind or Connect then set the ends, and Send, SendTo and ReceiveFrom each
 * move one datagram. The methods return kSocketOk or an error code, and kSocketErrorNotSocket when
 * no socket is open.
 */
#include <winsock2.h>
#include <ws2tcpip.h>
#include <mswsock.h>

#include "platform/udp.h"

namespace platform {
namespace {

// Set once startup succeeds, so later calls return at once without starting the library again.
bool g_started = false;

SOCKET Handle(uintptr_t h) { return static_cast<SOCKET>(h); }

// Converts host order to network order; e.g. port 27015 (0x6987) is stored as the bytes 0x69,
// 0x87.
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

int32_t LastError() { return static_cast<int32_t>(WSAGetLastError()); }

}  // namespace

// Game thread only, like every user of the sockets; the library is never
// shut down, so a socket closed at process exit never meets a torn-down stack.
int32_t StartSocketLibrary() {
  if (g_started) return kSocketOk;
  WSADATA data;
  int r = WSAStartup(MAKEWORD(2, 2), &data);
  // WSAStartup returns its error directly, not through the last-error value.
  if (r != 0) return static_cast<int32_t>(r);
  g_started = true;
  return kSocketOk;
}

int32_t UdpSocket::Open() {
  Close();
  SOCKET s = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (s == INVALID_SOCKET) return LastError();
  u_long nonBlocking = 1;
  // In non-blocking mode, a receive with no datagram waiting fails at once with the would-block
  // error instead of waiting.
  if (ioctlsocket(s, FIONBIO, &nonBlocking) != 0) {
    int32_t e = LastError();
    // The new socket is closed on this failure, and handle_ stays as Close left it.
    closesocket(s);
    return e;
  }
  handle_ = static_cast<uintptr_t>(s);
  return kSocketOk;
}

int32_t UdpSocket::Bind(const UdpEndpoint& local, bool exclusive) {
  if (!IsOpen()) return kSocketErrorNotSocket;
  if (exclusive) {
    // SO_EXCLUSIVEADDRUSE has to be set before bind; it stops any other socket from binding the
    // same address and port.
    BOOL one = TRUE;
    if (setsockopt(Handle(handle_), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&one),
                   sizeof(one)) != 0)
      return LastError();
  }
  sockaddr_in a = ToSockaddr(local);
  if (::bind(Handle(handle_), reinterpret_cast<const sockaddr*>(&a), sizeof(a)) != 0) return LastError();
  return kSocketOk;
}

int32_t UdpSocket::LocalEndpoint(UdpEndpoint& out) const {
  if (!IsOpen()) return kSocketErrorNotSocket;
  sockaddr_in a{};
  int n = sizeof(a);
  // After a bind to port 0, this reports the port the system chose.
  if (::getsockname(Handle(handle_), reinterpret_cast<sockaddr*>(&a), &n) != 0) return LastError();
  out = FromSockaddr(a);
  return kSocketOk;
}

int32_t UdpSocket::Connect(const UdpEndpoint& remote) {
  if (!IsOpen()) return kSocketErrorNotSocket;
  sockaddr_in a = ToSockaddr(remote);
  // Connecting a UDP socket only fixes the default remote: Send goes there, and receives are
  // limited to datagrams from it.
  if (::connect(Handle(handle_), reinterpret_cast<const sockaddr*>(&a), sizeof(a)) != 0) return LastError();
  return kSocketOk;
}

int32_t UdpSocket::IgnorePortUnreachable() {
  if (!IsOpen()) return kSocketErrorNotSocket;
  BOOL report = FALSE;
  DWORD returned = 0;
  // Turns off SIO_UDP_CONNRESET reporting. Otherwise an ICMP port-unreachable reply to an earlier
  // send makes a later receive fail with a connection reset.
  if (WSAIoctl(Handle(handle_), SIO_UDP_CONNRESET, &report, sizeof(report), nullptr, 0, &returned, nullptr,
               nullptr) != 0)
    return LastError();
  return kSocketOk;
}

int32_t UdpSocket::Send(const void* data, size_t length) {
  if (!IsOpen()) return kSocketErrorNotSocket;
  // 65535 is the most that a UDP length field can hold; longer data is refused before the cast to
  // int.
  if (length > 65535) return kSocketErrorMessageSize;
  int n = ::send(Handle(handle_), static_cast<const char*>(data), static_cast<int>(length), 0);
  if (n == SOCKET_ERROR) return LastError();
  // A datagram is sent whole or not at all, so fewer bytes sent than asked is reported as a size
  // error.
  return static_cast<size_t>(n) == length ? kSocketOk : kSocketErrorMessageSize;
}

int32_t UdpSocket::SendTo(const void* data, size_t length, const UdpEndpoint& remote) {
  if (!IsOpen()) return kSocketErrorNotSocket;
  if (length > 65535) return kSocketErrorMessageSize;
  sockaddr_in a = ToSockaddr(remote);
  int n = ::sendto(Handle(handle_), static_cast<const char*>(data), static_cast<int>(length), 0,
                   reinterpret_cast<const sockaddr*>(&a), sizeof(a));
  if (n == SOCKET_ERROR) return LastError();
  return static_cast<size_t>(n) == length ? kSocketOk : kSocketErrorMessageSize;
}

int32_t UdpSocket::ReceiveFrom(void* buffer, size_t capacity, size_t& received, UdpEndpoint& from) {
  received = 0;
  if (!IsOpen()) return kSocketErrorNotSocket;
  // Clamps the capacity so that it fits the int length recvfrom takes.
  if (capacity > 0x7FFFFFFF) capacity = 0x7FFFFFFF;
  sockaddr_in a{};
  int alen = sizeof(a);
  int n = ::recvfrom(Handle(handle_), static_cast<char*>(buffer), static_cast<int>(capacity), 0,
                     reinterpret_cast<sockaddr*>(&a), &alen);
  if (n == SOCKET_ERROR) {
    int32_t e = LastError();
    if (e == kSocketErrorMessageSize) {
      // The datagram is gone; the buffer holds its head.
      received = capacity;
      from = FromSockaddr(a);
    }
    // Other errors, such as would-block when nothing is waiting, leave received at 0 and from
    // unchanged.
    return e;
  }
  from = FromSockaddr(a);
  received = static_cast<size_t>(n);
  return kSocketOk;
}

void UdpSocket::Close() {
  if (!IsOpen()) return;
  closesocket(Handle(handle_));
  handle_ = kInvalidHandle;
}

}  // namespace platform
