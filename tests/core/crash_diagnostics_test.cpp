/*
 * Tests the crash diagnostics in two layers: first the pure decision helpers (module-and-offset
 * naming, which exception codes each handler takes, the caps by report number, the access word,
 * the return-address test), then the two handlers themselves against the synthetic game and host
 * platform. HandlerTest resets the shared plugin state, points the diagnostic log at a fresh
 * folder, fixes the tick at 5000 and maps the game image at 0x400000, so every expected line can
 * be spelled out in full. CrashHandlerTest adds an open crash-log file. The report counters are
 * process-wide, which is why each fixture resets before and after, and one test checks that the
 * caps still hold when eight threads fault at once.
 */
#include <gtest/gtest.h>

#include <cinttypes>
#include <array>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/crash_diagnostics.h"
#include "core/stage.h"
#include "platform/host/host_diagnostics.h"
#include "platform/host/host_platform.h"
#include "platform/threads.h"
#include "sim/synthetic_game.h"
#include "tests/support/plugin_state.h"

using namespace core;
using namespace sim;

using namespace testing_support;
using platform::ExceptionFacts;

namespace {

// The only code in these cases for which DescribeAccess gives a read, write or execute word.
constexpr uint32_t kAccessViolation = 0xC0000005;

// Worked numbers: 0x4A5DA0 - 0x400000 = 0xA5DA0. The module ends at 0x400000 + 0x800000 =
// 0xC00000, so 0xBFFFFF is its last byte and 0xC00000 is unmapped. A capacity of 8 keeps seven
// characters plus the terminator.
TEST(DescribeCodeAddress, ModuleNameAndOffsetOrUnmapped) {
  ResetPluginState();
  // Only the part after the last backslash appears in the description.
  platform::host::AddModule(0x400000, 0x800000, "C:\\Games\\Vice City\\gta-vc.exe");
  platform::host::AddModule(0x10000000, 0x100000, "plain-name.dll");
  struct Case {
    uintptr_t address;
    size_t capacity;
    const char* expected;
  } cases[] = {
      {0x4A5DA0, 160, "gta-vc.exe+0xA5DA0"},
      {0x400000, 160, "gta-vc.exe+0x0"},
      {0xBFFFFF, 160, "gta-vc.exe+0x7FFFFF"},
      {0x10000010, 160, "plain-name.dll+0x10"},  // no '\': the whole path is the name
      {0xC00000, 160, "unmapped"},
      {0x4A5DA0, 8, "gta-vc."},  // cut to the buffer, always terminated
  };
  for (const auto& c : cases) {
    char buffer[160];
    // Filling with 'x' first makes a missing terminator show up as trailing garbage in the
    // comparison.
    std::memset(buffer, 'x', sizeof(buffer));
    core::DescribeCodeAddress(buffer, c.capacity, c.address);
    EXPECT_STREQ(buffer, c.expected) << std::hex << c.address;
  }
  ResetPluginState();
}

// The crash record takes only three of the nine codes the first-chance handler reports. The listed
// 0x8... codes, thread naming, C++ exceptions and 0xC0000008 go to neither handler.
TEST(ExceptionDecisions, CodesEachHandlerReports) {
  struct Case {
    uint32_t code;
    bool firstChance, crash;
  } cases[] = {
      {0xC0000005, true, true},   {0xC0000006, true, false},  {0xC000001D, true, true},
      {0xC000008C, true, false},  {0xC0000094, true, true},   {0xC0000096, true, false},
      {0xC00000FD, true, false},  {0xC0000374, true, false},  {0xC0000409, true, false},
      {0x80000003, false, false},  // breakpoint
      {0x80000004, false, false},  // single step
      {0x406D1388, false, false},  // thread naming
      {0xE06D7363, false, false},  // C++ exception
      {0xC0000008, false, false},  // invalid handle
  };
  for (const auto& c : cases) {
    EXPECT_EQ(core::IsFirstChanceReportCode(c.code), c.firstChance) << std::hex << c.code;
    EXPECT_EQ(core::IsCrashRecordCode(c.code), c.crash) << std::hex << c.code;
  }
}

// Report numbers start at 1, and 0 is silent for both handlers. First chance reports numbers 1 to
// 12, turns 13 into the cap line and silences 14 on. The crash record reports 1 to 8, caps at 9
// and silences 10 on.
TEST(ExceptionDecisions, CapsByReportNumber) {
  struct Case {
    int32_t n;
    ReportAction firstChance, crash;
  } cases[] = {
      {1, ReportAction::Report, ReportAction::Report},   {8, ReportAction::Report, ReportAction::Report},
      {9, ReportAction::Report, ReportAction::CapLine},  {10, ReportAction::Report, ReportAction::Silent},
      {12, ReportAction::Report, ReportAction::Silent},  {13, ReportAction::CapLine, ReportAction::Silent},
      {14, ReportAction::Silent, ReportAction::Silent},  {1000, ReportAction::Silent, ReportAction::Silent},
      {0, ReportAction::Silent, ReportAction::Silent},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(core::FirstChanceActionFor(c.n), c.firstChance) << c.n;
    EXPECT_EQ(core::CrashActionFor(c.n), c.crash) << c.n;
  }
}

// params[0] picks the word (0 read, 1 write, 8 execute) and params[1] gives the address. A third
// parameter is ignored. Fewer than two parameters, or any other code, give an empty word and
// address 0.
TEST(ExceptionDecisions, AccessWord) {
  struct Case {
    uint32_t code, count, p0, p1;
    const char* word;
    uint32_t address;
  } cases[] = {
      {kAccessViolation, 2, 0, 0x1234, "read of", 0x1234},
      {kAccessViolation, 2, 1, 0x20, "write to", 0x20},
      {kAccessViolation, 2, 8, 0xDEAD0000, "execute at", 0xDEAD0000},
      {kAccessViolation, 3, 0, 0x40, "read of", 0x40},
      {kAccessViolation, 1, 0, 0, "", 0},  // too few parameters
      {0xC0000006, 2, 0, 0x1234, "", 0},  // not an access violation
  };
  for (const auto& c : cases) {
    ExceptionFacts f;
    f.code = c.code;
    f.paramCount = c.count;
    f.params[0] = c.p0;
    f.params[1] = c.p1;
    core::AccessDescription d = core::DescribeAccess(f);
    EXPECT_STREQ(d.word, c.word);
    EXPECT_EQ(d.address, c.address);
  }
}

// A word counts as a return address only if it is at least 0x10000, lies in executable image
// memory, and has six readable bytes before it that end in a call finishing exactly at the word.
// The cases cover E8 rel32 at -5, FF 15 at -6, FF with a disp8 at -3 and FF with a register byte
// at -2.
TEST(ExceptionDecisions, StackWordLooksLikeReturnAddress) {
  using B = std::array<uint8_t, 6>;
  struct Case {
    uint32_t value;
    bool image, readable;
    B before;  // bytes value-6 .. value-1
    bool printed;
  } cases[] = {
      {0x401005, true, true, {0x90, 0xE8, 1, 2, 3, 4}, true},     // E8 rel32
      {0x402006, true, true, {0xFF, 0x15, 1, 2, 3, 4}, true},     // FF 15 [abs]
      {0x403003, true, true, {0, 0, 0, 0xFF, 0x55, 0x08}, true},  // FF 55 disp8
      {0x403002, true, true, {0, 0, 0, 0, 0xFF, 0xD0}, true},     // FF D0
      {0x404006, true, true, {0x90, 0x90, 0x90, 0x90, 0x90, 0x90}, false},
      {0x404006, true, true, {0xE8, 0, 0, 0, 0, 0}, false},       // E8 six back is not a call ending here
      {0x404006, true, true, {0, 0, 0xFF, 0, 0, 0xFF}, false},    // FF at -4 and -1 only
      {0xFFFF, true, true, {0x90, 0xE8, 1, 2, 3, 4}, false},      // below 0x10000
      {0x10000, true, true, {0x90, 0xE8, 1, 2, 3, 4}, true},
      {0x701005, false, true, {0x90, 0xE8, 1, 2, 3, 4}, false},   // not executable image memory
      {0x401005, true, false, {0x90, 0xE8, 1, 2, 3, 4}, false},   // bytes before unreadable
  };
  for (const auto& c : cases) {
    core::StackWordFacts f;
    f.value = c.value;
    f.executableImage = c.image;
    f.precedingReadable = c.readable;
    std::memcpy(f.preceding, c.before.data(), 6);
    EXPECT_EQ(core::IsCallReturnWord(f), c.printed) << std::hex << c.value;
  }
}

// Ticks fixed at 5000 open every log line. The own image base set here appears as mod_base in
// crash records, and the game module supplies game_base and the "where" names.
class HandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetPluginState();
    folder_ = FreshFolder();
    logPath_ = folder_ + "Quorlatine.log";
    // Asserting here stops the test before the handlers write to a log that was never set.
    ASSERT_TRUE(core::SetDiagnosticLogPath(platform::WideFromUtf8(logPath_)));
    platform::host::SetTickMs(5000);
    platform::host::AddModule(0x400000, 0x800000, "C:\\Games\\gta-vc.exe");
    platform::host::SetOwnImageBase(0x6B300000);
  }
  void TearDown() override { ResetPluginState(); }

  std::string Log() const { return ReadText(logPath_); }

  // A stack of `words` 32-bit words, followed by an unreadable page.
  uint32_t* MakeStack(const std::vector<uint32_t>& words) {
    auto* base = static_cast<uint8_t*>(game_.Allocate(0x3000, 0x1000));
    platform::host::SetRegion(reinterpret_cast<uintptr_t>(base) + 0x2000, 0x1000, platform::kMemCommit,
                              platform::kPageNoAccess);
    auto* top = reinterpret_cast<uint32_t*>(base + 0x2000 - 4 * words.size());
    std::memcpy(top, words.data(), 4 * words.size());
    return top;
  }

  sim::SyntheticGame game_{sim::Build::En10};
  std::string folder_, logPath_;
};

