// The status file writer: the game thread hands texts over and goes on; the
// newest text of each file reaches the disk whole, through a temporary file
// beside it; a failed write is said once in the log until the file is
// written again; a stalled disk stalls only the writer's thread.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/status_files.h"
#include "platform/host/host_diagnostics.h"
#include "platform/host/host_files.h"
#include "tests/support/plugin_state.h"
#include "tests/support/status_writer_thread.h"

using testing_support::AfterTick;
using testing_support::FreshFolder;
using testing_support::Lines;
using testing_support::ReadText;

namespace {

constexpr const wchar_t* kName = L"QuorlatineTest.json";
constexpr const char* kNarrowName = "QuorlatineTest.json";
constexpr uint32_t kPatienceMs = 10000;  // real time; only a broken writer waits this long

struct StatusFiles : ::testing::Test {
  std::string folder = FreshFolder();
  std::wstring wide = platform::WideFromUtf8(folder);

  void SetUp() override {
    core::Core().PluginLog = folder + "Quorlatine.log";
    platform::host::ClearStartedThreads();
  }
  void TearDown() override {
    platform::host::FailWholeFileWrites("", platform::FileFault::None);
    platform::host::ReleaseWholeFileWrites();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }

  void Submit(const std::string& text, const std::string& sub = "") {
    core::WriteStatusFile(wide + platform::WideFromUtf8(sub), kName, text);
  }
  std::string File(const std::string& sub = "") const { return ReadText(Path(sub)); }
  // The file's path, unique to the test: the host counts writes by path.
  std::string Path(const std::string& sub = "") const { return folder + sub + kNarrowName; }
  std::vector<std::string> LogLines() const {
    std::vector<std::string> out;
    for (const std::string& line : Lines(ReadText(folder + "Quorlatine.log"))) out.push_back(AfterTick(line));
    return out;
  }
  // Files beside the status file other than itself and the log.
  std::vector<std::string> Strays(const std::string& sub = "") const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(folder + sub)) {
      const std::string name = e.path().filename().string();
      if (name != kNarrowName && name != "Quorlatine.log" && !e.is_directory()) out.push_back(name);
    }
    return out;
  }
};

TEST_F(StatusFiles, TheFirstTextStartsOneThreadAndOnlyTheNewestTextIsWritten) {
  EXPECT_TRUE(platform::host::StartedThreadsWithArgument().empty());
  Submit("{\"n\":1}");
  ASSERT_EQ(platform::host::StartedThreadsWithArgument().size(), 1u);
  EXPECT_EQ(platform::host::StartedThreadsWithArgument()[0].fn, &core::StatusFileWriter::Run);
  EXPECT_EQ(platform::host::StartedThreadsWithArgument()[0].argument, &core::StatusFiles());
  Submit("{\"n\":2}");
  core::WriteStatusFile(wide, L"QuorlatineOther.json", "{\"other\":1}");
  Submit("{\"n\":3}");
  EXPECT_EQ(platform::host::StartedThreadsWithArgument().size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(folder + kNarrowName)) << "the game thread wrote nothing";

  core::WritePendingStatusFiles();
  EXPECT_EQ(File(), "{\"n\":3}");
  EXPECT_EQ(ReadText(folder + "QuorlatineOther.json"), "{\"other\":1}");
  EXPECT_EQ(platform::host::WholeFileWritesDone(Path()), 1u);
  core::WritePendingStatusFiles();
  EXPECT_EQ(platform::host::WholeFileWritesDone(Path()), 1u) << "nothing new, nothing written";
  EXPECT_EQ(Strays(), std::vector<std::string>{"QuorlatineOther.json"});
}

