// The checker program itself, run as a child process over files written from
// the golden synthetic images.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fcntl.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sim/profile_image.h"

using namespace sim;

// posix_spawn is given this environment, so the child sees the same variables as the test,
// QL_BIN_DIR included.
extern char** environ;

namespace {

using sim::Build;
namespace pe = sim::pe;

struct ProgramRun {
  // Stays -1 when the spawn fails or the child does not exit normally. No case expects -1, so
  // either one fails the test.
  int exitCode = -1;
  std::string out, err;
};

std::string CheckerPath() {
  // QL_BIN_DIR overrides the bin folder under the build-time QL_BINARY_DIR macro.
  const char* dir = std::getenv("QL_BIN_DIR");
  return std::string(dir ? dir : QL_BINARY_DIR "/bin") + "/quorlatine-check";
}

std::string ReadText(const std::string& path) {
  // Returns the whole file as bytes, or an empty string if it cannot be opened.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

ProgramRun RunChecker(const std::vector<std::string>& args) {
  // The counter gives every run its own pair of output files, so the files from one run never
  // stand in for another's.
  static int counter = 0;
  std::string outPath = sim::TempPath("out" + std::to_string(counter));
  std::string errPath = sim::TempPath("err" + std::to_string(counter++));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Descriptors 1 and 2 are reopened in the child onto truncated files. This lets the test compare
  // the complete stdout and stderr text.
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::string program = CheckerPath();
  std::vector<char*> argv{program.data()};
  // The strings are copied because argv needs non-const char pointers. argv[0] is the program
  // path, and the list must end with a null pointer.
  std::vector<std::string> copies = args;
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  ProgramRun run;
  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    // Only a normal exit records a code.
    if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  run.out = ReadText(outPath);
  run.err = ReadText(errPath);
  return run;
}

std::string WriteImageFile(const std::string& name, const std::vector<uint8_t>& file) {
  std::string path = sim::TempPath(name);
  // A failed write is recorded as a test failure, but the path is still returned so the case runs
  // on.
  EXPECT_TRUE(sim::WriteBinaryFile(path, file));
  return path;
}

std::string Header(const std::string& path, size_t size, const char* markers) {
  // Every successful parse prints these two lines first. The image base is 00400000 for every
  // image these tests build.
  return path + ": " + std::to_string(size) + " bytes, image base 00400000\nPlugin-SDK version markers: " + markers +
         "\n";
}

const std::string kMatch = "MATCH  (all checks pass; Quorlatine will hook this executable)";

// Exit 0 means one profile matched and 1 means none did. Only two profiles get a verdict line, so
// the En11 image shows its own marker yet still ends with 1.
TEST(CheckerProgram, GoldenExecutables) {
  struct Case {
    Build build;
    const char* markers;
    std::string verdicts;
    int exitCode;
  } cases[] = {
      {Build::En10, "1.0 EN yes, 1.1 EN no, Steam no",
       "  1.0 EN   " + kMatch +
           "\n"
           "           5 transport hooks verified, 4 extra calls, 16 signatures, 72 light callsites\n"
           "  Steam    no match: CAutomobile vtable at 00699D90 differs from the verified Steam executable\n",
       0},
      {Build::Steam, "1.0 EN no, 1.1 EN no, Steam yes",
       "  1.0 EN   no match: CAutomobile vtable at 0069AD90 differs from the verified 1.0 EN executable\n"
       "  Steam    " +
           kMatch +
           "\n"
           "           5 transport hooks verified, 3 extra calls, 15 signatures, 72 light callsites\n",
       0},
      {Build::En11, "1.0 EN no, 1.1 EN yes, Steam no",
       "  1.0 EN   no match: CAutomobile vtable at 0069AD90 differs from the verified 1.0 EN executable\n"
       "  Steam    no match: CAutomobile vtable at 00699D90 differs from the verified Steam executable\n",
       1},
  };
  for (const Case& c : cases) {
    // The synthetic image buffer is laid out as an executable file before it is written to disk.
    std::vector<uint8_t> file = sim::PeFileOf(sim::ProfileImageBuffer(c.build));
    std::string path = WriteImageFile(std::string("golden ") + sim::BuildName(c.build) + ".exe", file);
    ProgramRun run = RunChecker({path});
    EXPECT_EQ(run.exitCode, c.exitCode) << sim::BuildName(c.build);
    EXPECT_EQ(run.out, Header(path, file.size(), c.markers) + c.verdicts);
    EXPECT_EQ(run.err, "");
  }
}

TEST(CheckerProgram, FileMadeFromTheMappedGameMatchesToo) {
  sim::SyntheticGame game(Build::En10);
  sim::WriteProfileImage(game);
  *game.At(0x4A4612 + 1) = 0;  // the replay mode flag signature
  std::string path = WriteImageFile("mapped.exe", sim::PeFileOf(game));
  ProgramRun run = RunChecker({path});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.out.find("  1.0 EN   no match: signature mismatch: replay mode flag at 004A4612\n"), std::string::npos)
      << run.out;
}

TEST(CheckerProgram, UsageAndFileErrors) {
  // Each case here ends with exit 2 and nothing on stdout: a wrong argument count prints usage, a
  // missing path or a folder cannot be opened, and 100 'a' bytes carry no MZ header.
  std::string missing = sim::TempPath("no such file.exe");
  std::string text = WriteImageFile("notes.txt", std::vector<uint8_t>(100, 'a'));
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{}, "usage: " + CheckerPath() + " <path to gta-vc.exe>\n"},
      {{text, text}, "usage: " + CheckerPath() + " <path to gta-vc.exe>\n"},
      {{missing}, "cannot open " + missing + "\n"},
      {{sim::TempPath("")}, "cannot open " + sim::TempPath("") + "\n"},  // a folder
      {{text}, text + ": not an MZ/PE file\n"},
  };
  for (const Case& c : cases) {
    ProgramRun run = RunChecker(c.args);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
  }
}