// Of the five stack words, only two are printed. 0x1234 is below 0x10000, 0x403006 follows nops,
// and 0x700005 follows E8 bytes written as data. The printed ones sit at word 0 (+0x0) and word 4
// (+0x10).
TEST_F(HandlerTest, FirstChanceBlockLines) {
  // Code in the image that a return address can follow.
  game_.Write(0x401000, {0xE8, 0x10, 0x20, 0x30, 0x00});  // call rel32; returns to 0x401005
  game_.Write(0x402000, {0xFF, 0x15, 0x00, 0x10, 0x40, 0x00});  // call [abs]; returns to 0x402006
  game_.Write(0x403000, {0x90, 0x90, 0x90, 0x90, 0x90, 0x90});  // no call before 0x403006
  game_.Write(0x700000, {0xE8, 0, 0, 0, 0});                    // data, not code
  uint32_t* stack = MakeStack({0x401005, 0x1234, 0x403006, 0x700005, 0x402006});
  uint32_t esp = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(stack));
  // The stack ends at the unreadable page after its fifth word: the scan stops there.

  core::FrameCounter.store(42);
  ExceptionFacts f;
  f.code = kAccessViolation;
  f.address = 0x4A5DA0;
  f.paramCount = 2;
  f.params[0] = 1;
  f.params[1] = 0x1C;
  f.eax = 1, f.ebx = 2, f.ecx = 3, f.edx = 4, f.esi = 5, f.edi = 6, f.ebp = 7, f.esp = esp, f.eip = 0x4A5DA0;
  {
    // The stage name opened here is what the block reports as the last plugin stage.
    core::StageScope stage("transport render", 130);
    core::FirstChanceExceptionHandler(f);
  }
  // The expected block is a header line with an access word of "write to" (params[0] = 1), then a
  // register line, then one line per return-address word.
  char expected[2048];
  std::snprintf(expected, sizeof(expected),
                "5000 EXCEPTION (first chance; harmless if the game carries on) code=C0000005 at 0x004A5DA0 = "
                "gta-vc.exe+0xA5DA0; write to 0x0000001C; last plugin stage=transport render; frame=42; thread=%u\n"
                "  eax=00000001 ebx=00000002 ecx=00000003 edx=00000004 esi=00000005 edi=00000006 ebp=00000007 "
                "esp=%08X eip=004A5DA0\n"
                "  stack[esp+0x0] = 0x00401005 = gta-vc.exe+0x1005\n"
                "  stack[esp+0x10] = 0x00402006 = gta-vc.exe+0x2006\n",
                platform::CurrentThreadId(), esp);
  EXPECT_EQ(Log(), expected);
}

