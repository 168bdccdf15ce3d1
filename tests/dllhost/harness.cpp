/*
 * Registers tests through static registrars, then main either hands a scenario file to the
 * scenario runner or runs each registered test whose name matches the optional fnmatch filter in a
 * forked child, with its own temporary folder, a time limit and exception dispatch installed. The
 * child's exit status carries the verdict (pass, fail, or the skip status), and the parent prints
 * one line per test and then removes the folder. Inside a child, NoteFailure only sets a flag that
 * picks the exit code at the end, while FailNow and SkipNow end the child at once. RunCase repeats
 * the same fork-and-wait pattern inside a test for table cases.
 */
#include "harness.h"

#include <fnmatch.h>
#include <ftw.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include "exceptions.h"
#include "modules.h"
#include "scenario_runner.h"

namespace dllhost {
namespace {

struct Test {
  const char* name;
  TestFn fn;
};

// A function-local static, so registrars running in other files' static initializers can push
// before main regardless of initialization order.
std::vector<Test>& Tests() {
  static std::vector<Test> tests;
  return tests;
}

// Read only when a child exits, to choose its exit status; each child starts with it false.
bool g_failed = false;
std::string g_asi;

constexpr int kExitPass = 0;
constexpr int kExitFail = 1;
// The status a child exits with to report a skip; both main and RunCase recognise it.
constexpr int kExitSkip = 77;
// A test that neither ends nor crashes is stopped after this long.
constexpr unsigned kTestSeconds = 120;

// nftw callback; with FTW_DEPTH a folder's entries come before the folder itself, so remove()
// finds each folder already empty.
int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

// Each test gets a fresh folder: its working folder and where the DLL and the
// game "live" (their Windows paths point into it).
std::string NewTestFolder() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/dllhost.XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back(0);
  // mkdtemp rewrites the XXXXXX in place, hence the writable, zero-terminated copy; a failure ends
  // the whole run with status 2.
  if (!mkdtemp(buf.data())) {
    std::perror("dllhost: mkdtemp");
    std::exit(2);
  }
  return buf.data();
}

}  // namespace

TestRegistrar::TestRegistrar(const char* name, TestFn fn) { Tests().push_back({name, fn}); }

const std::string& AsiPath() { return g_asi; }

void NoteFailure(const char* file, int line, const std::string& what) {
  std::fprintf(stderr, "  %s:%d: %s\n", file, line, what.c_str());
  g_failed = true;
}

void FailNow(const char* file, int line, const std::string& what) {
  NoteFailure(file, line, what);
  std::fflush(nullptr);
  _exit(kExitFail);
}

void RunCase(const std::string& label, const std::function<void()>& fn) {
  std::fflush(nullptr);
  // Counted in the test process, before the fork, so successive cases get case1, case2 and so on,
  // even though each case body runs in a child.
  static int caseNumber = 0;
  std::string folder;
  if (const char* parent = std::getenv("QL_DLLHOST_FOLDER")) {
    folder = std::string(parent) + "/case" + std::to_string(++caseNumber);
    mkdir(folder.c_str(), 0755);
  }
  pid_t pid = fork();
  if (pid == 0) {
    g_failed = false;
    if (!folder.empty()) {
      // The child points QL_DLLHOST_FOLDER at the case folder, so a RunCase nested in this case
      // numbers its folders under it.
      setenv("QL_DLLHOST_FOLDER", folder.c_str(), 1);
      if (chdir(folder.c_str()) != 0) _exit(kExitFail);
    }
    fn();
    std::fflush(nullptr);
    _exit(g_failed ? kExitFail : kExitPass);
  }
  int status = 0;
  // Retries until waitpid succeeds, for instance after an interrupted wait.
  while (waitpid(pid, &status, 0) < 0) {
  }
  // A skipped case skips the whole test: SkipNow exits this process with the skip status.
  if (WIFEXITED(status) && WEXITSTATUS(status) == kExitSkip) SkipNow("case \"" + label + "\" skipped");
  // Any other non-pass status, including death by a signal, marks the test failed, and the test
  // goes on to its later cases.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != kExitPass)
    NoteFailure(__FILE__, __LINE__, "case \"" + label + "\" failed" +
                                        (WIFSIGNALED(status) ? std::string(" (") + strsignal(WTERMSIG(status)) + ")" : ""));
}

