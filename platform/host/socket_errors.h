#pragma once
// The Windows socket error number for what a POSIX socket call said, so that
// the host reports what the plug-in would have reported on Windows. Plain
// C++ over <cerrno>: the 32-bit DLL host's Winsock uses it too.
#include <cerrno>
#include <cstdint>

#include "platform/udp.h"

namespace platform {

inline int32_t SocketErrorFromErrno(int e) {
  switch (e) {
    case EINTR: return kSocketErrorInterrupted;
    case EACCES:
    case EPERM: return kSocketErrorAccess;
    case EFAULT: return kSocketErrorFault;
    case EINVAL: return kSocketErrorInvalid;
    case EMFILE:
    case ENFILE: return kSocketErrorTooManySockets;
#if EAGAIN != EWOULDBLOCK
    case EAGAIN:
#endif
    case EWOULDBLOCK: return kSocketErrorWouldBlock;
    case ENOTSOCK:
    case EBADF: return kSocketErrorNotSocket;
    case EMSGSIZE: return kSocketErrorMessageSize;
    case EAFNOSUPPORT: return kSocketErrorAddressFamily;
    case EADDRINUSE: return kSocketErrorAddressInUse;
    case EADDRNOTAVAIL: return kSocketErrorAddressNotAvailable;
    case ENETDOWN: return kSocketErrorNetworkDown;
    case ENETUNREACH: return kSocketErrorNetworkUnreachable;
    // A connected UDP socket learns of an unreachable peer this way; Windows
    // reports the same event as a reset.
    case ECONNREFUSED:
    case ECONNRESET: return kSocketErrorConnectionReset;
    case ENOBUFS:
    case ENOMEM: return kSocketErrorNoBuffers;
    case ENOTCONN:
    case EDESTADDRREQ: return kSocketErrorNotConnected;
    case EHOSTUNREACH: return kSocketErrorHostUnreachable;
    default: return kSocketErrorSystemCall;
  }
}

}  // namespace platform
