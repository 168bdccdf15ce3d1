// The Windows functions a scenario's inputs reach the DLL through, called
// the way the DLL calls them: GetAsyncKeyState with its tap bit, the
// foreground window of this process or of none, and Winsock over UDP on
// 127.0.0.1 only, failing with the Windows error numbers.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "harness.h"
#include "host_api.h"
#include "keys.h"
#include "media_processes.h"
#include "win32.h"

using namespace dllhost;
using namespace win;

namespace {

using KeyStateFn = int16_t(WINAPI*)(int);
using ForegroundFn = void*(WINAPI*)();
using WindowProcessFn = DWORD(WINAPI*)(void*, DWORD*);
using StartupFn = int(WINAPI*)(WORD, void*);
using SocketFn = uintptr_t(WINAPI*)(int, int, int);
using BindFn = int(WINAPI*)(uintptr_t, const void*, int);
using NameFn = int(WINAPI*)(uintptr_t, void*, int*);
using IoctlFn = int(WINAPI*)(uintptr_t, int32_t, uint32_t*);
using RecvFromFn = int(WINAPI*)(uintptr_t, char*, int, int, void*, int*);
using SendToFn = int(WINAPI*)(uintptr_t, const char*, int, int, const void*, int);
using CloseFn = int(WINAPI*)(uintptr_t);
using LastErrorFn = int(WINAPI*)();

// Builds an IPv4 address from dotted text and a host-order port; htons stores the port in network
// order, which is why the round trips below read the bound port back through ntohs before reusing
// it.
sockaddr_in At(const char* address, uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  inet_pton(AF_INET, address, &a.sin_addr);
  return a;
}

}  // namespace

// Each step acts first and then reads the key twice in a row. Bit 0x8000 means the key is down,
// and bit 0x0001 shows only on the first read after a press. Pressing again while the key is held
// sets no new tap bit, and a tap gives 1 then 0: the key is up, but the press is reported once.
DLLHOST_TEST(KeyStateReportsDownAndPressedSinceTheLastRead) {
  auto keyState = Api<KeyStateFn>("USER32.dll", "GetAsyncKeyState");
  struct Step {
    const char* what;
    void (*act)();
    int16_t first, second;  // two reads in a row
  } steps[] = {
      {"nothing", [] {}, 0, 0},
      {"press", [] { PressKey(0x75); }, static_cast<int16_t>(0x8001), static_cast<int16_t>(0x8000)},
      {"held, pressed again", [] { PressKey(0x75); }, static_cast<int16_t>(0x8000), static_cast<int16_t>(0x8000)},
      {"release", [] { ReleaseKey(0x75); }, 0, 0},
      {"tap", [] { TapKey(0x75); }, 1, 0},
  };
  // Failures are noted rather than ending the test, so every step runs and a wrong step reports
  // its name with both reads.
  for (const Step& s : steps) {
    s.act();
    const int16_t first = keyState(0x75), second = keyState(0x75);
    if (first != s.first || second != s.second)
      NoteFailure(__FILE__, __LINE__, std::string(s.what) + ": " + Show(first) + ", " + Show(second));
  }
}

DLLHOST_TEST(TheGameWindowIsInFrontOnlyWhenPutThere) {
  auto foreground = Api<ForegroundFn>("USER32.dll", "GetForegroundWindow");
  auto owner = Api<WindowProcessFn>("USER32.dll", "GetWindowThreadProcessId");
  // Nothing is in front until the host puts the game window there. After it is taken away, the
  // same handle no longer maps to a process, so GetWindowThreadProcessId returns 0.
  CHECK(foreground() == nullptr);
  SetGameWindowInFront(true);
  void* window = foreground();
  REQUIRE(window != nullptr);
  DWORD process = 0;
  CHECK(owner(window, &process) != 0);
  CHECK_EQ(process, static_cast<DWORD>(getpid()));
  SetGameWindowInFront(false);
  CHECK(foreground() == nullptr);
  CHECK_EQ(owner(window, &process), 0u);
}

