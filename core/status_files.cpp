/*
 * Queues each status file's newest text in a fixed table of slots under lock_. A detached writer
 * thread woken by wake_ writes the queued texts, or the game thread writes them when no writer
 * thread could be started. Submit finds or claims a slot by name, refreshes its paths, stores the
 * text and wakes the writer. WritePending swaps each due text into the writer's buffer and writes
 * it outside lock_. Failures are recorded per slot and logged by the next Submit.
 */
#include "core/status_files.h"

#include <cstdio>
#include <cwchar>

#include "core/log.h"
#include "core/state.h"

namespace core {

namespace {

// The file's name for the log: the names are plain ASCII constants.
void NarrowName(const wchar_t* name, char* out, size_t capacity) {
  size_t i = 0;
  for (; name[i] != L'\0' && i + 1 < capacity; ++i)
    out[i] = name[i] > 0 && name[i] < 0x7F ? static_cast<char>(name[i]) : '?';
  out[i] = '\0';
}

void LogWriteFailure(const wchar_t* name, const platform::FileWriteResult& fault) {
  char narrow[64];
  NarrowName(name, narrow, sizeof(narrow));
  const char* reason = platform::DescribeFileFault(fault.fault);
  if (*reason)
    LogLine("cannot write %s: %s", narrow, reason);
  else
    LogLine("cannot write %s: error %u", narrow, static_cast<unsigned>(fault.systemCode));
}

}  // namespace

std::string& StatusFileWriter::Text() {
  text_.clear();
  return text_;
}

StatusFileWriter::Slot* StatusFileWriter::SlotOf(const wchar_t* name) {
  for (size_t i = 0; i < used_; ++i)
    if (slots_[i].name == name || std::wcscmp(slots_[i].name, name) == 0) return &slots_[i];
  if (used_ == kStatusFileCapacity) return nullptr;
  slots_[used_].name = name;
  return &slots_[used_++];
}

void StatusFileWriter::Submit(const std::wstring& folder, const wchar_t* name, std::string_view text) {
  ReportFailures();
  bool queued = false;
  {
    platform::LockGuard g(lock_);
    if (Slot* slot = SlotOf(name)) {
      // The paths are made again only when the folder changed (a reload).
      const size_t nameLength = std::wcslen(name);
      if (slot->path.size() != folder.size() + nameLength || slot->path.compare(0, folder.size(), folder) != 0) {
        slot->path.assign(folder).append(name);
        slot->temporary.assign(slot->path).append(kStatusFileTemporarySuffix);
      }
      slot->waiting.assign(text.data(), text.size());
      slot->due = true;
      queued = true;
    }
  }
  if (!queued) {
    // More files than the table holds: written at once, as a last resort.
    const std::wstring path = folder + name;
    const platform::FileWriteResult r =
        platform::ReplaceWholeFile(path, path + kStatusFileTemporarySuffix, text.data(), text.size());
    if (!r.Ok()) LogWriteFailure(name, r);
    return;
  }
  if (!threadAsked_) StartThread();
  // Without a writer thread the text is written at once; otherwise the thread is only signalled,
  // so the frame does not wait for the disk.
  if (inFrame_)
    WritePending();
  else
    wake_.Set();
}

void StatusFileWriter::StartThread() {
  threadAsked_ = true;
  if (wake_.Create() && platform::StartDetachedThread(&StatusFileWriter::Run, this)) return;
  inFrame_ = true;
  WriteLogLine("Status files: no writer thread could be started; they are written in the frame");
}

void StatusFileWriter::ReportFailures() {
  struct Failure {
    const wchar_t* name;
    platform::FileWriteResult fault;
  };
  // The failures are copied under lock_ and logged after it is released, so log writes never hold
  // up the writer thread; there are at most used_ of them.
  Failure failures[kStatusFileCapacity];
  size_t count = 0;
  {
    platform::LockGuard g(lock_);
    for (size_t i = 0; i < used_; ++i) {
      Slot& slot = slots_[i];
      if (!slot.reportDue) continue;
      slot.reportDue = false;
      failures[count++] = {slot.name, slot.fault};
    }
  }
  for (size_t i = 0; i < count; ++i) LogWriteFailure(failures[i].name, failures[i].fault);
}

void StatusFileWriter::WritePending() {
  platform::LockGuard w(writing_);
  for (size_t i = 0; i < kStatusFileCapacity; ++i) {
    Slot& slot = slots_[i];
    {
      platform::LockGuard g(lock_);
      // used_ is read under lock_ because Submit may claim a new slot while the writer runs.
      if (i >= used_) break;
      if (!slot.due) continue;
      slot.due = false;
      // The two buffers trade places, so that neither allocates once both
      // have grown to the file's size.
      slot.writing.swap(slot.waiting);
      if (slot.writePath != slot.path) {
        slot.writePath = slot.path;
        slot.writeTemporary = slot.temporary;
      }
    }
    // The write runs outside lock_, since the writer's buffers and paths are guarded by writing_;
    // Submit can therefore store a newer text in the meantime.
    const platform::FileWriteResult r =
        platform::ReplaceWholeFile(slot.writePath, slot.writeTemporary, slot.writing.data(), slot.writing.size());
    platform::LockGuard g(lock_);
    if (r.Ok()) {
      slot.failing = false;
    } else if (!slot.failing) {
      slot.failing = true;
      slot.reportDue = true;
      slot.fault = r;
    }
  }
}

void StatusFileWriter::Run(void* writer) {
  auto& self = *static_cast<StatusFileWriter*>(writer);
  for (;;) {
    self.wake_.Wait();
    self.WritePending();
    // stop_ is checked after the writes, so texts submitted before RequestStop are still written
    // before the body returns.
    platform::LockGuard g(self.lock_);
    if (self.stop_) return;
  }
}

void StatusFileWriter::RequestStop() {
  {
    platform::LockGuard g(lock_);
    stop_ = true;
  }
  wake_.Set();
}

std::string& StatusText() { return StatusFiles().Text(); }

void WriteStatusFile(const wchar_t* name, std::string_view text) {
  WriteStatusFile(Core().PluginFolder, name, text);
}

void WriteStatusFile(const std::wstring& folder, const wchar_t* name, std::string_view text) {
  StatusFiles().Submit(folder, name, text);
}

void WritePendingStatusFiles() { StatusFiles().WritePending(); }

}  // namespace core
