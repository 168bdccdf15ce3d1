// The vectored exception handlers of the crash diagnostics, registered the way
// the start-up registers them, see a real access violation on a worker thread
// and write the first-chance report and the crash record.
#include <cinttypes>
#include <cstdio>
#include <string>

#include "core/crash_diagnostics.h"
#include "platform/diagnostics.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "tests/conformance/conformance.h"
#include "tests/conformance/world.h"

using namespace core;

namespace {

std::string Hex8(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof(text), "%08" PRIX32, v);
  return text;
}

// The value of "name=" up to the next blank.
std::string Field(const std::string& line, const std::string& name) {
  size_t at = line.find(" " + name + "=");
  if (at == std::string::npos) return std::string();
  at += name.size() + 2;
  return line.substr(at, line.find(' ', at) - at);
}

TEST(CrashLogConformance, AccessViolationOnAWorkerThread) {
  conformance::TempFolder temp;
  ASSERT_TRUE(temp.Made());
  // The plug-in folder of a player whose game lies under a name no narrow code
  // page holds: both logs are still written.
  const std::wstring folder = temp / L"Vice City \u00fc \u65e5\u672c \u0416" + conformance::kSeparator;
  ASSERT_TRUE(conformance::MakeFolder(folder.substr(0, folder.size() - 1)));
  const std::wstring logPath = folder + L"Quorlatine.log";
  const std::wstring crashPath = folder + L"Quorlatine-crash.log";

  ResetCrashDiagnosticsForTest();
  ASSERT_TRUE(SetDiagnosticLogPath(logPath));
  ASSERT_TRUE(platform::AddVectoredExceptionHandler(true, &FirstChanceExceptionHandler));
  SetCrashLogHandle(platform::OpenSharedAppendFile(crashPath.c_str()));
  ASSERT_NE(CrashLogHandle(), platform::kInvalidFile);
  ASSERT_TRUE(platform::AddVectoredExceptionHandler(false, &CrashExceptionHandler));

  const uintptr_t page = conformance::ReservePages(1);
  ASSERT_NE(page, 0u);
  ASSERT_TRUE(conformance::CommitPages(page, 1, platform::kPageNoAccess));
  const uintptr_t target = page + 0x40;
  uint32_t threadId = 0;
  std::string codeModule;
  const bool finished =
      conformance::WriteFromWorkerThread(target, 0xC0FFEE, "conformance fault", 77, threadId, codeModule);

  conformance::CloseKeptFile(CrashLogHandle());
  ResetCrashDiagnosticsForTest();
  conformance::ReleasePages(page, 1);
  ASSERT_TRUE(finished);

  std::string crash, log;
  ASSERT_TRUE(platform::ReadWholeFile(crashPath, crash));
  ASSERT_TRUE(platform::ReadWholeFile(logPath, log));

  // One record, one line ending in CR LF.
  ASSERT_EQ(crash.rfind("exception tick=", 0), 0u) << crash;
  ASSERT_EQ(crash.find('\n'), crash.size() - 1) << crash;
  EXPECT_EQ(crash.substr(crash.size() - 2), "\r\n");
  const std::string record = crash.substr(0, crash.size() - 2);
  EXPECT_EQ(Field(record, "code"), "C0000005") << record;
  EXPECT_EQ(Field(record, "stage"), "conformance") << record;  // the stage text holds a blank
  EXPECT_NE(record.find(" stage=conformance fault model=77 "), std::string::npos) << record;
  EXPECT_EQ(Field(record, "access"), "1") << record;
  EXPECT_EQ(Field(record, "address"), Hex8(static_cast<uint32_t>(target))) << record;
  const std::string pc = Field(record, "pc");
  EXPECT_EQ(pc.size(), 8u) << record;
  EXPECT_EQ(Field(record, "where").rfind(codeModule + "+0x", 0), 0u) << record << " / " << codeModule;

  // The first-chance block: its heading line names the same place and thread.
  const std::string heading = "EXCEPTION (first chance; harmless if the game carries on) code=C0000005 at 0x" + pc +
                              " = " + codeModule + "+0x";
  const size_t at = log.find(heading);
  ASSERT_NE(at, std::string::npos) << log;
  const std::string line = log.substr(at, log.find('\n', at) - at);
  EXPECT_NE(line.find("; write to 0x" + Hex8(static_cast<uint32_t>(target)) + "; "), std::string::npos) << line;
  EXPECT_NE(line.find("; last plugin stage=conformance fault; "), std::string::npos) << line;
  EXPECT_NE(line.find("; thread=" + std::to_string(threadId)), std::string::npos) << line;
  EXPECT_NE(log.find("\n  eax="), std::string::npos) << log;
}

}  // namespace
