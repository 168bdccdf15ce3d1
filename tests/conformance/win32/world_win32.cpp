// The conformance world on Windows: the system's own calls set the scene.
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "core/stage.h"
#include "tests/conformance/world.h"

using namespace core;

namespace conformance {
namespace {

// Returns the running executable's folder with its trailing backslash. If GetModuleFileNameW
// fails, n is 0, no separator is found, and the result is empty.
std::wstring OwnFolder() {
  std::wstring buffer(32768, L'\0');
  DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
  buffer.resize(n);
  size_t cut = buffer.rfind(L'\\');
  return cut == std::wstring::npos ? std::wstring() : buffer.substr(0, cut + 1);
}

// The folder must end with a separator, because names are appended to it directly. Read-only files
// get their attribute cleared first, since DeleteFileW refuses them. Failures are ignored.
void RemoveTree(const std::wstring& folder) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((folder + L"*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      std::wstring name = found.cFileName;
      if (name == L"." || name == L"..") continue;
      std::wstring path = folder + name;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(path + L"\\");
      } else {
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(path.c_str());
      }
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  // A program that ran from the folder may hold its files a moment after it
  // ended; their deletion completes when it lets go.
  for (int tries = 0; tries < 40 && !RemoveDirectoryW(folder.c_str()); ++tries) Sleep(25);
}

// The fault that WriteFromWorkerThread provokes, and what its thread saw.
struct WorkerFault {
  // threadId is zero until the worker stores its own id, which it does before the write.
  uintptr_t target;
  uint32_t value;
  const char* stage;
  int32_t model;
  uint32_t threadId;
};

// Last in the chain: lets the deliberate write complete, so that the process
// survives the access violation the handlers under test have just reported.
LONG CALLBACK CompleteDeliberateWrite(EXCEPTION_POINTERS* p) {
  const EXCEPTION_RECORD* r = p->ExceptionRecord;
  if (r->ExceptionCode != EXCEPTION_ACCESS_VIOLATION || r->NumberParameters < 2) return EXCEPTION_CONTINUE_SEARCH;
  // The page of the fault must be one this world made inaccessible; anything
  // else is a real fault of the suite.
  void* page = reinterpret_cast<void*>(r->ExceptionInformation[1] & ~uintptr_t{0xFFF});
  MEMORY_BASIC_INFORMATION mbi{};
  if (VirtualQuery(page, &mbi, sizeof(mbi)) != sizeof(mbi) || mbi.State != MEM_COMMIT ||
      mbi.Protect != PAGE_NOACCESS)
    return EXCEPTION_CONTINUE_SEARCH;
  DWORD old = 0;
  // With the page now writable, continuing execution reruns the faulting write, which succeeds
  // this time.
  if (!VirtualProtect(page, 0x1000, PAGE_READWRITE, &old)) return EXCEPTION_CONTINUE_SEARCH;
  return EXCEPTION_CONTINUE_EXECUTION;
}

// The stage scope is opened before the write, so the handlers under test see it active on the
// faulting thread.
__attribute__((noinline)) DWORD WINAPI FaultingWorker(LPVOID argument) {
  auto* fault = static_cast<WorkerFault*>(argument);
  StageScope scope(fault->stage, fault->model);
  fault->threadId = GetCurrentThreadId();
  *reinterpret_cast<volatile uint32_t*>(fault->target) = fault->value;
  return 0;
}

}  // namespace

// Only Wine's ntdll exports this name, so finding it identifies Wine.
bool UnderWine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

const wchar_t kSeparator = L'\\';

// GetTempPathW returns a length longer than MAX_PATH when the buffer is too small. In that case
// path_ stays empty and Made() is false.
TempFolder::TempFolder() {
  static std::atomic<uint32_t> counter{0};
  wchar_t temp[MAX_PATH + 1] = {};
  DWORD n = GetTempPathW(MAX_PATH + 1, temp);
  if (n == 0 || n > MAX_PATH) return;
  // Process ids come round again, and a folder a run could not remove stays.
  for (int tries = 0; tries < 100; ++tries) {
    // An example result is "<temp>\ql_conformance_1234_98765_1". Only ERROR_ALREADY_EXISTS leads
    // to another of the up to 100 names; any other error gives up.
    std::wstring path = std::wstring(temp, n) + L"ql_conformance_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
                        std::to_wstring(GetTickCount64()) + L"_" + std::to_wstring(++counter);
    if (CreateDirectoryW(path.c_str(), nullptr)) {
      path_ = path + L"\\";
      return;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) return;
  }
}

TempFolder::~TempFolder() {
  if (!path_.empty()) RemoveTree(path_);
}

bool MakeFolder(const std::wstring& path) { return CreateDirectoryW(path.c_str(), nullptr) != 0; }

std::string NarrowPath(const std::wstring& path) {
  if (path.empty()) return std::string();
  BOOL lossy = FALSE;
  // The first call only measures. WC_NO_BEST_FIT_CHARS, together with the lossy flag, turns any
  // character without an exact code-page form into an empty result instead of a look-alike.
  int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, path.c_str(), static_cast<int>(path.size()), nullptr, 0,
                              nullptr, &lossy);
  if (n <= 0 || lossy) return std::string();
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, path.c_str(), static_cast<int>(path.size()), out.data(), n,
                      nullptr, &lossy);
  return lossy ? std::string() : out;
}