// With no parameters the access word is empty, which leaves the bare " 0x00000000". After the
// reset the stage reads "startup" and the frame 0. The comparison cuts at "; thread=" because the
// id varies.
TEST_F(HandlerTest, FirstChanceWithoutAccessDetailAndUnmappedAddress) {
  ExceptionFacts f;
  f.code = 0xC0000094;
  f.address = 0x12345678;
  core::FirstChanceExceptionHandler(f);
  std::vector<std::string> lines = Lines(Log());
  ASSERT_EQ(lines.size(), 2u);  // esp 0 is unreadable: no stack line
  EXPECT_EQ(lines[0].substr(0, lines[0].find("; thread=")),
            "5000 EXCEPTION (first chance; harmless if the game carries on) code=C0000094 at 0x12345678 = unmapped; "
            " 0x00000000; last plugin stage=startup; frame=0");
}

// Of 200 identical return words only 28 are printed. The last one is word 27, at offset 27 * 4 =
// 0x6C, after the 2 header lines.
TEST_F(HandlerTest, FirstChanceStackLinesStopAt28) {
  game_.Write(0x401000, {0xE8, 0, 0, 0, 0});
  std::vector<uint32_t> words(200, 0x401005);
  ExceptionFacts f;
  f.code = kAccessViolation;
  f.esp = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(MakeStack(words)));
  core::FirstChanceExceptionHandler(f);
  std::vector<std::string> lines = Lines(Log());
  ASSERT_EQ(lines.size(), 2u + 28u);
  EXPECT_EQ(lines.back(), "  stack[esp+0x6C] = 0x00401005 = gta-vc.exe+0x1005");
}

