#pragma once
// What a conformance case needs around the platform call it tests and the
// platform layer does not offer: a scratch folder, memory laid out in
// reserved, committed and guard pages, time passing, a fault on a worker
// thread, a child program. The Windows build does these with the system's own
// calls (win32/world_win32.cpp); the host build does them with the controls
// of the host stand-in (world_host.cpp), so that the same case reads the same
// answers from both implementations of the platform headers.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/diagnostics.h"

namespace conformance {

// True in the Windows build when it runs under Wine. A case that meets a
// behaviour of Wine that differs from Windows says so where it asks this.
bool UnderWine();

// The separator of folders in the paths the system hands out.
extern const wchar_t kSeparator;

// A fresh, empty folder, removed with everything in it at the end of the case.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  bool Made() const { return !path_.empty(); }
  // The folder with its separator at the end.
  const std::wstring& Path() const { return path_; }
  std::wstring operator/(const std::wstring& name) const { return path_ + name; }

 private:
  std::wstring path_;
};

// Creates one folder (its parent exists); false when it could not.
bool MakeFolder(const std::wstring& path);
// The path as the system's narrow calls take it: the narrow code page on
// Windows, UTF-8 on the host. Empty when a character has no narrow form.
std::string NarrowPath(const std::wstring& path);

// A file that stays where it is while this process cannot open it to read,
// for as long as the object lives: on Windows another handle holds it open
// and shares nothing, as a program writing it may; on the host its
// permissions say no (and the thread that made the object reads without the
// superuser's override of them: the case's calls must run there). Made() is
// false when the file could not be made so: the case has nothing to ask.
class UnreadableFile {
 public:
  explicit UnreadableFile(const std::wstring& path);
  ~UnreadableFile();
  UnreadableFile(const UnreadableFile&) = delete;
  UnreadableFile& operator=(const UnreadableFile&) = delete;
  bool Made() const { return made_; }

 private:
  void* state_ = nullptr;  // each implementation's own
  bool made_ = false;
};

// Memory: a range of pages reserved without commitment, parts of which can
// then be committed with a protection (kPageGuard may be added to it).
// ReservePages answers 0 when the system refused.
uintptr_t ReservePages(size_t pages);
bool CommitPages(uintptr_t address, size_t pages, uint32_t protect);
void ReleasePages(uintptr_t base, size_t pages);

// Lets at least `ms` milliseconds pass on the system's clocks.
void LetTimePass(uint32_t ms);

// Runs a worker thread that opens the stage scope {stage, model} and writes
// `value` to the 32-bit word at `target`, a committed page without access.
// The exception handlers registered with the platform layer see the access
// violation; the world's own handler, which the system calls after them,
// then makes the page writable so that the write completes and the thread
// ends. False when the thread did not finish; `threadId` receives the
// worker's id and `codeModule` the file name of the module whose code made
// the write.
bool WriteFromWorkerThread(uintptr_t target, uint32_t value, const char* stage, int32_t model, uint32_t& threadId,
                           std::string& codeModule);
// Closes a file the crash diagnostics keep open for the life of the process.
void CloseKeptFile(platform::FileHandle file);

// Child processes: the echo program, placed at `path`, writes "received.txt"
// into its current folder (UTF-8: that folder on the first line, then each
// argument after the program's own name on a line of its own) and exits with
// the number of those arguments. While a file "hold.txt" is in that folder it
// does not end; AwaitChild must not be called before the file is gone.
bool PlaceEchoProgram(const std::wstring& path);
// Waits until the process started from that launch has ended; false when it
// did not end in time.
bool AwaitChild(void* process);

// A reader on a worker thread that reads the file whole every 2 ms until
// stopped, as a tool polling a status file does, opening it with read, write
// and delete sharing. It counts its reads and the texts that were neither
// `a` nor `b` (a file it could not open counts as one).
struct PollCount {
  size_t reads = 0;
  size_t strays = 0;
  std::string firstStray;
};
class PollingReader {
 public:
  PollingReader(const std::wstring& path, const std::string& a, const std::string& b);
  ~PollingReader();
  PollingReader(const PollingReader&) = delete;
  PollingReader& operator=(const PollingReader&) = delete;
  bool Started() const;
  size_t ReadsSoFar() const;
  // Stops the thread and waits for it.
  PollCount Stop();

  struct Shared;  // each implementation's own

 private:
  Shared* shared_;
};

// Windows: a top-level window of this style, not shown, at this place and
// size; 0 when the system made none (a system without a display).
uintptr_t MakeTestWindow(uint32_t style, int32_t x, int32_t y, int32_t width, int32_t height);
void DestroyTestWindow(uintptr_t window);

}  // namespace conformance
