#pragma once
// The status file writer's thread body on a thread of the test, as the DLL
// runs it on a thread of its own: the host only records the thread the
// writer asks for. Stopped and joined when it goes out of scope.
#include <thread>

#include "core/status_files.h"
#include "platform/host/host_diagnostics.h"
#include "platform/host/host_files.h"

namespace testing_support {

class StatusWriterThread {
 public:
  // Runs the thread the running plug-in's writer has asked for; none when it
  // has not asked yet.
  StatusWriterThread() {
    for (const platform::host::StartedThread& t : platform::host::StartedThreadsWithArgument())
      if (t.fn == &core::StatusFileWriter::Run && t.argument == &core::StatusFiles()) {
        thread_ = std::thread(t.fn, t.argument);
        break;
      }
  }
  ~StatusWriterThread() {
    if (!thread_.joinable()) return;
    platform::host::ReleaseWholeFileWrites();  // a failed check must not leave it stuck in a hold
    core::StatusFiles().RequestStop();
    thread_.join();
  }
  StatusWriterThread(const StatusWriterThread&) = delete;
  StatusWriterThread& operator=(const StatusWriterThread&) = delete;

  bool Running() const { return thread_.joinable(); }

 private:
  std::thread thread_;
};

}  // namespace testing_support