// The scan covers 768 = 0x300 bytes, that is 192 words. Index 191 (offset 0x2FC) is printed and
// index 192 (offset 0x300) is not.
TEST_F(HandlerTest, FirstChanceStackScanCoversOnly768Bytes) {
  game_.Write(0x401000, {0xE8, 0, 0, 0, 0});
  std::vector<uint32_t> words(300, 0x1234);
  words[191] = 0x401005;  // offset 0x2FC, the last word scanned
  words[192] = 0x401005;  // offset 0x300, beyond the scan
  ExceptionFacts f;
  f.code = kAccessViolation;
  f.esp = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(MakeStack(words)));
  core::FirstChanceExceptionHandler(f);
  std::vector<std::string> lines = Lines(Log());
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2], "  stack[esp+0x2FC] = 0x00401005 = gta-vc.exe+0x1005");
}

// A breakpoint writes nothing and uses no report number. Twelve listed faults with esp 0 give two
// lines each, 24 in all. The 13th becomes the cap line, naming its own code, and later calls add
// nothing.
TEST_F(HandlerTest, FirstChanceCapAndUnlistedCodes) {
  ExceptionFacts breakpoint;
  breakpoint.code = 0x80000003;
  core::FirstChanceExceptionHandler(breakpoint);
  EXPECT_EQ(Log(), "");

  ExceptionFacts f;
  f.code = 0xC000001D;
  f.address = 0x401000;
  for (int i = 0; i < 12; ++i) core::FirstChanceExceptionHandler(f);
  std::string before = Log();
  EXPECT_EQ(Lines(before).size(), 24u);  // an unlisted code used no report number

  f.code = 0xC0000409;
  core::FirstChanceExceptionHandler(f);  // the 13th: the cap line
  std::string cap = Log().substr(before.size());
  char expected[512];
  std::snprintf(expected, sizeof(expected),
                "5000 EXCEPTION cap reached (12 blocks per process): further exceptions suppressed; first suppressed "
                "code=C0000409 at 0x00401000 = gta-vc.exe+0x1000; last plugin stage=startup; frame=0; thread=%u\n",
                platform::CurrentThreadId());
  EXPECT_EQ(cap, expected);
  for (int i = 0; i < 5; ++i) core::FirstChanceExceptionHandler(f);
  EXPECT_EQ(Log().size(), before.size() + cap.size());
}

// A path over capacity is rejected and clears the stored path, after which neither the handler nor
// the module listing writes anything.
TEST_F(HandlerTest, LongLogPathWritesNothing) {
  const std::wstring folder = platform::WideFromUtf8(folder_);
  EXPECT_FALSE(core::SetDiagnosticLogPath(folder + std::wstring(300, L'a') + L".log"));
  EXPECT_STREQ(core::DiagnosticLogPath(), L"");
  ExceptionFacts f;
  f.code = kAccessViolation;
  core::FirstChanceExceptionHandler(f);
  core::LogLoadedModules();
  EXPECT_EQ(Log(), "");
  // The capacity counts characters, however many bytes their narrow forms take.
  const std::wstring fits = folder + std::wstring(259 - folder.size(), L'\u65e5');
  EXPECT_TRUE(core::SetDiagnosticLogPath(fits));
  EXPECT_STREQ(core::DiagnosticLogPath(), fits.c_str());
  EXPECT_FALSE(core::SetDiagnosticLogPath(fits + L"c"));  // 260 characters leave no room for the end
  EXPECT_STREQ(core::DiagnosticLogPath(), L"");
}