// Without a network WSAStartup answers WSASYSNOTREADY; with one, a datagram
// goes round on 127.0.0.1, any address binds as 127.0.0.1, nothing else is
// reached, and the errors are Windows numbers.
DLLHOST_TEST(WinsockRunsOnLoopbackOnly) {
  auto startup = Api<StartupFn>("WS2_32.dll", "WSAStartup");
  auto socket = Api<SocketFn>("WS2_32.dll", "socket");
  auto bind = Api<BindFn>("WS2_32.dll", "bind");
  auto name = Api<NameFn>("WS2_32.dll", "getsockname");
  auto ioctl = Api<IoctlFn>("WS2_32.dll", "ioctlsocket");
  auto recvFrom = Api<RecvFromFn>("WS2_32.dll", "recvfrom");
  auto sendTo = Api<SendToFn>("WS2_32.dll", "sendto");
  auto close = Api<CloseFn>("WS2_32.dll", "closesocket");
  auto lastError = Api<LastErrorFn>("WS2_32.dll", "WSAGetLastError");
  uint8_t data[400] = {};
  // Before SetLoopbackNetwork, socket returns all ones (INVALID_SOCKET) and the last error is
  // 10093, WSANOTINITIALISED, because the failed startup left Winsock uninitialised.
  CHECK_EQ(startup(0x0202, data), 10091);
  CHECK_EQ(socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP), ~uintptr_t{0});
  CHECK_EQ(lastError(), 10093);

  SetLoopbackNetwork(true);
  REQUIRE_EQ(startup(0x0202, data), 0);
  const uintptr_t receiver = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP), sender = socket(AF_INET, SOCK_DGRAM, 0);
  REQUIRE(receiver != ~uintptr_t{0} && sender != ~uintptr_t{0});
  uint32_t on = 1;
  // 0x8004667E is FIONBIO; turning it on makes the receiver non-blocking, so a read with nothing
  // queued returns -1 at once instead of waiting.
  CHECK_EQ(ioctl(receiver, static_cast<int32_t>(0x8004667E), &on), 0);
  const sockaddr_in any = At("0.0.0.0", 0);
  REQUIRE_EQ(bind(receiver, &any, sizeof any), 0);
  sockaddr_in bound{};
  int length = sizeof bound;
  REQUIRE_EQ(name(receiver, &bound, &length), 0);
  CHECK_EQ(ntohl(bound.sin_addr.s_addr), 0x7F000001u);
  char buffer[8];
  sockaddr_in from{};
  int fromLength = sizeof from;
  CHECK_EQ(recvFrom(receiver, buffer, sizeof buffer, 0, &from, &fromLength), -1);
  CHECK_EQ(lastError(), 10035);  // WSAEWOULDBLOCK

  struct Case {
    const char* what;
    const char* address;
    int length;  // of the datagram
    int sent, received, error;
  } cases[] = {
      {"round trip", "127.0.0.1", 5, 5, 5, 0},
      {"longer than the buffer", "127.0.0.1", 12, 12, -1, 10040},  // WSAEMSGSIZE
      {"another machine", "192.0.2.1", 5, -1, -1, 10051},          // WSAENETUNREACH, nothing sent
  };
  // The send's error is read straight away because the recvfrom that follows would overwrite it.
  // When the send fails, nothing is queued, so the expected receive is -1 whatever the case lists.
  // For example, the 12-byte datagram into the 8-byte buffer is sent whole (12) but received as -1
  // with 10040.
  for (const Case& c : cases) {
    const sockaddr_in to = At(c.address, ntohs(bound.sin_port));
    const int sent = sendTo(sender, "0123456789ab", c.length, 0, &to, sizeof to);
    const int sendError = sent < 0 ? lastError() : 0;
    fromLength = sizeof from;
    const int received = recvFrom(receiver, buffer, sizeof buffer, 0, &from, &fromLength);
    const int error = sent < 0 ? sendError : received < 0 ? lastError() : 0;
    if (sent != c.sent || received != (c.sent < 0 ? -1 : c.received) || error != c.error)
      NoteFailure(
          __FILE__, __LINE__,
          std::string(c.what) + ": sent " + Show(sent) + " received " + Show(received) + " error " + Show(error));
  }
  // A third socket cannot bind an address off this machine (10049), nor the receiver's address and
  // port while the receiver holds them (10048).
  const sockaddr_in elsewhere = At("192.0.2.1", 4460);
  const uintptr_t third = socket(AF_INET, SOCK_DGRAM, 0);
  CHECK_EQ(bind(third, &elsewhere, sizeof elsewhere), -1);
  CHECK_EQ(lastError(), 10049);  // WSAEADDRNOTAVAIL
  sockaddr_in taken = bound;
  CHECK_EQ(bind(third, &taken, sizeof taken), -1);
  CHECK_EQ(lastError(), 10048);  // WSAEADDRINUSE
  for (uintptr_t s : {receiver, sender, third}) CHECK_EQ(close(s), 0);
}
