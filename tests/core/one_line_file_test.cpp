// A one-line file another program polls: each line reaches it whole through
// a temporary file beside it, a line the file does not take is kept for a
// later frame, a newer line replaces the kept one, and a reader that holds
// the file open delays a line without ever making the game's thread wait.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/one_line_file.h"
#include "platform/host/held_files.h"
#include "platform/host/host_files.h"
#include "tests/support/plugin_state.h"

using testing_support::AfterTick;
using testing_support::FreshFolder;
using testing_support::Lines;
using testing_support::ReadText;

namespace {

constexpr const char* kNarrowName = "QuorlatineTaxiStepAck.txt";
constexpr const char* kFailure =
    "Private taxi: cannot write QuorlatineTaxiStepAck.txt; the line is kept and written again next frame";

// A reader that has the file open the way a Windows program does when it
// does not share deletion: no replace can take the file's place meanwhile.
class HeldByReader {
 public:
  explicit HeldByReader(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    if (fd_ >= 0) platform::host::HoldFile(fd_);
  }
  ~HeldByReader() { LetGo(); }
  HeldByReader(const HeldByReader&) = delete;
  HeldByReader& operator=(const HeldByReader&) = delete;
  bool Holding() const { return fd_ >= 0; }
  void LetGo() {
    if (fd_ < 0) return;
    platform::host::ReleaseFile(fd_);
    ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

struct OneLineFile : ::testing::Test {
  std::string folder = FreshFolder();
  std::wstring wide = platform::WideFromUtf8(folder);
  std::string path = folder + kNarrowName;
  core::OneLineFile file{"Private taxi: ", L"QuorlatineTaxiStepAck.txt"};

  void SetUp() override { core::Core().PluginLog = folder + "Quorlatine.log"; }
  void TearDown() override {
    platform::host::FailWholeFileWrites("", platform::FileFault::None);
    core::Core().PluginLog.clear();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }

  bool Write(const std::string& line) { return core::WriteOneLineFile(file, wide, line); }
  std::vector<std::string> LogLines() const {
    std::vector<std::string> out;
    for (const std::string& line : Lines(ReadText(folder + "Quorlatine.log"))) out.push_back(AfterTick(line));
    return out;
  }
  // What lies beside the file other than itself and the log.
  std::vector<std::string> Strays() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
      const std::string name = e.path().filename().string();
      if (name != kNarrowName && name != "Quorlatine.log") out.push_back(name);
    }
    return out;
  }
};

// A reader holds the file for a moment: the line waits for the next frame,
// the file keeps the old line meanwhile, and a newer line takes the kept
// one's place. A moment's hold is no failure worth a log line.
TEST_F(OneLineFile, AHeldFileKeepsTheLineForTheNextFrameAndTheNewestLineWins) {
  ASSERT_TRUE(Write("QLTA3 1\n"));
  EXPECT_EQ(ReadText(path), "QLTA3 1\n");

  HeldByReader reader(path);
  ASSERT_TRUE(reader.Holding());
  EXPECT_FALSE(Write("QLTA3 2\n"));
  EXPECT_TRUE(file.pending);
  EXPECT_FALSE(core::RetryOneLineFile(file)) << "the next frame: still held";
  EXPECT_FALSE(Write("QLTA3 3\n"));
  EXPECT_EQ(ReadText(path), "QLTA3 1\n");
  EXPECT_EQ(Strays(), std::vector<std::string>{});

  reader.LetGo();
  EXPECT_TRUE(core::RetryOneLineFile(file));
  EXPECT_FALSE(file.pending);
  EXPECT_EQ(ReadText(path), "QLTA3 3\n");
  EXPECT_TRUE(core::RetryOneLineFile(file)) << "nothing kept";
  EXPECT_EQ(ReadText(path), "QLTA3 3\n");
  EXPECT_EQ(Strays(), std::vector<std::string>{});
  EXPECT_EQ(LogLines(), std::vector<std::string>{});
}

// A reader that never lets go does not starve the file: once it has refused
// as many tries in a row as the status files make, the line is written in
// place, and so is every line after it while the reader holds on. Once a
// replace passes again, a held file makes a line wait once more.
TEST_F(OneLineFile, AReaderThatNeverLetsGoGetsTheLineInPlace) {
  ASSERT_TRUE(Write("QLTA3 1\n"));
  HeldByReader reader(path);
  ASSERT_TRUE(reader.Holding());
  EXPECT_FALSE(Write("QLTA3 2\n"));
  for (int attempt = 2; attempt < platform::kReplaceAttempts; ++attempt) {
    SCOPED_TRACE(attempt);
    EXPECT_FALSE(core::RetryOneLineFile(file));
    EXPECT_EQ(ReadText(path), "QLTA3 1\n");
  }
  EXPECT_TRUE(core::RetryOneLineFile(file));
  EXPECT_EQ(ReadText(path), "QLTA3 2\n");
  EXPECT_TRUE(Write("QLTA3 3\n")) << "still held: in place at once";
  EXPECT_EQ(ReadText(path), "QLTA3 3\n");
  EXPECT_EQ(Strays(), std::vector<std::string>{});

  reader.LetGo();
  EXPECT_TRUE(Write("QLTA3 4\n"));
  HeldByReader again(path);
  ASSERT_TRUE(again.Holding());
  EXPECT_FALSE(Write("QLTA3 5\n"));
  EXPECT_EQ(ReadText(path), "QLTA3 4\n");
  again.LetGo();
  EXPECT_TRUE(core::RetryOneLineFile(file));
  EXPECT_EQ(ReadText(path), "QLTA3 5\n");
  EXPECT_EQ(LogLines(), std::vector<std::string>{});
}

// What no wait mends is said at once, once until a write passes again; the
// file keeps its line and no temporary file is left beside it.
TEST_F(OneLineFile, AWriteThatFailsKeepsTheOldFileAndIsSaidOnce) {
  struct Case {
    const char* name;
    std::function<void(const std::string&)> block, free;
    std::string before;  // what the file holds while blocked
  } cases[] = {
      {"a folder in its place", [](const std::string& p) { ::mkdir(p.c_str(), 0755); },
       [](const std::string& p) { ::rmdir(p.c_str()); }, ""},
      {"a disk that fails part-way",
       [](const std::string& p) { platform::host::FailWholeFileWrites(p, platform::FileFault::DiskFull); },
       [](const std::string&) { platform::host::FailWholeFileWrites("", platform::FileFault::None); }, "QLTA3 1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(path);
    std::filesystem::remove(folder + "Quorlatine.log");
    if (!c.before.empty()) {
      ASSERT_TRUE(Write(c.before));
    }
    c.block(path);
    EXPECT_FALSE(Write("QLTA3 2\n"));
    EXPECT_FALSE(core::RetryOneLineFile(file));
    EXPECT_FALSE(Write("QLTA3 3\n"));
    EXPECT_EQ(ReadText(path), c.before);
    EXPECT_EQ(Strays(), std::vector<std::string>{});
    EXPECT_EQ(LogLines(), std::vector<std::string>{kFailure});

    c.free(path);
    EXPECT_TRUE(core::RetryOneLineFile(file));
    EXPECT_EQ(ReadText(path), "QLTA3 3\n");
  }
}

// A plug-in folder of 227 to 237 characters: the file's name fits the game
// process's path limit and its temporary's does not. Every line then goes
// into the file in place, silently, frame after frame; only a folder where
// the file's own name passes the limit cannot have the file, which is said
// once. (The host refuses such paths as Windows does.)
TEST_F(OneLineFile, AFolderTooLongForTheTemporaryGetsEachLineInPlace) {
  const size_t name = std::char_traits<char>::length(kNarrowName);
  for (const testing_support::PathLimitCase& c : testing_support::kPathLimitCases) {
    SCOPED_TRACE(c.pathLength);
    // Nested folders of a length that puts the file's path at c.pathLength.
    const std::string deep = testing_support::NestedFolderOfLength(folder, c.pathLength - name);
    ASSERT_EQ(deep.size() + name, c.pathLength);
    const std::string first = deep.substr(0, deep.find('/', folder.size()) + 1);
    std::filesystem::remove(folder + "Quorlatine.log");
    const std::wstring wideDeep = platform::WideFromUtf8(deep);
    for (const char* line : {"QLTA3 1\n", "QLTA3 2 and longer\n", "QLTA3 3\n"}) {
      EXPECT_EQ(core::WriteOneLineFile(file, wideDeep, line), c.written) << line;
      EXPECT_EQ(ReadText(deep + kNarrowName), c.written ? line : "");
    }
    EXPECT_FALSE(std::filesystem::exists(deep + kNarrowName + ".tmp"));
    EXPECT_EQ(LogLines(), c.written ? std::vector<std::string>{} : std::vector<std::string>{kFailure});
    core::DropOneLineFile(file);
    file.failureLogged = false;
    std::filesystem::remove_all(first);
  }
}

}  // namespace