TEST(CheckerProgram, FormatErrorsEndTheRunWithExitTwo) {
  using Edit = std::function<void(std::vector<uint8_t>&)>;
  struct Case {
    const char* what;
    Edit edit;
    const char* message;
    bool headerPrinted;
  } cases[] = {
      {"63-byte file", [](auto& f) { f.resize(63); }, "not an MZ/PE file", false},
      {"e_lfanew past the end", [](auto& f) { sim::PutU32(f, 60, static_cast<uint32_t>(f.size()) + 8); },
       "truncated file", false},
      {"64-bit machine", [](auto& f) { sim::PutU16(f, pe::kMachine, 0x8664); }, "not a 32-bit x86 executable", false},
      {"image size 0", [](auto& f) { sim::PutU32(f, pe::kSizeOfImage, 0); }, "implausible image size", false},
      {"image size 0x10000001", [](auto& f) { sim::PutU32(f, pe::kSizeOfImage, 0x10000001); }, "implausible image size",
       false},
      {"section table past the end", [](auto& f) { sim::PutU16(f, pe::kSectionCount, 0xFFFF); }, "truncated file",
       false},
      // The markers lie outside an image of one page.
      {"tiny image", [](auto& f) { sim::PutU32(f, pe::kSizeOfImage, 0x1000); }, "address outside the executable image",
       true},
  };
  std::vector<uint8_t> golden = sim::PeFileOf(sim::ProfileImageBuffer(Build::En10));
  for (const Case& c : cases) {
    std::vector<uint8_t> file = golden;
    c.edit(file);
    std::string path = WriteImageFile("broken.exe", file);
    ProgramRun run = RunChecker({path});
    EXPECT_EQ(run.exitCode, 2) << c.what;
    EXPECT_EQ(run.err, path + ": " + c.message + "\n") << c.what;
    // Only the first header line is printed before this error, not the markers line.
    EXPECT_EQ(run.out, c.headerPrinted ? path + ": " + std::to_string(file.size()) + " bytes, image base 00400000\n" : "")
        << c.what;
  }
}

TEST(CheckerProgram, ImageEndingInsideAProfileStopsAtThatProfile) {
  // Steam's CBike vtable lies beyond an image that ends at 0x6D0000; the
  // 1.0 EN line printed before stays, Steam is not reported.
  std::vector<uint8_t> image = sim::ProfileImageBuffer(Build::Steam);
  // The image is cut short of the second profile's data. The first verdict has already gone to
  // stdout, the error goes to stderr, and the exit code is 2.
  image.resize(0x6D0000 - sim::kImageBase);
  std::vector<uint8_t> file = sim::PeFileOf(image);
  std::string path = WriteImageFile("short steam.exe", file);
  ProgramRun run = RunChecker({path});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.out, Header(path, file.size(), "1.0 EN no, 1.1 EN no, Steam yes") +
                         "  1.0 EN   no match: CAutomobile vtable at 0069AD90 differs from the verified 1.0 EN "
                         "executable\n");
  EXPECT_EQ(run.err, path + ": address outside the executable image\n");
}

