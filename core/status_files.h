#pragma once
// Status files: the files next to the plug-in that it rewrites whole for
// outside tools, one JSON object or one line each. The game thread formats a
// text into one reused buffer and hands it over; one writer thread of the
// plug-in writes the newest text of each file into a temporary file beside
// it and puts that in its place. A slow or stalled disk therefore never
// holds up a frame, and a reader finds the old file or the new one, never a
// file cut short or empty. The thread is started by the first status file
// and never stopped; a text the writer has not reached yet is dropped for a
// newer text of the same file.
#include <cstddef>
#include <string>
#include <string_view>

#include "core/bound_state.h"
#include "platform/files.h"
#include "platform/lock.h"
#include "platform/threads.h"

namespace core {

constexpr size_t kStatusFileCapacity = 16;
constexpr const wchar_t* kStatusFileTemporarySuffix = L".tmp";

class StatusFileWriter {
 public:
  StatusFileWriter() = default;
  StatusFileWriter(const StatusFileWriter&) = delete;
  StatusFileWriter& operator=(const StatusFileWriter&) = delete;

  // Game thread: the buffer to format the next text into, emptied. It keeps
  // its storage from text to text, so formatting allocates only while the
  // texts still grow.
  std::string& Text();
  // Game thread: the newest text of the file `name` (a constant) in `folder`
  // (ending with its separator), for the writer. Logs first, once per file,
  // a failure the writer met since a write of that file last succeeded:
  // "cannot write NAME: reason".
  void Submit(const std::wstring& folder, const wchar_t* name, std::string_view text);
  // Writes every text still waiting, on the calling thread: what the writer
  // thread does each time it wakes. A host that never runs the thread (the
  // simulator, a test) calls it at the end of a frame.
  void WritePending();

  // The writer thread's body: waits for texts and writes them; returns only
  // once RequestStop was called.
  static void Run(void* writer);
  // For a test that runs the body on a thread of its own.
  void RequestStop();

 private:
  struct Slot {
    const wchar_t* name = nullptr;
    // Guarded by lock_.
    std::wstring path, temporary;
    std::string waiting;
    bool due = false;
    bool failing = false;    // the last write of the file failed
    bool reportDue = false;  // a failure not logged yet
    platform::FileWriteResult fault;
    // The writer's own, guarded by writing_.
    std::wstring writePath, writeTemporary;
    std::string writing;
  };

  Slot* SlotOf(const wchar_t* name);  // under lock_; null when the table is full
  void StartThread();
  void ReportFailures();

  platform::Lock lock_;
  platform::Lock writing_;  // one writer at a time: the thread, or a host's frame end
  platform::WakeSignal wake_;
  Slot slots_[kStatusFileCapacity];
  size_t used_ = 0;     // guarded by lock_
  bool stop_ = false;   // guarded by lock_
  std::string text_;    // the game thread's
  bool threadAsked_ = false;
  bool inFrame_ = false;  // no thread could be had: the game thread writes
};

// The plug-in's writer, a record of the plug-in object, and the status files
// handed to it: in the folder named, or in the plug-in folder.
inline StatusFileWriter& StatusFiles() { return BoundState<StatusFileWriter>::Get(); }
std::string& StatusText();
void WriteStatusFile(const wchar_t* name, std::string_view text);
void WriteStatusFile(const std::wstring& folder, const wchar_t* name, std::string_view text);
void WritePendingStatusFiles();

}  // namespace core
