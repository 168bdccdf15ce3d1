/*
 * Writes diagnostics while the game is failing. The first-chance handler appends report blocks to
 * the log through the fixed path: a heading line, the registers, and the stack words that look
 * like return addresses. The crash handler writes one-line records to the crash log handle and
 * flushes each one. Each handler numbers its qualifying exceptions with its own atomic counter,
 * and that number n chooses between a report, a single cap line and silence. Start-up must set the
 * path and the handle first. Until then the log lines are dropped and the crash handler returns at
 * once.
 */
#include "core/crash_diagnostics.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <cwchar>

#include "core/stage.h"
#include "game/binding.h"
#include "platform/clock.h"
#include "platform/memory.h"
#include "platform/module.h"
#include "platform/threads.h"

namespace core {

constinit std::atomic<uint32_t> FrameCounter{0};

namespace {

// Starts as all zeros through constinit, which reads as an empty path, so nothing is written
// before start-up sets a path. The handlers read it without a lock.
constinit wchar_t g_logPath[kLogPathCapacity] = {};
constinit std::atomic<platform::FileHandle> g_crashLog{platform::kInvalidFile};
// Only ResetCrashDiagnosticsForTest sets these back to zero. fetch_add gives each exception its
// own n even when several threads fault at the same moment.
constinit std::atomic<int32_t> g_firstChanceCount{0};
constinit std::atomic<int32_t> g_crashCount{0};

constexpr uint32_t kAccessViolation = 0xC0000005;

// Formats into a fixed buffer; the length written, cut to the buffer (the
// first-chance lines accept a cut; the crash records check themselves).
template <size_t N, class... Args>
size_t FormatCut(char (&buffer)[N], const char* format, Args... args) {
  // snprintf returns the length the whole text would need. For example, an 800-character line in a
  // 700-byte buffer returns 699, which is the number of bytes actually stored before the
  // terminator.
  int n = std::snprintf(buffer, N, format, args...);
  if (n < 0) return 0;
  return static_cast<size_t>(n) < N ? static_cast<size_t>(n) : N - 1;
}

// Keeps the low 32 bits, which is the full address in the 32-bit game, for the %08X fields.
uint32_t Word(uintptr_t p) { return static_cast<uint32_t>(p); }

}  // namespace

bool SetDiagnosticLogPath(const std::wstring& path) {
  // A path of exactly 260 characters also fails, because the terminator needs the last slot.
  // Clearing the first character stops every write instead of keeping an older path.
  if (path.size() >= kLogPathCapacity) {
    g_logPath[0] = L'\0';
    return false;
  }
  // size() + 1 copies the terminating zero as well.
  std::wmemcpy(g_logPath, path.c_str(), path.size() + 1);
  return true;
}

const wchar_t* DiagnosticLogPath() { return g_logPath; }

void AppendDiagnosticText(const char* text, size_t length) {
  if (g_logPath[0] == L'\0' || length == 0) return;
  platform::AppendToFileRaw(g_logPath, text, length);
}

void SetCrashLogHandle(platform::FileHandle file) { g_crashLog.store(file); }
platform::FileHandle CrashLogHandle() { return g_crashLog.load(); }

void DescribeCodeAddress(char* buffer, size_t capacity, uintptr_t address) {
  if (!buffer || capacity == 0) return;
  char path[261] = {};
  uintptr_t base = 0;
  if (!platform::FindModuleOf(address, base, path, sizeof(path))) {
    std::snprintf(buffer, capacity, "%s", "unmapped");
    return;
  }
  // Only the file name after the last backslash is printed, followed by the offset from the module
  // base. For example, base 0x400000 and address 0x4A1234 give "name+0xA1234".
  const char* name = std::strrchr(path, '\\');
  name = name ? name + 1 : path;
  std::snprintf(buffer, capacity, "%s+0x%" PRIX32, name, Word(address - base));
}

bool IsFirstChanceReportCode(uint32_t code) {
  switch (code) {
    case 0xC0000005:  // access violation
    case 0xC0000006:  // in-page error
    case 0xC000001D:  // illegal instruction
    case 0xC000008C:  // array bounds exceeded
    case 0xC0000094:  // integer division by zero
    case 0xC0000096:  // privileged instruction
    case 0xC00000FD:  // stack overflow
    case 0xC0000374:  // heap corruption
    case 0xC0000409:  // stack buffer overrun
      return true;
    default:
      return false;
  }
}

// A narrower set than the first-chance codes: only access violation, illegal instruction and
// integer division by zero reach the crash log.
bool IsCrashRecordCode(uint32_t code) { return code == 0xC0000005 || code == 0xC000001D || code == 0xC0000094; }

ReportAction FirstChanceActionFor(int32_t n) {
  // With the cap of 12, n from 1 to 12 reports and n = 13 writes the cap line. From 14 on the
  // action is silent, and so is any n below 1.
  if (n >= 1 && n <= kFirstChanceBlockCap) return ReportAction::Report;
  if (n == kFirstChanceBlockCap + 1) return ReportAction::CapLine;
  return ReportAction::Silent;
}

ReportAction CrashActionFor(int32_t n) {
  if (n >= 1 && n <= kCrashRecordCap) return ReportAction::Report;
  if (n == kCrashRecordCap + 1) return ReportAction::CapLine;
  return ReportAction::Silent;
}

AccessDescription DescribeAccess(const platform::ExceptionFacts& f) {
  if (f.code != kAccessViolation || f.paramCount < 2) return {"", 0};
  // A first parameter of 0 reads as a read and 1 as a write. Any other value is shown as an
  // execute.
  const char* word = f.params[0] == 0 ? "read of" : f.params[0] == 1 ? "write to" : "execute at";
  return {word, f.params[1]};
}

bool IsCallReturnWord(const StackWordFacts& f) {
  // Any value below 0x10000 is rejected before the preceding bytes are looked at.
  if (f.value < 0x10000 || !f.executableImage || !f.precedingReadable) return false;
  // preceding[i] is the byte at value - 6 + i: an E8 call ends 5 bytes back,
  // an FF call (register or memory operand) 6, 3 or 2 bytes back.
  return f.preceding[1] == 0xE8 || f.preceding[0] == 0xFF || f.preceding[3] == 0xFF || f.preceding[4] == 0xFF;
}

namespace {

bool IsExecutableImageWord(uint32_t v) {
  platform::MemoryRegionInfo info;
  // The page must be committed and have one of the four execute protections. It must also belong
  // to a mapped image, so pointers to data or to heap code are not printed.
  if (!platform::QueryMemory(v, info) || info.state != platform::kMemCommit) return false;
  constexpr uint32_t kAnyExecute = platform::kPageExecute | platform::kPageExecuteRead |
                                   platform::kPageExecuteReadWrite | platform::kPageExecuteWriteCopy;
  return (info.protect & kAnyExecute) != 0 && platform::IsImageMemory(v);
}

void WriteStackLines(uint32_t esp) {
  int lines = 0;
  // Looks at no more than 768 bytes (192 words). Only words that pass IsCallReturnWord count
  // toward the cap of 28 lines.
  for (uint32_t offset = 0; offset < kStackScanBytes && lines < kStackLineCap; offset += 4) {
    uint64_t at = uint64_t(esp) + offset;
    // Stops at the top of the 32-bit address space instead of wrapping around to low addresses.
    if (at + 4 > 0x100000000ull) break;
    const void* p = reinterpret_cast<const void*>(static_cast<uintptr_t>(at));
    // The first word that cannot be read ends the scan; the scan does not skip past it.
    if (!game::IsMemoryRangeReadable(p, 4)) break;
    StackWordFacts facts;
    std::memcpy(&facts.value, p, 4);
    if (facts.value >= 0x10000) {
      facts.executableImage = IsExecutableImageWord(facts.value);
      // value - 6 cannot wrap, because only values of at least 0x10000 get here.
      const void* before = reinterpret_cast<const void*>(static_cast<uintptr_t>(facts.value - 6));
      facts.precedingReadable = facts.executableImage && game::IsMemoryRangeReadable(before, 6);
      if (facts.precedingReadable) std::memcpy(facts.preceding, before, 6);
    }
    if (!IsCallReturnWord(facts)) continue;
    char where[160];
    DescribeCodeAddress(where, sizeof(where), facts.value);
    char line[700];
    size_t n = FormatCut(line, "  stack[esp+0x%" PRIX32 "] = 0x%08" PRIX32 " = %s\n", offset, facts.value, where);
    AppendDiagnosticText(line, n);
    ++lines;
  }
}

}  // namespace

void FirstChanceExceptionHandler(const platform::ExceptionFacts& f) {
  if (!IsFirstChanceReportCode(f.code)) return;
  // Adding 1 to fetch_add's result gives the 1-based n. Every qualifying exception is counted,
  // including ones whose lines are dropped because the path is empty.
  int32_t n = g_firstChanceCount.fetch_add(1) + 1;
  ReportAction action = FirstChanceActionFor(n);
  if (action == ReportAction::Silent) return;

  uint64_t tick = platform::TickCount64();
  char where[160];
  DescribeCodeAddress(where, sizeof(where), f.address);
  const char* stage = LastPluginStage.load(std::memory_order_relaxed);
  uint32_t frame = FrameCounter.load(std::memory_order_relaxed);
  uint32_t thread = platform::CurrentThreadId();
  char line[700];

  // The cap line takes the place of a whole block. It names the first suppressed exception, so the
  // log shows where reporting stopped.
  if (action == ReportAction::CapLine) {
    size_t len = FormatCut(line,
                           "%" PRIu64 " EXCEPTION cap reached (%" PRId32
                           " blocks per process): further exceptions suppressed; first suppressed code=%08" PRIX32
                           " at 0x%08" PRIX32 " = %s; last plugin stage=%s; frame=%" PRIu32 "; thread=%" PRIu32 "\n",
                           tick, kFirstChanceBlockCap, f.code, f.address, where, stage, frame, thread);
    AppendDiagnosticText(line, len);
    return;
  }

  // For any code other than an access violation, this part prints as an empty word followed by
  // 0x00000000.
  AccessDescription access = DescribeAccess(f);
  size_t len = FormatCut(line,
                         "%" PRIu64 " EXCEPTION (first chance; harmless if the game carries on) code=%08" PRIX32
                         " at 0x%08" PRIX32 " = %s; %s 0x%08" PRIX32 "; last plugin stage=%s; frame=%" PRIu32
                         "; thread=%" PRIu32 "\n",
                         tick, f.code, f.address, where, access.word, access.address, stage, frame, thread);
  AppendDiagnosticText(line, len);
  len = FormatCut(line,
                  "  eax=%08" PRIX32 " ebx=%08" PRIX32 " ecx=%08" PRIX32 " edx=%08" PRIX32 " esi=%08" PRIX32
                  " edi=%08" PRIX32 " ebp=%08" PRIX32 " esp=%08" PRIX32 " eip=%08" PRIX32 "\n",
                  f.eax, f.ebx, f.ecx, f.edx, f.esi, f.edi, f.ebp, f.esp, f.eip);
  AppendDiagnosticText(line, len);
  // The scan starts at the faulting thread's esp from the exception context, not at this handler's
  // own stack.
  WriteStackLines(f.esp);
}

void CrashExceptionHandler(const platform::ExceptionFacts& f) {
  if (!IsCrashRecordCode(f.code)) return;
  platform::FileHandle file = g_crashLog.load();
  // With no crash log, the handler returns before counting. The cap therefore counts only records
  // that had a file to go to.
  if (file == platform::kInvalidFile) return;
  int32_t n = g_crashCount.fetch_add(1) + 1;
  ReportAction action = CrashActionFor(n);
  if (action == ReportAction::Silent) return;

  char where[160];
  DescribeCodeAddress(where, sizeof(where), f.eip);
  ThreadStageRecord stage = ThreadStage();
  uint64_t tick = platform::TickCount64();
  char record[900];
  int len;
  if (action == ReportAction::Report) {
    // The access kind and address are filled in only for an access violation; other codes print 0
    // for both.
    bool av = f.code == kAccessViolation;
    // Addresses print as eight upper-case hex digits, which is what "%p"
    // gives in the 32-bit game's own runtime; "%p" itself differs between
    // C runtimes.
    len = std::snprintf(record, sizeof(record),
                        "exception tick=%" PRIu64 " code=%08" PRIX32 " pc=%08" PRIX32 " mod_base=%08" PRIX32
                        " game_base=%08" PRIX32 " stage=%s model=%" PRId32 " eax=%08" PRIX32 " ebx=%08" PRIX32
                        " ecx=%08" PRIX32 " edx=%08" PRIX32 " esi=%08" PRIX32 " edi=%08" PRIX32 " esp=%08" PRIX32
                        " access=%" PRIu64 " address=%08" PRIX32 " where=%s\r\n",
                        tick, f.code, f.eip, Word(platform::OwnImageBase()), Word(platform::GameModuleBase()),
                        stage.stage, stage.model, f.eax, f.ebx, f.ecx, f.edx, f.esi, f.edi, f.esp,
                        av ? uint64_t(f.params[0]) : uint64_t(0), av ? f.params[1] : 0u, where);
  } else {
    len = std::snprintf(record, sizeof(record),
                        "cap reached tick=%" PRIu64 ": %" PRId32
                        " records per process; further exceptions suppressed; first suppressed code=%08" PRIX32
                        " pc=%08" PRIX32 " where=%s stage=%s\r\n",
                        tick, kCrashRecordCap, f.code, f.eip, where, stage.stage);
  }
  // A record that does not fit is dropped whole rather than cut.
  if (len <= 0 || static_cast<size_t>(len) >= sizeof(record)) return;
  // Each record is flushed as soon as it is written, so it is already in the file if the process
  // then ends.
  platform::WriteAndFlush(file, record, static_cast<size_t>(len));
}

namespace {

// Called once before the per-module lines to write the tick-stamped heading.
void LogModuleHeading(void*) {
  char line[400];
  size_t n = FormatCut(line, "%" PRIu64 " diag: loaded modules\n", platform::TickCount64());
  AppendDiagnosticText(line, n);
}

// Called for each loaded module, writing its base as eight hex digits followed by its path.
void LogOneModule(void*, uintptr_t base, const char* path) {
  char line[400];
  size_t n = FormatCut(line, "  %08" PRIX32 " %s\n", Word(base), path);
  AppendDiagnosticText(line, n);
}

}  // namespace

void LogLoadedModules() { platform::ForEachLoadedModule(LogModuleHeading, LogOneModule, nullptr); }

void ResetCrashDiagnosticsForTest() {
  g_logPath[0] = L'\0';
  g_crashLog.store(platform::kInvalidFile);
  g_firstChanceCount.store(0);
  g_crashCount.store(0);
  FrameCounter.store(0);
}

}  // namespace core