// Opens the crash file for shared append and hands the handle to core before any test raises a
// record.
class CrashHandlerTest : public HandlerTest {
 protected:
  void SetUp() override {
    HandlerTest::SetUp();
    crashPath_ = folder_ + "Quorlatine-crash.log";
    core::SetCrashLogHandle(platform::OpenSharedAppendFile(platform::WideFromUtf8(crashPath_).c_str()));
    ASSERT_NE(core::CrashLogHandle(), platform::kInvalidFile);
  }
  std::string Crash() const { return ReadText(crashPath_); }
  std::string crashPath_;
};

// A read (params[0] = 0) of 0x4C with eip inside the game image; ebp keeps its default.
ExceptionFacts SampleCrash() {
  ExceptionFacts f;
  f.code = kAccessViolation;
  f.address = 0x4A5DA0;
  f.paramCount = 2;
  f.params[0] = 0;
  f.params[1] = 0x4C;
  f.eax = 0xA, f.ebx = 0xB, f.ecx = 0xC, f.edx = 0xD, f.esi = 0xE, f.edi = 0xF, f.esp = 0x19FF00, f.eip = 0x4A5DA0;
  return f;
}

// One line ending in \r\n with fields in a fixed order. The stage and model come from the open
// StageScope, and "where" is the module and offset of the pc.
TEST_F(CrashHandlerTest, RecordLine) {
  {
    core::StageScope stage("ped render", 7);
    core::CrashExceptionHandler(SampleCrash());
  }
  EXPECT_EQ(Crash(),
            "exception tick=5000 code=C0000005 pc=004A5DA0 mod_base=6B300000 game_base=00400000 stage=ped render "
            "model=7 eax=0000000A ebx=0000000B ecx=0000000C edx=0000000D esi=0000000E edi=0000000F esp=0019FF00 "
            "access=0 address=0000004C where=gta-vc.exe+0xA5DA0\r\n");
  EXPECT_EQ(Log(), "");  // the crash record goes to its own file only
}

// pc and "where" follow eip: changing it to 0x12345678 gives "unmapped" although f.address stays
// in the image. For a code that is not an access violation, access and address print as 0.
TEST_F(CrashHandlerTest, OtherCodesAndThreadWithoutStage) {
  ExceptionFacts f = SampleCrash();
  f.code = 0xC0000094;
  f.eip = 0x12345678;
  std::thread other([&] { core::CrashExceptionHandler(f); });
  other.join();
  // 0xC0000006 is not a crash record code, so this call adds no line.
  f.code = 0xC0000006;  // reported in the log, never in the crash log
  core::CrashExceptionHandler(f);
  EXPECT_EQ(Crash(),
            "exception tick=5000 code=C0000094 pc=12345678 mod_base=6B300000 game_base=00400000 stage=outside scenery "
            "model=-1 eax=0000000A ebx=0000000B ecx=0000000C edx=0000000D esi=0000000E edi=0000000F esp=0019FF00 "
            "access=0 address=00000000 where=unmapped\r\n");
}

// Twelve calls give eight records, then the cap line on the ninth, which names the first
// suppressed code, pc, place and stage; the rest are silent.
TEST_F(CrashHandlerTest, CapAfterEightRecords) {
  for (int i = 0; i < 12; ++i) core::CrashExceptionHandler(SampleCrash());
  std::vector<std::string> lines = Lines(Crash());
  ASSERT_EQ(lines.size(), 9u);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(lines[i].rfind("exception tick=5000 ", 0), 0u) << i;
  EXPECT_EQ(lines[8],
            "cap reached tick=5000: 8 records per process; further exceptions suppressed; first suppressed "
            "code=C0000005 pc=004A5DA0 where=gta-vc.exe+0xA5DA0 stage=outside scenery");
}

