// The system DLLs beyond KERNEL32 and msvcrt. What a test needs works (the
// key state, the random generator); the rest fails the way Windows fails
// when the service is missing, so the DLL takes its own error paths: no
// window in front (user32_window.cpp has the windows a test makes), no sound
// device, no network stack, no child process, unless a test (or a scenario)
// asks for one.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "exports.h"
#include "handles.h"
#include "host_clock.h"
#include "keys.h"
#include "media_processes.h"
#include "modules.h"
#include "platform/host/loopback_ledger.h"
#include "platform/host/socket_errors.h"
#include "thread_block.h"
#include "win32.h"

namespace dllhost {
namespace {

using namespace win;

// Whether each virtual key is held now, indexed by the low byte of the key code. PressKey and
// ReleaseKey write it, and GetAsyncKeyState turns it into bit 15 of its result.
std::atomic<uint8_t> g_keys[256];
// Set on an up-to-down change or a tap and cleared by the read in GetAsyncKeyState, so each press
// shows once in bit 0.
std::atomic<uint8_t> g_pressed[256];  // pressed since the last read
// Read by GetForegroundWindow and GetWindowThreadProcessId; it stays false until a test calls
// SetGameWindowInFront.
std::atomic<bool> g_windowInFront{false};
// The game's window while it is in front; the id of the thread that made it.
void* const kGameWindow = reinterpret_cast<void*>(uintptr_t{0x00010010});
// Written together with g_windowInFront, and reported only while the window is in front.
DWORD g_windowThread = 0;

}  // namespace

// exchange returns the previous state, so pressed is marked only when the key was up, and pressing
// a held key again changes nothing. The mask keeps any code inside the 256 entries, so 0x141 lands
// on 0x41.
void PressKey(int vk) {
  if (!g_keys[vk & 0xFF].exchange(1)) g_pressed[vk & 0xFF] = 1;
}
// The pressed mark is left alone, so a press and release between two reads still shows in bit 0 of
// the next read.
void ReleaseKey(int vk) { g_keys[vk & 0xFF] = 0; }
// Marks a press without holding the key: the next GetAsyncKeyState returns 1, and the one after
// returns 0.
void TapKey(int vk) { g_pressed[vk & 0xFF] = 1; }
// The calling thread becomes the window's thread, and it is recorded even when inFront is false.
void SetGameWindowInFront(bool inFront) {
  g_windowThread = CurrentThreadId();
  g_windowInFront = inFront;
}

namespace {

// ---- USER32 ----

int16_t WINAPI GetAsyncKeyState(int vk) {
  // Reading clears the press mark. Example: PressKey, ReleaseKey, then two reads give 0x0001 and
  // 0x0000; while the key is held, the first read gives 0x8001 and later reads give 0x8000.
  const bool pressed = g_pressed[vk & 0xFF].exchange(0) != 0;
  return static_cast<int16_t>((g_keys[vk & 0xFF] ? 0x8000 : 0) | (pressed ? 1 : 0));
}
// The game's window is the only window that can be in front; otherwise no window is.
void* WINAPI GetForegroundWindow() { return g_windowInFront ? kGameWindow : nullptr; }
// Only the game's window, while in front, is known: its owner is this process and its thread is
// the one recorded by SetGameWindowInFront.
DWORD WINAPI GetWindowThreadProcessId(void* window, DWORD* processId) {
  if (window == kGameWindow && g_windowInFront) {
    if (processId) *processId = static_cast<DWORD>(getpid());
    return g_windowThread;
  }
  if (processId) *processId = 0;
  SetLastErrorValue(1400);  // ERROR_INVALID_WINDOW_HANDLE
  return 0;
}
// No window is ever listed, so the callback is never called.
BOOL WINAPI EnumThreadWindows(DWORD threadId, void* callback, intptr_t parameter) { return FALSE_; }
BOOL WINAPI IsWindowVisible(void*) { return FALSE_; }
void* WINAPI GetWindow(void*, UINT) { return nullptr; }
// No display counter is kept: showing reports 0 and hiding reports -1, the values a counter
// starting at 0 would have after one call.
int WINAPI ShowCursor(BOOL show) { return show ? 0 : -1; }
// Declared here with the other USER32 exports and defined after g_children, the list it appends
// to.
BOOL WINAPI AllowSetForegroundWindow(DWORD processId);

// ---- WINMM: no sound device, unless a test plugs one in ----

constexpr DWORD kMciErrDeviceNotInstalled = 256 + 50;
constexpr DWORD kMciErrInvalidDeviceId = 256 + 1;
// Commands mciSendCommandW acts on; any other message is logged and answered with 0 once the
// device is open.
constexpr UINT kMciClose = 0x0804, kMciPlay = 0x0806, kMciSet = 0x080D, kMciStatus = 0x0814;
// The first two are the status items a status command can ask for; kMciModePlay is the mode
// reported back.
constexpr uint32_t kMciStatusPosition = 2, kMciStatusMode = 4, kMciModePlay = 526;

// The one device a test can plug in with SetSoundDevice. It plays nothing and only keeps the
// position a playing track would have reached.
struct SoundDevice {
  // present is set by the test; open is set by any string command once the device is present.
  bool present = false;
  bool open = false;
  // fromMs and startTick hold the start position of the last play and when it came, and status
  // derives the position from them.
  uint32_t fromMs = 0;
  uint64_t startTick = 0;
  std::deque<std::string> log;  // the latest kMciCallsKept calls
} g_sound;

// A scenario of hours polls the device each frame: only the latest calls stay.
constexpr size_t kMciCallsKept = 1024;
// Drops the oldest entry beyond kMciCallsKept, so memory stays bounded and MciLog returns the
// latest calls, oldest first.
void RecordMci(std::string text) {
  g_sound.log.push_back(std::move(text));
  if (g_sound.log.size() > kMciCallsKept) g_sound.log.pop_front();
}

// Lowercase hex without a prefix, as it appears in the call log; 0x80D gives "80d".
std::string Hex(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "%x", v);
  return b;
}

// Every command is logged, even with no device. The text is not parsed: once a device is present
// any command succeeds and marks the device open, which mciSendCommandW and mciGetDeviceIDW then
// require. The reply buffer is emptied first, so a caller reading it sees an empty answer.
DWORD WINAPI mciSendStringW(LPCWSTR command, LPWSTR ret, UINT retSize, void*) {
  if (ret && retSize) ret[0] = 0;
  const std::string text = command ? Utf8FromUtf16(command) : std::string();
  RecordMci(text);
  if (!g_sound.present) return kMciErrDeviceNotInstalled;
  g_sound.open = true;
  return 0;
}

// The structure layouts are the 32-bit ones: a callback word first, then the
// command's own fields.
DWORD WINAPI mciSendCommandW(UINT device, UINT message, uintptr_t flags, uintptr_t param) {
  // The parameter block is read as 32-bit words: words[1] is the play start or the status reply,
  // and words[2] is the status item.
  auto* words = reinterpret_cast<uint32_t*>(param);
  const uint32_t f = static_cast<uint32_t>(flags);
  // The call is logged before the device checks, so a test sees what the DLL tried even when the
  // call fails.
  switch (message) {
    case kMciSet: RecordMci("set " + Hex(f) + " format=" + std::to_string(words[1])); break;
    case kMciPlay: RecordMci("play " + Hex(f) + " from=" + std::to_string(words[1])); break;
    case kMciStatus: RecordMci("status " + Hex(f) + " item=" + std::to_string(words[2])); break;
    case kMciClose: RecordMci("close " + Hex(f)); break;
    default: RecordMci("message " + Hex(message)); break;
  }
  if (!g_sound.present) return kMciErrDeviceNotInstalled;
  // Device 1 is the only id ever handed out, by mciGetDeviceIDW after an open.
  if (!g_sound.open || device != 1) return kMciErrInvalidDeviceId;
  switch (message) {
    case kMciPlay:
      // The position has no clock of its own; status computes it from the play start and the time
      // since.
      g_sound.fromMs = words[1];
      g_sound.startTick = TickMs();
      return 0;
    case kMciStatus:
      if (words[2] == kMciStatusMode) words[1] = kMciModePlay;
      // Example: play from 5000 at tick 1000, then status at tick 3500, gives 5000 + 2500 = 7500
      // ms. The mode is always playing, and nothing ends the track.
      if (words[2] == kMciStatusPosition) words[1] = g_sound.fromMs + static_cast<uint32_t>(TickMs() - g_sound.startTick);
      return 0;
    case kMciClose: g_sound.open = false; return 0;
    default: return 0;
  }
}
// Answers 1 or 0 whatever the name, since at most one device exists.
UINT WINAPI mciGetDeviceIDW(LPCWSTR) { return g_sound.present && g_sound.open ? 1 : 0; }

// ---- WS2_32: no network stack, or UDP on 127.0.0.1 when asked for ----

constexpr int kWsaSysNotReady = 10091;
constexpr int kWsaNotInitialised = 10093;
constexpr uintptr_t kInvalidSocket = ~uintptr_t{0};
constexpr uint32_t kFionbio = 0x8004667E;
constexpr uint32_t kSioUdpConnreset = 0x9800000C;
// Kept per thread, as Winsock keeps its last error; set by each failing call and read by
// WSAGetLastError.
thread_local int t_wsaError = 0;
// g_network is set by SetLoopbackNetwork; g_started is set by WSAStartup and cleared by
// WSACleanup.
std::atomic<bool> g_network{false};
std::atomic<bool> g_started{false};

// Stores the Windows error and returns -1, the SOCKET_ERROR value of the calls that return int.
int Fail(int error) {
  t_wsaError = error;
  return -1;
}
// The last POSIX error as the Windows number.
int FailErrno() { return Fail(platform::SocketErrorFromErrno(errno)); }

// Nothing leaves the machine: an address to bind is 127.0.0.1 (any address
// is taken as it), a peer must be on 127/8. The Windows and Linux layouts of
// sockaddr_in are the same.
bool LoopbackOnly(const void* address, int length, bool binding, sockaddr_in& out) {
  // An address shorter than a sockaddr_in is refused with a fault error.
  if (!address || length < static_cast<int>(sizeof(sockaddr_in))) {
    t_wsaError = platform::kSocketErrorFault;
    return false;
  }
  std::memcpy(&out, address, sizeof out);
  if (out.sin_family != AF_INET) {
    t_wsaError = platform::kSocketErrorAddressFamily;
    return false;
  }
  const uint32_t host = ntohl(out.sin_addr.s_addr);
  if (binding && host == 0) out.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The top byte of the host-order address is the first octet, so any 127.x.y.z passes.
  if ((ntohl(out.sin_addr.s_addr) >> 24) != 127) {
    t_wsaError = binding ? platform::kSocketErrorAddressNotAvailable : platform::kSocketErrorNetworkUnreachable;
    return false;
  }
  return true;
}

// What the DLL's sockets sent to the ports of 127.0.0.1.
platform::host::LoopbackLedger g_ledger;

// Needs both the test's switch and a WSAStartup; otherwise calls fail with WSANOTINITIALISED.
bool Usable() {
  if (g_network && g_started) return true;
  t_wsaError = kWsaNotInitialised;
  return false;
}

// The error is returned rather than stored. The version asked for is ignored: the first two WORDs
// of the data block, the version and the highest version, both report 0x0202, and the rest of the
// block is not written.
int WINAPI WSAStartup(WORD version, void* data) {
  if (!g_network) return kWsaSysNotReady;
  if (data) {
    const uint16_t v = 0x0202;
    std::memcpy(data, &v, 2);
    std::memcpy(static_cast<uint8_t*>(data) + 2, &v, 2);
  }
  g_started = true;
  return 0;
}
// No startup count is kept: one cleanup ends the session however many startups came before, and a
// second cleanup fails.
int WINAPI WSACleanup() {
  if (!Usable()) return -1;
  g_started = false;
  return 0;
}
int WINAPI WSAGetLastError() { return t_wsaError; }
void WINAPI WSASetLastError(int e) { t_wsaError = e; }
// Only IPv4 UDP is offered; TCP or any other kind fails as an unsupported family. Close-on-exec
// keeps the descriptor out of processes the host starts.
uintptr_t WINAPI Socket(int family, int type, int protocol) {
  if (!Usable()) return kInvalidSocket;
  if (family != AF_INET || type != SOCK_DGRAM || (protocol != 0 && protocol != IPPROTO_UDP)) {
    t_wsaError = platform::kSocketErrorAddressFamily;
    return kInvalidSocket;
  }
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
  if (fd < 0) {
    FailErrno();
    return kInvalidSocket;
  }
  // The SOCKET value is the descriptor number itself, and Fd turns it back, so no socket table is
  // needed.
  return static_cast<uintptr_t>(fd);
}
int Fd(uintptr_t s) { return static_cast<int>(s); }
int WINAPI Closesocket(uintptr_t s) {
  if (!Usable()) return -1;
  // The ledger is told before the close, while the descriptor number still names this socket.
  g_ledger.Closed(Fd(s));
  return ::close(Fd(s)) == 0 ? 0 : FailErrno();
}
int WINAPI Bind(uintptr_t s, const void* address, int length) {
  sockaddr_in a;
  if (!Usable() || !LoopbackOnly(address, length, true, a)) return -1;
  return ::bind(Fd(s), reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0 ? 0 : FailErrno();
}
int WINAPI Connect(uintptr_t s, const void* address, int length) {
  sockaddr_in a;
  if (!Usable() || !LoopbackOnly(address, length, false, a)) return -1;
  if (::connect(Fd(s), reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) return FailErrno();
  // The peer is recorded in host byte order, and only after connect succeeds; Send later gives the
  // ledger only the descriptor.
  g_ledger.Connected(Fd(s), ntohl(a.sin_addr.s_addr), ntohs(a.sin_port));
  return 0;
}
int WINAPI Getsockname(uintptr_t s, void* address, int* length) {
  if (!Usable()) return -1;
  // The caller's buffer must hold a full sockaddr_in; the length written back is what the kernel
  // filled.
  if (!address || !length || *length < static_cast<int>(sizeof(sockaddr_in))) return Fail(platform::kSocketErrorFault);
  socklen_t n = sizeof(sockaddr_in);
  if (::getsockname(Fd(s), static_cast<sockaddr*>(address), &n) != 0) return FailErrno();
  *length = static_cast<int>(n);
  return 0;
}
int WINAPI Ioctlsocket(uintptr_t s, int32_t command, uint32_t* argument) {
  if (!Usable()) return -1;
  // FIONBIO is the only command accepted. A nonzero argument turns non-blocking on, zero turns it
  // off, and the descriptor's other status flags are kept.
  if (static_cast<uint32_t>(command) != kFionbio || !argument) return Fail(platform::kSocketErrorInvalid);
  const int flags = ::fcntl(Fd(s), F_GETFL);
  if (flags < 0) return FailErrno();
  return ::fcntl(Fd(s), F_SETFL, *argument ? flags | O_NONBLOCK : flags & ~O_NONBLOCK) == 0 ? 0 : FailErrno();
}
// A datagram longer than the buffer is consumed and reported as WSAEMSGSIZE,
// the buffer holding its head, as Windows does.
int WINAPI Recvfrom(uintptr_t s, char* buffer, int length, int flags, void* from, int* fromLength) {
  if (!Usable()) return -1;
  sockaddr_in a{};
  socklen_t n = sizeof a;
  const ssize_t got =
      ::recvfrom(Fd(s), buffer, static_cast<size_t>(length), MSG_TRUNC, reinterpret_cast<sockaddr*>(&a), &n);
  if (got < 0) return FailErrno();
  // The sender's address is written only when the caller's buffer can hold it; otherwise from and
  // fromLength are left untouched.
  if (from && fromLength && *fromLength >= static_cast<int>(sizeof a)) {
    std::memcpy(from, &a, sizeof a);
    *fromLength = sizeof a;
  }
  // Example: a 100-byte datagram read into 64 bytes fills the buffer with its first 64 bytes, and
  // the call returns -1 with WSAEMSGSIZE.
  if (got > length) return Fail(platform::kSocketErrorMessageSize);
  return static_cast<int>(got);
}
int WINAPI Send(uintptr_t s, const char* data, int length, int flags) {
  if (!Usable()) return -1;
  // MSG_NOSIGNAL keeps a failed send from raising SIGPIPE in the host; the caller's flags are
  // ignored.
  const ssize_t n = ::send(Fd(s), data, static_cast<size_t>(length), MSG_NOSIGNAL);
  if (n < 0) return FailErrno();
  g_ledger.Sent(Fd(s));
  return static_cast<int>(n);
}
int WINAPI Sendto(uintptr_t s, const char* data, int length, int flags, const void* to, int toLength) {
  sockaddr_in a;
  if (!Usable() || !LoopbackOnly(to, toLength, false, a)) return -1;
  const ssize_t n =
      ::sendto(Fd(s), data, static_cast<size_t>(length), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&a), sizeof a);
  if (n < 0) return FailErrno();
  // The destination is booked in the ledger by its host-order address and port, after the send
  // succeeds.
  g_ledger.SentTo(ntohl(a.sin_addr.s_addr), ntohs(a.sin_port));
  return static_cast<int>(n);
}
// SO_EXCLUSIVEADDRUSE needs nothing: without SO_REUSEADDR a second bind of
// the port fails on Linux too.
int WINAPI Setsockopt(uintptr_t, int, int, const char*, int) { return Usable() ? 0 : -1; }
// SIO_UDP_CONNRESET off: no peer is ever unreachable in a scenario's runs.
int WINAPI WSAIoctl(uintptr_t, DWORD code, void*, DWORD, void*, DWORD, DWORD* returned, void*, void*) {
  if (!Usable()) return -1;
  // Only this code is accepted, and nothing is set since there is no output; other codes fail with
  // WSAEINVAL.
  if (code != kSioUdpConnreset) return Fail(platform::kSocketErrorInvalid);
  if (returned) *returned = 0;
  return 0;
}
// A byte swap is its own inverse, so the export table uses it for both htons and ntohs; 0x1234
// becomes 0x3412.
uint16_t WINAPI Htons(uint16_t v) { return static_cast<uint16_t>((v >> 8) | (v << 8)); }
uint32_t WINAPI Htonl(uint32_t v) { return __builtin_bswap32(v); }

// ---- bcrypt ----

constexpr uint32_t kBcryptUseSystemPreferredRng = 0x2;
// g_countRandom and g_nextRandom make the draws predictable once CountRandomBytesFrom is called;
// g_failRandom is set by FailRandomDraws.
std::atomic<bool> g_countRandom{false};
std::atomic<uint8_t> g_nextRandom{0};
std::atomic<bool> g_failRandom{false};
constexpr LONG kStatusUnsuccessful = static_cast<LONG>(0xC0000001u);
LONG WINAPI BCryptGenRandom(void* algorithm, uint8_t* buffer, uint32_t size, uint32_t flags) {
  // The handle and the flag must agree: a null handle needs the system-preferred flag, and a
  // handle rules it out. A null buffer fails too, even for size 0.
  if (!buffer || (algorithm == nullptr) != ((flags & kBcryptUseSystemPreferredRng) != 0))
    return static_cast<LONG>(0xC000000Du);  // STATUS_INVALID_PARAMETER
  // Failure comes before counting, so a test can make draws fail in either mode.
  if (g_failRandom) return kStatusUnsuccessful;
  if (g_countRandom) {
    // Bytes count up from the chosen first value and wrap at 256 across calls: from 250, eight
    // bytes are 250 to 255, 0 and 1, and the next call goes on from 2.
    for (uint32_t i = 0; i < size; ++i) buffer[i] = g_nextRandom.fetch_add(1);
    return 0;
  }
  uint32_t done = 0;
  while (done < size) {
    // getrandom may return fewer bytes than asked, so the loop goes on from where it stopped; an
    // error or a zero return ends the call as unsuccessful.
    ssize_t n = getrandom(buffer + done, size - done, 0);
    if (n <= 0) return kStatusUnsuccessful;
    done += static_cast<uint32_t>(n);
  }
  return 0;
}

// ---- KERNEL32 processes: nothing can be started, unless a test allows it ----

// Signalled once it has ended, as a process handle is; its exit code reads
// 259 (STILL_ACTIVE) until then, and may read 259 after as well.
struct ChildProcess : KernelObject {
  bool ended = false;
  uint32_t exitCode = 259;
  // A wait succeeds once the process has ended, and so does every later wait; acquiring consumes
  // nothing.
  bool TryAcquire() override { return ended; }
  bool Waitable() const override { return true; }
  bool Ready() const override { return ended; }
};
struct ChildThread : KernelObject {};

struct Children {
  // allowed is set by SetChildProcesses. starts keeps each successful start for ChildStarts.
  // latest is weak, so EndLatestChild does nothing once every handle to the process is gone.
  // foreground collects the grants.
  bool allowed = false;
  std::vector<ChildStart> starts;
  std::weak_ptr<ChildProcess> latest;
  std::vector<uint32_t> foreground;
  // Ids step by 4 and the thread takes the process id plus 1: the first child gets 9000 and thread
  // 9001, the second gets 9004 and 9005.
  uint32_t nextId = 9000;
} g_children;

// STARTUPINFOW (68 bytes): dwFlags at 44, wShowWindow at 48.
// PROCESS_INFORMATION: hProcess, hThread, dwProcessId, dwThreadId.
BOOL WINAPI CreateProcessW(LPCWSTR application, LPWSTR commandLine, void*, void*, BOOL inherit, DWORD flags, void*,
                           LPCWSTR directory, void* startup, void* info) {
  // Without permission, the start fails as if the program file did not exist.
  if (!g_children.allowed) {
    SetLastErrorValue(kErrorFileNotFound);
    return FALSE_;
  }
  ChildStart c;
  c.application = application ? Utf8FromUtf16(application) : "";
  c.commandLine = commandLine ? Utf8FromUtf16(commandLine) : "";
  c.directory = directory ? Utf8FromUtf16(directory) : "";
  c.inheritHandles = inherit != FALSE_;
  c.creationFlags = flags;
  // Only two STARTUPINFOW fields are read, straight from their offsets.
  const auto* s = static_cast<const uint8_t*>(startup);
  std::memcpy(&c.startupFlags, s + 44, 4);
  std::memcpy(&c.showWindow, s + 48, 2);
  c.processId = g_children.nextId;
  g_children.nextId += 4;
  auto process = std::make_shared<ChildProcess>();
  g_children.latest = process;
  auto* out = static_cast<uint32_t*>(info);
  // PROCESS_INFORMATION has the 32-bit layout, so each handle is stored as 32 bits.
  out[0] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(AddHandle(process)));
  out[1] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(AddHandle(std::make_shared<ChildThread>())));
  out[2] = c.processId;
  out[3] = c.processId + 1;
  // A start is recorded only once it succeeds; refused starts leave no entry.
  g_children.starts.push_back(c);
  return TRUE_;
}
BOOL WINAPI GetExitCodeProcess(HANDLE h, DWORD* code) {
  // Only handles of started children are answered; any other handle, or a null code pointer, fails
  // as an invalid handle.
  auto p = FindHandleOf<ChildProcess>(h);
  if (!p || !code) {
    SetLastErrorValue(kErrorInvalidHandle);
    return FALSE_;
  }
  *code = p->exitCode;
  return TRUE_;
}