UnreadableFile::UnreadableFile(const std::wstring& path) {
  // Opened for writing with nothing shared: every other open for reading is
  // refused with a sharing violation while this handle lives.
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  // OPEN_EXISTING means the file must already exist. On failure, state_ stays null and Made() is
  // false.
  if (h == INVALID_HANDLE_VALUE) return;
  state_ = h;
  made_ = true;
}

UnreadableFile::~UnreadableFile() {
  if (state_) CloseHandle(static_cast<HANDLE>(state_));
}

// Pages are 0x1000 bytes here. A refused reservation gives a null pointer, which converts to 0.
uintptr_t ReservePages(size_t pages) {
  return reinterpret_cast<uintptr_t>(VirtualAlloc(nullptr, pages * 0x1000, MEM_RESERVE, PAGE_NOACCESS));
}

bool CommitPages(uintptr_t address, size_t pages, uint32_t protect) {
  return VirtualAlloc(reinterpret_cast<void*>(address), pages * 0x1000, MEM_COMMIT, protect) != nullptr;
}

// MEM_RELEASE takes size 0 and frees the whole reservation from its base, which is why the page
// count is unused.
void ReleasePages(uintptr_t base, size_t) { VirtualFree(reinterpret_cast<void*>(base), 0, MEM_RELEASE); }

void LetTimePass(uint32_t ms) { Sleep(ms); }

bool WriteFromWorkerThread(uintptr_t target, uint32_t value, const char* stage, int32_t model, uint32_t& threadId,
                           std::string& codeModule) {
  WorkerFault fault{target, value, stage, model, 0};
  // Passing 0 appends the completer after the handlers already registered, so they see the fault
  // first. It is registered before the thread starts and removed after the wait.
  void* completer = AddVectoredExceptionHandler(0, CompleteDeliberateWrite);
  if (!completer) return false;
  HANDLE thread = CreateThread(nullptr, 0, FaultingWorker, &fault, 0, nullptr);
  bool finished = thread && WaitForSingleObject(thread, 30000) == WAIT_OBJECT_0;
  if (thread) CloseHandle(thread);
  RemoveVectoredExceptionHandler(completer);
  threadId = fault.threadId;
  char path[MAX_PATH * 2] = {};
  DWORD n = GetModuleFileNameA(nullptr, path, sizeof(path));
  // Keeps only the file name, so "C:\x\QuorlatineConformance.exe" becomes
  // "QuorlatineConformance.exe".
  std::string module(path, n);
  size_t cut = module.rfind('\\');
  codeModule = cut == std::string::npos ? module : module.substr(cut + 1);
  return finished;
}

void CloseKeptFile(platform::FileHandle file) {
  if (file != platform::kInvalidFile) CloseHandle(reinterpret_cast<HANDLE>(file));
}