// While the handle is invalid, the 20 calls use no report numbers. After it is restored, nine
// calls give exactly eight records and the cap.
TEST_F(CrashHandlerTest, InvalidHandleWritesNothingAndKeepsTheCount) {
  platform::FileHandle file = core::CrashLogHandle();
  core::SetCrashLogHandle(platform::kInvalidFile);
  for (int i = 0; i < 20; ++i) core::CrashExceptionHandler(SampleCrash());
  core::SetCrashLogHandle(file);
  for (int i = 0; i < 9; ++i) core::CrashExceptionHandler(SampleCrash());
  std::vector<std::string> lines = Lines(Crash());
  ASSERT_EQ(lines.size(), 9u);  // eight records and the cap: the count only began with the file
  EXPECT_EQ(lines[8].rfind("cap reached", 0), 0u);
}

// The 880-byte stage name pushes the record past 900 bytes, so it is dropped rather than cut.
TEST_F(CrashHandlerTest, OversizedRecordIsDroppedWhole) {
  std::string stage(880, 's');
  {
    core::StageScope scope(stage.c_str(), 1);
    core::CrashExceptionHandler(SampleCrash());  // does not fit 900 bytes
  }
  EXPECT_EQ(Crash(), "");
  core::CrashExceptionHandler(SampleCrash());
  // The dropped record still took number 1, so this one is number 2 and is written.
  EXPECT_EQ(Lines(Crash()).size(), 1u);  // the dropped one still took its number
}

// Each module is listed as its base in eight hex digits followed by its full path.
TEST_F(HandlerTest, LoadedModulesList) {
  platform::host::AddModule(0x6B300000, 0x50000, "C:\\Games\\Quorlatine.asi");
  core::LogLoadedModules();
  EXPECT_EQ(Log(),
            "5000 diag: loaded modules\n"
            "  00400000 C:\\Games\\gta-vc.exe\n"
            "  6B300000 C:\\Games\\Quorlatine.asi\n");
  // When the module snapshot fails, the listing adds no lines at all, not even its heading.
  platform::host::SetModuleSnapshotFails(true);
  core::LogLoadedModules();
  EXPECT_EQ(Lines(Log()).size(), 3u);
}

// Eight threads make eighty calls to each handler. Each report number must go to exactly one call,
// so exactly 12 blocks and one cap line reach the log, and 8 records and one cap reach the crash
// file.
TEST_F(CrashHandlerTest, CapsHoldWhenThreadsFaultTogether) {
  ExceptionFacts f = SampleCrash();
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 10; ++i) {
        core::FirstChanceExceptionHandler(f);
        core::CrashExceptionHandler(f);
      }
    });
  for (auto& t : threads) t.join();
  size_t blocks = 0, caps = 0;
  for (const auto& line : Lines(Log())) {
    blocks += line.find(" EXCEPTION (first chance;") != std::string::npos;
    caps += line.find(" EXCEPTION cap reached (12 blocks") != std::string::npos;
  }
  EXPECT_EQ(blocks, 12u);
  EXPECT_EQ(caps, 1u);
  std::vector<std::string> records = Lines(Crash());
  ASSERT_EQ(records.size(), 9u);
  size_t crashCaps = 0;
  for (const auto& r : records) crashCaps += r.rfind("cap reached tick=", 0) == 0;
  EXPECT_EQ(crashCaps, 1u);
}

// The first handler, registered with true, heads the chain. Raising one exception runs both, so
// each log gains its own entry.
TEST_F(HandlerTest, RegisteredHandlersRunInChainOrder) {
  core::SetCrashLogHandle(platform::OpenSharedAppendFile(platform::WideFromUtf8(folder_ + "crash.log").c_str()));
  platform::AddVectoredExceptionHandler(true, &core::FirstChanceExceptionHandler);
  platform::AddVectoredExceptionHandler(false, &core::CrashExceptionHandler);
  ASSERT_EQ(platform::host::ExceptionHandlerChain().size(), 2u);
  EXPECT_EQ(platform::host::ExceptionHandlerChain()[0], &core::FirstChanceExceptionHandler);
  platform::host::RaiseException(SampleCrash());
  EXPECT_NE(Log().find("EXCEPTION (first chance"), std::string::npos);
  EXPECT_NE(ReadText(folder_ + "crash.log").find("exception tick="), std::string::npos);
}

}  // namespace