TEST(CheckerProgram, SectionPastTheEndLeavesZerosAndTheRunGoesOn) {
  // A last section that nothing checks (a page of filler after the game's
  // data) loses its final byte: it is left as zeros and the executable is
  // still accepted.
  std::vector<uint8_t> image = sim::ProfileImageBuffer(Build::En10);
  // Adds a last page of 0xAB filler that no check reads.
  image.resize(image.size() + 0x1000, 0xAB);
  std::vector<uint8_t> file = sim::PeFileOf(image);
  // Removing one byte leaves the last section short. Its final byte reads as zero, which changes
  // no checked byte.
  file.resize(file.size() - 1);
  std::string path = WriteImageFile("cut filler.exe", file);
  ProgramRun run = RunChecker({path});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, Header(path, file.size(), "1.0 EN yes, 1.1 EN no, Steam no") + "  1.0 EN   " + kMatch +
                         "\n"
                         "           5 transport hooks verified, 4 extra calls, 16 signatures, 72 light callsites\n"
                         "  Steam    no match: CAutomobile vtable at 00699D90 differs from the verified Steam "
                         "executable\n");

  // The golden file loses the tail of its last section, which holds the
  // CBike vtable: those bytes read as zeros, so 1.0 EN no longer matches,
  // and the run still ends with a verdict rather than an error.
  file = sim::PeFileOf(sim::ProfileImageBuffer(Build::En10));
  file.resize(file.size() - 1);
  path = WriteImageFile("cut.exe", file);
  run = RunChecker({path});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, Header(path, file.size(), "1.0 EN yes, 1.1 EN no, Steam no") +
                         "  1.0 EN   no match: CBike vtable at 006D7B34 differs from the verified 1.0 EN executable\n"
                         "  Steam    no match: CAutomobile vtable at 00699D90 differs from the verified Steam "
                         "executable\n");
}

// A sparse file of the size given whose first bytes are the file given.
std::string WriteSizedFile(const std::string& name, const std::vector<uint8_t>& head, uint64_t size) {
  std::string path = WriteImageFile(name, head);
  // truncate extends the file with zero bytes past the written head, so the file reports the
  // requested size.
  EXPECT_EQ(truncate(path.c_str(), off_t(size)), 0) << path;
  return path;
}

TEST(CheckerProgram, AFileBeyondTheImageLimitIsRefusedBeforeItIsRead) {
  // No accepted image is larger than 0x10000000 bytes; a larger file ends
  // the run with that limit's message and exit code 2 (a 32-bit checker
  // could not hold it), sizes beyond 32 bits included.
  std::vector<uint8_t> golden = sim::PeFileOf(sim::ProfileImageBuffer(Build::En10));
  // These sizes are just over the limit and beyond 32 bits. Both are refused before any output.
  for (uint64_t size : {uint64_t(0x10000001), uint64_t(0x100000000) + 0x1000}) {
    std::string path = WriteSizedFile("big.exe", golden, size);
    ProgramRun run = RunChecker({path});
    EXPECT_EQ(run.exitCode, 2) << size;
    EXPECT_EQ(run.out, "") << size;
    EXPECT_EQ(run.err, path + ": implausible image size\n") << size;
  }
  // At the limit the file is read and checked; what follows the sections is
  // not part of the image.
  std::string path = WriteSizedFile("limit.exe", golden, 0x10000000);
  ProgramRun run = RunChecker({path});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, "");
  // rfind(x, 0) == 0 is true only when the output starts with x, so whatever follows the match
  // line is not compared.
  EXPECT_EQ(run.out.rfind(Header(path, 0x10000000, "1.0 EN yes, 1.1 EN no, Steam no") + "  1.0 EN   " + kMatch, 0), 0u)
      << run.out;
  // The 0x10000000-byte file is deleted once the check is done.
  std::remove(path.c_str());
}

}  // namespace