TEST_F(StatusFiles, AFailureIsLoggedOncePerFileUntilAWriteSucceeds) {
  struct Case {
    const char* reason;
    std::function<void(const std::string& dir)> spoil;
    std::function<void(const std::string& dir)> mend;
    bool keepsOld;  // the last good text stays in place
  };
  const std::string target = kNarrowName;
  const Case cases[] = {
      {"folder not found", [](const std::string& dir) { std::filesystem::remove_all(dir); },
       [](const std::string& dir) { std::filesystem::create_directory(dir); }, false},
      {"access denied",
       [&](const std::string& dir) {
         std::filesystem::remove(dir + target);
         std::filesystem::create_directory(dir + target);
       },
       [&](const std::string& dir) { std::filesystem::remove(dir + target); }, false},
      {"disk full",
       [&](const std::string& dir) { platform::host::FailWholeFileWrites(dir + target, platform::FileFault::DiskFull); },
       [](const std::string&) { platform::host::FailWholeFileWrites("", platform::FileFault::None); }, true},
      {"file too large",
       [&](const std::string& dir) { platform::host::FailWholeFileWrites(dir + target, platform::FileFault::TooLarge); },
       [](const std::string&) { platform::host::FailWholeFileWrites("", platform::FileFault::None); }, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    const std::string sub = "case" + std::to_string(n++) + "/";
    const std::string dir = folder + sub;
    std::filesystem::create_directory(dir);
    const std::string line = std::string("cannot write ") + kNarrowName + ": " + c.reason;
    const auto failures = [&] {
      const std::vector<std::string> lines = LogLines();
      return std::count(lines.begin(), lines.end(), line);
    };
    const size_t before = LogLines().size();
    Submit("old", sub);
    core::WritePendingStatusFiles();
    ASSERT_EQ(File(sub), "old");

    c.spoil(dir);
    for (int i = 0; i < 3; ++i) {
      Submit("new " + std::to_string(i), sub);
      core::WritePendingStatusFiles();
    }
    Submit("new 3", sub);  // the failure is told at the hand-over after it
    EXPECT_EQ(failures(), 1) << testing::PrintToString(LogLines());
    if (c.keepsOld) {
      EXPECT_EQ(File(sub), "old") << "the target is never cut";
    }
    if (std::filesystem::exists(dir)) {
      EXPECT_EQ(Strays(sub), std::vector<std::string>{});
    }

    c.mend(dir);
    core::WritePendingStatusFiles();
    EXPECT_EQ(File(sub), "new 3");
    c.spoil(dir);
    Submit("again", sub);
    core::WritePendingStatusFiles();
    Submit("again", sub);
    EXPECT_EQ(failures(), 2) << "a failure after a good write is told again";
    EXPECT_EQ(LogLines().size(), before + 2);
    c.mend(dir);
    core::WritePendingStatusFiles();
  }
}

TEST_F(StatusFiles, AFileHeldWithoutDeleteSharingIsWrittenInPlace) {
  Submit("old and longer");
  core::WritePendingStatusFiles();
  platform::KeptFile holder;  // as a reader holding it without delete sharing would
  ASSERT_TRUE(holder.Create(wide + kName));
  Submit("new");
  core::WritePendingStatusFiles();
  EXPECT_EQ(File(), "new");
  EXPECT_EQ(Strays(), std::vector<std::string>{});
  EXPECT_EQ(LogLines(), std::vector<std::string>{});
}

// A disk that does not answer holds up the writer's thread and nothing else:
// the game thread hands over text after text, and once the disk answers the
// file gets the newest one, skipping those in between.
TEST_F(StatusFiles, AStalledDiskNeverHoldsUpTheGameThread) {
  platform::host::HoldWholeFileWrites(Path());
  Submit("frame 0");
  testing_support::StatusWriterThread writer;
  ASSERT_TRUE(writer.Running());
  ASSERT_TRUE(platform::host::AwaitHeldWholeFileWrite(kPatienceMs));
  for (int frame = 1; frame <= 300; ++frame) Submit("frame " + std::to_string(frame));
  EXPECT_EQ(platform::host::WholeFileWritesWaiting(), 1u);
  EXPECT_FALSE(std::filesystem::exists(Path()));

  platform::host::ReleaseWholeFileWrites();
  ASSERT_TRUE(platform::host::AwaitWholeFileWritesDone(Path(), 2, kPatienceMs));
  EXPECT_EQ(File(), "frame 300");
  Submit("frame 301");
  ASSERT_TRUE(platform::host::AwaitWholeFileWritesDone(Path(), 3, kPatienceMs));
  EXPECT_EQ(File(), "frame 301");
  EXPECT_EQ(platform::host::WholeFileWritesDone(Path()), 3u);
}

// What the temporary file is for: a tool polling the file while the writer
// rewrites it finds one whole text or the other, never a part or nothing.
TEST_F(StatusFiles, AReaderPollingTheFileNeverFindsItEmptyOrCut) {
  const std::string small = "{\"n\":1}";
  const std::string large = "{\"n\":2,\"pad\":\"" + std::string(256 * 1024, 'x') + "\"}";
  Submit(small);
  testing_support::StatusWriterThread writer;
  ASSERT_TRUE(writer.Running());
  ASSERT_TRUE(platform::host::AwaitWholeFileWritesDone(Path(), 1, kPatienceMs));

  std::atomic<bool> stop{false};
  std::atomic<size_t> reads{0};
  size_t strays = 0;
  std::string firstStray;
  std::thread reader([&] {
    while (!stop.load()) {
      std::string text;
      const bool read = platform::ReadWholeFile(Path(), text);
      if ((!read || (text != small && text != large)) && strays++ == 0) firstStray = read ? text : "<missing>";
      ++reads;
    }
  });
  for (size_t i = 0; i < 200 || (reads.load() < 50 && i < 20000); ++i) {
    Submit(i % 2 ? small : large);
    ASSERT_TRUE(platform::host::AwaitWholeFileWritesDone(Path(), i + 2, kPatienceMs));
  }
  stop.store(true);
  reader.join();
  EXPECT_GE(reads.load(), 50u);
  EXPECT_EQ(strays, 0u) << firstStray.size() << " bytes: " << firstStray.substr(0, 40);
}

// Without a thread the status files still reach the disk: the game thread
// writes them, as it did before the writer had one.
TEST_F(StatusFiles, WithoutAThreadTheFrameWritesThem) {
  platform::host::SetThreadStartFails(true);
  Submit("{\"n\":1}");
  EXPECT_EQ(File(), "{\"n\":1}");
  Submit("{\"n\":2}");
  EXPECT_EQ(File(), "{\"n\":2}");
  EXPECT_EQ(LogLines(), std::vector<std::string>{
                            "Status files: no writer thread could be started; they are written in the frame"});
  platform::host::SetThreadStartFails(false);
}

}  // namespace
