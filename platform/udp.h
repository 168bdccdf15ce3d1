#pragma once
// Non-blocking IPv4 UDP sockets as the plug-in sees them: a bound receiver
// (the DJ clock) and a connected peer (the bridge session) use the same type.
//
// Every failure is reported as a Windows socket error number, on Windows and
// on the host alike, so that the numbers in the log and in the status files
// mean the same thing wherever the code ran.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace platform {

constexpr int32_t kSocketOk = 0;
constexpr int32_t kSocketErrorInterrupted = 10004;      // WSAEINTR
constexpr int32_t kSocketErrorAccess = 10013;           // WSAEACCES
constexpr int32_t kSocketErrorFault = 10014;            // WSAEFAULT
constexpr int32_t kSocketErrorInvalid = 10022;          // WSAEINVAL
constexpr int32_t kSocketErrorTooManySockets = 10024;   // WSAEMFILE
constexpr int32_t kSocketErrorWouldBlock = 10035;       // WSAEWOULDBLOCK
constexpr int32_t kSocketErrorNotSocket = 10038;        // WSAENOTSOCK
constexpr int32_t kSocketErrorMessageSize = 10040;      // WSAEMSGSIZE
constexpr int32_t kSocketErrorAddressFamily = 10047;    // WSAEAFNOSUPPORT
constexpr int32_t kSocketErrorAddressInUse = 10048;     // WSAEADDRINUSE
constexpr int32_t kSocketErrorAddressNotAvailable = 10049;  // WSAEADDRNOTAVAIL
constexpr int32_t kSocketErrorNetworkDown = 10050;      // WSAENETDOWN
constexpr int32_t kSocketErrorNetworkUnreachable = 10051;  // WSAENETUNREACH
constexpr int32_t kSocketErrorNoBuffers = 10055;        // WSAENOBUFS
constexpr int32_t kSocketErrorConnectionReset = 10054;  // WSAECONNRESET
constexpr int32_t kSocketErrorNotConnected = 10057;     // WSAENOTCONN
constexpr int32_t kSocketErrorHostUnreachable = 10065;  // WSAEHOSTUNREACH
constexpr int32_t kSocketErrorSystemCall = 10107;       // WSASYSCALLFAILURE

// An IPv4 address and port. The address is held as a number whose most
// significant byte is the first part of the dotted text (127.0.0.1 is
// 0x7F000001), so addresses compare as numbers and never as texts.
struct UdpEndpoint {
  uint32_t address = 0;
  uint16_t port = 0;
};

constexpr uint32_t kIpv4Loopback = 0x7F000001u;
constexpr uint32_t kIpv4Any = 0;

// Parses dotted IPv4 text: exactly four decimal parts of 0..255, no sign, no
// blank, no leading zero in a part of more than one digit. False otherwise.
bool ParseIpv4Address(std::string_view text, uint32_t& address);

// Starts the socket library once per process (WSAStartup 2.2 on Windows;
// nothing to do on the host). It is never shut down. Returns 0 or the error.
int32_t StartSocketLibrary();

class UdpSocket {
 public:
  constexpr UdpSocket() = default;
  ~UdpSocket() { Close(); }
  UdpSocket(const UdpSocket&) = delete;
  UdpSocket& operator=(const UdpSocket&) = delete;
  UdpSocket(UdpSocket&& other) noexcept : handle_(other.handle_) { other.handle_ = kInvalidHandle; }
  UdpSocket& operator=(UdpSocket&& other) noexcept {
    if (this != &other) {
      Close();
      handle_ = other.handle_;
      other.handle_ = kInvalidHandle;
    }
    return *this;
  }

  bool IsOpen() const { return handle_ != kInvalidHandle; }

  // Creates a non-blocking IPv4 UDP socket (closing one held before). On any
  // failure nothing stays open.
  int32_t Open();
  // Binds to the endpoint (port 0 picks a free port). With exclusive set no
  // other socket may bind the same port while this one holds it.
  int32_t Bind(const UdpEndpoint& local, bool exclusive);
  // The endpoint the socket is bound to (the port actually picked).
  int32_t LocalEndpoint(UdpEndpoint& out) const;
  // Fixes the peer: Send goes there and only its datagrams are received.
  int32_t Connect(const UdpEndpoint& remote);
  // Stops an ICMP port-unreachable from coming back as an error of a later
  // call (SIO_UDP_CONNRESET off on Windows; the host drops the report itself).
  int32_t IgnorePortUnreachable();
  // One datagram, whole or not at all.
  int32_t Send(const void* data, size_t length);
  int32_t SendTo(const void* data, size_t length, const UdpEndpoint& remote);
  // One waiting datagram; kSocketErrorWouldBlock when none waits. A datagram
  // longer than the capacity is consumed and reported as
  // kSocketErrorMessageSize.
  int32_t ReceiveFrom(void* buffer, size_t capacity, size_t& received, UdpEndpoint& from);
  int32_t Receive(void* buffer, size_t capacity, size_t& received) {
    UdpEndpoint from;
    return ReceiveFrom(buffer, capacity, received, from);
  }
  void Close();

 private:
  static constexpr uintptr_t kInvalidHandle = ~uintptr_t{0};
  uintptr_t handle_ = kInvalidHandle;
};

}  // namespace platform
