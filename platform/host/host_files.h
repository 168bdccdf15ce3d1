#pragma once
// Controls of the host stand-in for whole-file replaces (ReplaceWholeFile
// and TryReplaceWholeFile): a disk that stalls, a disk that fails part-way,
// and a count of the replaces made, so that a test can show what a slow or
// full disk does to the plug-in.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/files.h"

namespace platform::host {

// Replaces of files whose path holds `fragment` wait inside the call, before
// they touch the disk, until ReleaseWholeFileWrites.
void HoldWholeFileWrites(const std::string& fragment);
void ReleaseWholeFileWrites();
// Calls waiting in that hold now.
size_t WholeFileWritesWaiting();
// Waits, up to `timeoutMs` of real time, until a call waits in the hold;
// false when none came.
bool AwaitHeldWholeFileWrite(uint32_t timeoutMs);

// Replaces of files whose path holds `fragment` write half of the temporary
// file and then fail with `fault` (None: no more failures).
void FailWholeFileWrites(const std::string& fragment, FileFault fault);

// Replaces finished (written or failed) of files whose path holds `fragment`.
size_t WholeFileWritesDone(const std::string& fragment);
// Waits, up to `timeoutMs` of real time, until at least `count` of them
// finished; false when they did not.
bool AwaitWholeFileWritesDone(const std::string& fragment, size_t count, uint32_t timeoutMs);

}  // namespace platform::host