// Every call succeeds and is kept, duplicates included, for ForegroundGrants.
BOOL WINAPI AllowSetForegroundWindow(DWORD processId) {
  g_children.foreground.push_back(processId);
  return TRUE_;
}

// Builds one table entry from the DLL name, the export name and the function's address.
#define FN(dll, name, fn) {dll, name, reinterpret_cast<const void*>(&fn)}
ExportList kExports{
    FN("USER32.dll", "GetAsyncKeyState", GetAsyncKeyState),
    FN("USER32.dll", "GetForegroundWindow", GetForegroundWindow),
    FN("USER32.dll", "GetWindowThreadProcessId", GetWindowThreadProcessId),
    FN("USER32.dll", "EnumThreadWindows", EnumThreadWindows),
    FN("USER32.dll", "IsWindowVisible", IsWindowVisible),
    FN("USER32.dll", "GetWindow", GetWindow),
    FN("USER32.dll", "ShowCursor", ShowCursor),
    FN("USER32.dll", "AllowSetForegroundWindow", AllowSetForegroundWindow),
    FN("WINMM.dll", "mciSendStringW", mciSendStringW),
    FN("WINMM.dll", "mciSendCommandW", mciSendCommandW),
    FN("WINMM.dll", "mciGetDeviceIDW", mciGetDeviceIDW),
    FN("WS2_32.dll", "WSAStartup", WSAStartup),
    FN("WS2_32.dll", "WSACleanup", WSACleanup),
    FN("WS2_32.dll", "WSAGetLastError", WSAGetLastError),
    FN("WS2_32.dll", "WSASetLastError", WSASetLastError),
    FN("WS2_32.dll", "socket", Socket),
    FN("WS2_32.dll", "closesocket", Closesocket),
    FN("WS2_32.dll", "bind", Bind),
    FN("WS2_32.dll", "connect", Connect),
    FN("WS2_32.dll", "getsockname", Getsockname),
    FN("WS2_32.dll", "ioctlsocket", Ioctlsocket),
    FN("WS2_32.dll", "recvfrom", Recvfrom),
    FN("WS2_32.dll", "send", Send),
    FN("WS2_32.dll", "sendto", Sendto),
    FN("WS2_32.dll", "setsockopt", Setsockopt),
    FN("WS2_32.dll", "WSAIoctl", WSAIoctl),
    FN("WS2_32.dll", "htons", Htons),
    FN("WS2_32.dll", "ntohs", Htons),
    FN("WS2_32.dll", "htonl", Htonl),
    FN("WS2_32.dll", "ntohl", Htonl),
    FN("bcrypt.dll", "BCryptGenRandom", BCryptGenRandom),
    FN("KERNEL32.dll", "CreateProcessW", CreateProcessW),
    FN("KERNEL32.dll", "GetExitCodeProcess", GetExitCodeProcess),
};
#undef FN

}  // namespace