void RequireStartUpLog(const char* file, int line) {
  if (!std::ifstream(HostFolder() + "/Quorlatine.log"))
    FailNow(file, line, "the DLL wrote no Quorlatine.log at its load");
}

void SkipNow(const std::string& why) {
  std::fprintf(stderr, "  skipped: %s\n", why.c_str());
  std::fflush(nullptr);
  _exit(kExitSkip);
}

}  // namespace dllhost

int main(int argc, char** argv) {
  using namespace dllhost;
  const char* filter = nullptr;
  const char* scenarioFile = nullptr;
  const char* outDir = nullptr;
  long port = 0;
  // An argument that matches no option becomes the DLL path; a later one replaces an earlier one.
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--filter=", 9) == 0)
      filter = argv[i] + 9;
    else if (std::strncmp(argv[i], "--scenario=", 11) == 0)
      scenarioFile = argv[i] + 11;
    else if (std::strncmp(argv[i], "--out=", 6) == 0)
      outDir = argv[i] + 6;
    else if (std::strncmp(argv[i], "--port=", 7) == 0)
      port = std::strtol(argv[i] + 7, nullptr, 10);
    else
      g_asi = argv[i];
  }
  if (g_asi.empty()) {
    const char* env = std::getenv("QL_DLLHOST_ASI");
    if (env) g_asi = env;
  }
  // Scenario mode needs both the file and the output folder; the port stays 0 unless given.
  if (scenarioFile || outDir) {
    if (!scenarioFile || !outDir || port < 0 || port > 65535) {
      std::fprintf(stderr, "usage: dllhost DLL --scenario=FILE --out=DIR [--port=N]\n");
      return 2;
    }
    return RunScenario(scenarioFile, outDir, static_cast<uint16_t>(port));
  }
  int passed = 0, failed = 0, skipped = 0;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  for (const Test& t : Tests()) {
    if (filter && fnmatch(filter, t.name, 0) != 0) continue;
    // Flushing before the fork keeps buffered output from being written again by the child.
    std::fflush(nullptr);
    std::string folder = NewTestFolder();
    pid_t pid = fork();
    if (pid < 0) {
      std::perror("fork");
      return 2;
    }
    if (pid == 0) {
      // SIGALRM's default action kills a hung child, which then counts as a failure killed by a
      // signal.
      alarm(kTestSeconds);
      setenv("QL_DLLHOST_FOLDER", folder.c_str(), 1);
      if (chdir(folder.c_str()) != 0) _exit(kExitFail);
      InstallExceptionDispatch();
      t.fn();
      std::fflush(nullptr);
      _exit(g_failed ? kExitFail : kExitPass);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    const char* verdict = "FAIL";
    if (WIFEXITED(status) && WEXITSTATUS(status) == kExitPass) {
      verdict = "PASS";
      ++passed;
    } else if (WIFEXITED(status) && WEXITSTATUS(status) == kExitSkip) {
      verdict = "SKIP";
      ++skipped;
    } else {
      ++failed;
      if (WIFSIGNALED(status))
        std::fprintf(stderr, "  killed by signal %d (%s)\n", WTERMSIG(status), strsignal(WTERMSIG(status)));
    }
    std::printf("[%s] %s\n", verdict, t.name);
    // A failing test's folder is kept only when QL_DLLHOST_KEEP is set; every other folder is
    // removed.
    if (std::strcmp(verdict, "FAIL") == 0 && std::getenv("QL_DLLHOST_KEEP"))
      std::printf("  files kept in %s\n", folder.c_str());
    else
      nftw(folder.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
  }
  if (skipped)
    std::printf("%d passed, %d failed, %d skipped\n", passed, failed, skipped);
  else
    std::printf("%d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
