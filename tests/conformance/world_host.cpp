// The conformance world on the host: the stand-in's controls play the system.
// Memory is the stand-in's map, time is its clock, a fault is raised through
// its handler chain, and a child program is a model of what the echo program
// does with the command line the C runtime hands it.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/stage.h"
#include "platform/files.h"
#include "platform/host/host_diagnostics.h"
#include "platform/host/host_platform.h"
#include "platform/host/host_process.h"
#include "platform/host/host_window.h"
#include "platform/memory.h"
#include "platform/threads.h"
#include "tests/conformance/world.h"
#include "tests/support/runtime_arguments.h"
#include "tests/support/unreadable_file.h"

using namespace core;

namespace conformance {
namespace {

// Where the stand-in's reservations go: far from the synthetic game's image
// and heaps, below 4 GB like every address of the 32-bit process.
constexpr uintptr_t kReservationArea = 0x6F000000;
std::atomic<uintptr_t> g_nextReservation{kReservationArea};

// The code that "faults" lies in a module of this name, as the worker's code
// lies in the test program on Windows.
constexpr uintptr_t kProgramBase = 0x00400000;
constexpr size_t kProgramSize = 0x00100000;
constexpr uintptr_t kFaultingCode = kProgramBase + 0x1234;
constexpr char kProgramPath[] = "C:\\conformance\\QuorlatineConformance.exe";

}  // namespace

bool UnderWine() { return false; }

const wchar_t kSeparator = L'/';

TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "ql_conformance_XXXXXX").string();
  if (::mkdtemp(pattern.data())) path_ = platform::WideFromUtf8(pattern + "/");
}

TempFolder::~TempFolder() {
  std::error_code ec;
  if (!path_.empty()) std::filesystem::remove_all(platform::Utf8FromWide(path_), ec);
}

bool MakeFolder(const std::wstring& path) { return ::mkdir(platform::Utf8FromWide(path).c_str(), 0755) == 0; }

std::string NarrowPath(const std::wstring& path) { return platform::Utf8FromWide(path); }

UnreadableFile::UnreadableFile(const std::wstring& path) {
  auto* file = new testing_support::UnreadableFile(platform::Utf8FromWide(path));
  state_ = file;
  made_ = file->Made();
}

UnreadableFile::~UnreadableFile() { delete static_cast<testing_support::UnreadableFile*>(state_); }

uintptr_t ReservePages(size_t pages) {
  // A free page between reservations, as the system's allocation granularity
  // leaves one.
  const uintptr_t base = g_nextReservation.fetch_add((pages + 16) * platform::kPageSize);
  platform::host::SetRegion(base, pages * platform::kPageSize, platform::kMemReserve, 0);
  return base;
}

bool CommitPages(uintptr_t address, size_t pages, uint32_t protect) {
  platform::host::SetRegion(address, pages * platform::kPageSize, platform::kMemCommit, protect);
  return true;
}

void ReleasePages(uintptr_t base, size_t pages) { platform::host::ClearRegion(base, pages * platform::kPageSize); }

void LetTimePass(uint32_t ms) { platform::host::AdvanceTickMs(ms); }

bool WriteFromWorkerThread(uintptr_t target, uint32_t value, const char* stage, int32_t model, uint32_t& threadId,
                           std::string& codeModule) {
  static std::once_flag registered;
  std::call_once(registered, [] { platform::host::AddModule(kProgramBase, kProgramSize, kProgramPath); });
  (void)value;  // the stand-in's memory holds no bytes to write
  std::thread worker([&] {
    StageScope scope(stage, model);
    threadId = platform::CurrentThreadId();
    platform::ExceptionFacts facts;
    facts.code = 0xC0000005;
    facts.address = static_cast<uint32_t>(kFaultingCode);
    facts.paramCount = 2;
    facts.params[0] = 1;  // a write
    facts.params[1] = static_cast<uint32_t>(target);
    facts.eip = static_cast<uint32_t>(kFaultingCode);
    platform::host::RaiseException(facts);
  });
  worker.join();
  codeModule = "QuorlatineConformance.exe";
  return true;
}

void CloseKeptFile(platform::FileHandle file) { platform::host::CloseKeptFile(file); }

struct PollingReader::Shared {
  std::string path, a, b;
  std::atomic<bool> stop{false};
  std::atomic<size_t> reads{0};
  PollCount count;  // the thread's until joined
  std::thread thread;
};

PollingReader::PollingReader(const std::wstring& path, const std::string& a, const std::string& b)
    : shared_(new Shared()) {
  shared_->path = platform::Utf8FromWide(path);
  shared_->a = a;
  shared_->b = b;
  Shared* s = shared_;
  s->thread = std::thread([s] {
    while (!s->stop.load()) {
      std::string text;
      const bool read = platform::ReadWholeFile(s->path, text);
      if (!read || (text != s->a && text != s->b)) {
        if (s->count.strays++ == 0) s->count.firstStray = read ? text : "<missing>";
      }
      ++s->count.reads;
      s->reads.store(s->count.reads);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
}

PollingReader::~PollingReader() {
  Stop();
  delete shared_;
}

bool PollingReader::Started() const { return true; }
size_t PollingReader::ReadsSoFar() const { return shared_->reads.load(); }

PollCount PollingReader::Stop() {
  shared_->stop.store(true);
  if (shared_->thread.joinable()) shared_->thread.join();
  return shared_->count;
}

bool PlaceEchoProgram(const std::wstring& path) {
  static const char kStandIn[] = "echo program stand-in";
  return platform::WriteWholeFile(path, kStandIn, sizeof(kStandIn) - 1);
}

bool AwaitChild(void* process) {
  for (const platform::host::StartedProcess& p : platform::host::StartedProcesses()) {
    if (p.handle != process) continue;
    std::vector<std::wstring> args = testing_support::RuntimeArguments(p.commandLine);
    std::wstring folder = p.workingDirectory;
    while (folder.size() > 1 && folder.back() == kSeparator) folder.pop_back();
    std::string text = platform::Utf8FromWide(folder) + "\n";
    for (size_t i = 1; i < args.size(); ++i) text += platform::Utf8FromWide(args[i]) + "\n";
    std::wstring received = p.workingDirectory;
    if (!received.empty() && received.back() != kSeparator) received += kSeparator;
    if (!platform::WriteWholeFile(received + L"received.txt", text.data(), text.size())) return false;
    platform::host::EndProcess(p.handle, static_cast<uint32_t>(args.size() - 1));
    return true;
  }
  return false;
}

uintptr_t MakeTestWindow(uint32_t style, int32_t x, int32_t y, int32_t width, int32_t height) {
  static std::atomic<uintptr_t> next{0x10010};
  const uintptr_t handle = next.fetch_add(0x10);
  platform::host::HostWindow& w = platform::host::Window(handle);
  w = platform::host::HostWindow{};
  w.style = style;
  w.rect = {x, y, x + width, y + height};
  return handle;
}

void DestroyTestWindow(uintptr_t window) { platform::host::Window(window).exists = false; }

}  // namespace conformance