// Absent by default, so every WINMM call fails as device not installed until a test plugs one in.
void SetSoundDevice(bool present) { g_sound.present = present; }
void SetLoopbackNetwork(bool on) { g_network = on; }
uint64_t DatagramsSentTo(uint16_t port) { return g_ledger.DatagramsSentTo(port); }
bool AwaitDatagramFrom(uint16_t port, int maxMs) { return g_ledger.AwaitDatagramFrom(port, maxMs); }
// Turns draws into counting mode from first; no call turns it back off.
void CountRandomBytesFrom(uint8_t first) {
  g_nextRandom = first;
  g_countRandom = true;
}
void FailRandomDraws(bool on) { g_failRandom = on; }
// Copies the kept calls, oldest first.
std::vector<std::string> MciLog() { return {g_sound.log.begin(), g_sound.log.end()}; }
void SetChildProcesses(bool allowed) { g_children.allowed = allowed; }
const std::vector<ChildStart>& ChildStarts() { return g_children.starts; }
// Sets the code and signals the handle of the most recent start only; earlier children cannot be
// ended this way.
void EndLatestChild(uint32_t code) {
  if (auto p = g_children.latest.lock()) {
    p->exitCode = code;
    p->ended = true;
  }
}
const std::vector<uint32_t>& ForegroundGrants() { return g_children.foreground; }

}  // namespace dllhost
