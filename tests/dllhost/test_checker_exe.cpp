// The shipped offline checker, dist/QuorlatineCheck.exe, run as Windows runs
// a console program: its own i386 code, its C runtime start-up, its exit
// code. On each file that run.sh prepared it must print what the host build
// (build/host/bin/quorlatine-check) printed on the same file from the same
// folder, and end with the same exit code.
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "exe_runner.h"
#include "harness.h"

using namespace dllhost;

namespace {

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// The C runtime's text mode wrote "\r\n" for each "\n"; the host build wrote "\n".
std::string WithoutCarriageReturns(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out.push_back(text[i]);
  return out;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

struct Expected {
  std::string name;
  int exitCode = -1;
  std::string out, err;
};

// run.sh's cases: the file names one a line, and for case i the host
// build's i.out, i.err and i.rc.
std::vector<Expected> PreparedCases(const std::string& folder) {
  std::vector<Expected> cases;
  const std::vector<std::string> names = Lines(ReadText(folder + "/cases"));
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string stem = folder + "/expected/" + std::to_string(i);
    Expected e;
    e.name = names[i];
    e.exitCode = std::atoi(ReadText(stem + ".rc").c_str());
    e.out = ReadText(stem + ".out");
    e.err = ReadText(stem + ".err");
    cases.push_back(e);
  }
  return cases;
}

}  // namespace

DLLHOST_TEST(CheckerExeGivesTheHostBuildsTextsAndExitCodes) {
  const char* exe = std::getenv("QL_DLLHOST_CHECKER_EXE");
  const char* folder = std::getenv("QL_DLLHOST_CHECKER_CASES");
  if (!exe || !folder) FailNow(__FILE__, __LINE__, "run.sh sets QL_DLLHOST_CHECKER_EXE and QL_DLLHOST_CHECKER_CASES");
  REQUIRE(!ReadText(exe).empty());
  const std::vector<Expected> cases = PreparedCases(folder);
  REQUIRE(cases.size() >= 4);

  for (const Expected& c : cases) {
    RunCase(c.name, [&] {
      const ExeRun run = RunExe(exe, {c.name}, folder);
      if (!run.failure.empty()) FailNow(__FILE__, __LINE__, c.name + ": " + run.failure);
      CHECK_EQ(run.exitCode, c.exitCode);
      CHECK_EQ(WithoutCarriageReturns(run.out), c.out);
      CHECK_EQ(WithoutCarriageReturns(run.err), c.err);
      // Every line the program wrote ended the Windows way.
      for (const std::string& line : Lines(run.out + run.err)) CHECK(!line.empty() && line.back() == '\r');
    });
  }

  // What the host build said is itself what the checker Parts ask for, so
  // that the comparison above cannot pass on two equally wrong runs.
  auto find = [&](const std::string& name) -> const Expected& {
    for (const Expected& c : cases)
      if (c.name == name) return c;
    FailNow(__FILE__, __LINE__, "run.sh prepared no case " + name);
  };
  const Expected& en10 = find("golden 1.0EN.exe");
  CHECK_EQ(en10.exitCode, 0);
  CHECK(Contains(en10.out, "  1.0 EN   MATCH  (all checks pass; Quorlatine will hook this executable)\n"));
  const Expected& en11 = find("golden 1.1EN.exe");
  CHECK_EQ(en11.exitCode, 1);
  CHECK(Contains(en11.out, "Plugin-SDK version markers: 1.0 EN no, 1.1 EN yes, Steam no\n"));
  CHECK(!Contains(en11.out, "MATCH"));
  const Expected& missing = find("no such file.exe");
  CHECK_EQ(missing.exitCode, 2);
  CHECK_EQ(missing.err, std::string("cannot open no such file.exe\n"));
  CHECK_EQ(missing.out, std::string());
  const Expected& big = find("too big.exe");
  CHECK_EQ(big.exitCode, 2);
  CHECK_EQ(big.err, std::string("too big.exe: implausible image size\n"));
}