bool PlaceEchoProgram(const std::wstring& path) {
  // Copies the echo program that sits beside this executable. FALSE allows an existing file at the
  // path to be overwritten.
  return CopyFileW((OwnFolder() + L"QuorlatineConformanceEcho.exe").c_str(), path.c_str(), FALSE) != 0;
}

// Two minutes only bound a child that hangs: under Wine on a busy machine a
// new process may take many seconds to start.
bool AwaitChild(void* process) { return WaitForSingleObject(static_cast<HANDLE>(process), 120000) == WAIT_OBJECT_0; }

uintptr_t MakeTestWindow(uint32_t style, int32_t x, int32_t y, int32_t width, int32_t height) {
  static const wchar_t kClass[] = L"QuorlatineConformanceWindow";
  // The class is registered once per process. If that fails, every later call returns 0.
  static const bool registered = [] {
    WNDCLASSW c{};
    c.lpfnWndProc = DefWindowProcW;
    c.hInstance = GetModuleHandleW(nullptr);
    c.lpszClassName = kClass;
    return RegisterClassW(&c) != 0;
  }();
  if (!registered) return 0;
  HWND w =
      CreateWindowExW(0, kClass, L"", style, x, y, width, height, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  return reinterpret_cast<uintptr_t>(w);
}

void DestroyTestWindow(uintptr_t window) { DestroyWindow(reinterpret_cast<HWND>(window)); }

// count is written only by the polling thread and read by Stop after the thread has ended. reads
// is the atomic copy that ReadsSoFar may read meanwhile.
struct PollingReader::Shared {
  std::wstring path;
  std::string a, b;
  std::atomic<bool> stop{false};
  std::atomic<size_t> reads{0};
  PollCount count;  // the thread's until it ended
  HANDLE thread = nullptr;
};

namespace {

bool ReadSharedForDelete(const std::wstring& path, std::string& out) {
  // Read, write and delete sharing let a writer replace or delete the file while it is being read.
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  out.clear();
  char buffer[65536];
  DWORD got = 0;
  bool ok = true;
  while ((ok = ReadFile(h, buffer, sizeof(buffer), &got, nullptr) != 0) && got > 0) out.append(buffer, got);
  CloseHandle(h);
  return ok;
}

DWORD WINAPI Poll(LPVOID argument) {
  auto* s = static_cast<PollingReader::Shared*>(argument);
  while (!s->stop.load()) {
    std::string text;
    const bool read = ReadSharedForDelete(s->path, text);
    if (!read || (text != s->a && text != s->b)) {
      // A file that could not be read counts as a stray. Only the first stray's text is kept, as
      // "<missing>" when unread.
      if (s->count.strays++ == 0) s->count.firstStray = read ? text : "<missing>";
    }
    ++s->count.reads;
    s->reads.store(s->count.reads);
    Sleep(2);
  }
  return 0;
}

}  // namespace

PollingReader::PollingReader(const std::wstring& path, const std::string& a, const std::string& b)
    : shared_(new Shared()) {
  shared_->path = path;
  shared_->a = a;
  shared_->b = b;
  // If CreateThread fails, the handle is null, so Started() is false and Stop just returns the
  // empty count.
  shared_->thread = CreateThread(nullptr, 0, Poll, shared_, 0, nullptr);
}

PollingReader::~PollingReader() {
  // Stopping before the delete means the thread never touches Shared after it is freed.
  Stop();
  delete shared_;
}

bool PollingReader::Started() const { return shared_->thread != nullptr; }
size_t PollingReader::ReadsSoFar() const { return shared_->reads.load(); }

PollCount PollingReader::Stop() {
  shared_->stop.store(true);
  // The handle is nulled after the join, so a second Stop, such as the destructor's, only returns
  // the count.
  if (shared_->thread) {
    WaitForSingleObject(shared_->thread, INFINITE);
    CloseHandle(shared_->thread);
    shared_->thread = nullptr;
  }
  return shared_->count;
}

}  // namespace conformance
