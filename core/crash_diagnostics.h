#pragma once
// Crash diagnostics that must work while the game is failing: the first-chance
// report in the log, the crash log, the module list. Nothing here allocates
// once the start-up has set the paths; lines go out through a fixed copy of
// the log path.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/diagnostics.h"

namespace core {

// Drawn frames so far; written by the drawing handler, read without a lock by
// the watchdog and the first-chance handler.
extern std::atomic<uint32_t> FrameCounter;

// The fixed copy of the log path that the handlers, the watchdog and the
// module list write through, wide as the log's own path. A path that does not
// fit (259 characters and the end) leaves it empty: those lines are then not
// written at all rather than written to a cut name; false tells the start-up
// to say so.
constexpr size_t kLogPathCapacity = 260;
bool SetDiagnosticLogPath(const std::wstring& path);
const wchar_t* DiagnosticLogPath();
// Appends text through the fixed path; nothing when the path is empty.
void AppendDiagnosticText(const char* text, size_t length);

// The crash log, opened once and never closed; kInvalidFile when the open
// failed (the crash handler then writes nothing).
void SetCrashLogHandle(platform::FileHandle file);
platform::FileHandle CrashLogHandle();

// "<module file name>+0x<offset>" of the module that holds the address, or
// "unmapped"; cut to the capacity.
void DescribeCodeAddress(char* buffer, size_t capacity, uintptr_t address);

// ---- decisions ----
// The codes each handler reports; every other code passes untouched.
bool IsFirstChanceReportCode(uint32_t code);
bool IsCrashRecordCode(uint32_t code);

constexpr int32_t kFirstChanceBlockCap = 12;
constexpr int32_t kCrashRecordCap = 8;
enum class ReportAction { Report, CapLine, Silent };
// What the n-th qualifying exception (n counted from 1) writes.
ReportAction FirstChanceActionFor(int32_t n);
ReportAction CrashActionFor(int32_t n);

// "read of", "write to" or "execute at" with the accessed address for an
// access violation with two parameters; otherwise "" and 0.
struct AccessDescription {
  const char* word;
  uint32_t address;
};
AccessDescription DescribeAccess(const platform::ExceptionFacts& facts);

// A stack word worth printing: it points at executable image memory right
// after something that looks like the end of a call instruction.
struct StackWordFacts {
  uint32_t value = 0;
  bool executableImage = false;    // committed, mapped from an image, executable
  bool precedingReadable = false;  // the six bytes before value can be read
  uint8_t preceding[6] = {};       // bytes value-6 .. value-1
};
bool IsCallReturnWord(const StackWordFacts& facts);
constexpr uint32_t kStackScanBytes = 768;
constexpr int kStackLineCap = 28;

// ---- the handlers and the first-run list ----
void FirstChanceExceptionHandler(const platform::ExceptionFacts& facts);
void CrashExceptionHandler(const platform::ExceptionFacts& facts);
// Appends the loaded modules to the log; nothing when the snapshot fails.
void LogLoadedModules();

// Forgets the counters, the paths and the crash log handle (closing nothing;
// host tests only).
void ResetCrashDiagnosticsForTest();

}  // namespace core
