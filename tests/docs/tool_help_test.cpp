// Every tool answers --help and -h with its usage on standard output and exit
// code 0, and the simulator's usage names exactly the options its doc does.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <set>
#include <string>

#include "tests/docs/command_output.h"
#include "tests/support/ini_reads.h"

namespace {

using doc_commands::CommandOutput;

CommandOutput RunTool(const std::string& command) { return doc_commands::RunCommand(command + " 2>/dev/null"); }

std::string Tool(const char* name) { return testing_support::ToolsFolder(QL_BINARY_DIR "/bin") + "/" + name; }

// The options (--word) a text names.
std::set<std::string> Options(const std::string& text) {
  std::set<std::string> out;
  static const std::regex option("--[a-z][a-z0-9-]*");
  for (std::sregex_iterator i(text.begin(), text.end(), option), end; i != end; ++i) out.insert(i->str());
  return out;
}

TEST(ToolHelp, EveryToolPrintsItsUsageAndExitsZero) {
  for (const char* tool : {"quorlatine-sim", "quorlatine-check", "quorlatine-taxi-bridge", "compare-runs",
                           "golden_image", "scenario-variant"}) {
    for (const char* flag : {"--help", "-h"}) {
      SCOPED_TRACE(std::string(tool) + " " + flag);
      const CommandOutput out = RunTool(Tool(tool) + " " + flag);
      EXPECT_EQ(out.exitCode, 0);
      EXPECT_EQ(out.text.rfind("usage: ", 0), 0u) << out.text;
    }
  }
  // Without the arguments it needs a tool still says how to call it, as an error.
  EXPECT_EQ(RunTool(Tool("quorlatine-sim")).exitCode, 2);
  EXPECT_EQ(RunTool(Tool("compare-runs") + " one").exitCode, 2);
}

// The options of the simulator's table in docs/simulator.md (the rows of the
// table whose header is "| option | what it does |") and its usage.
TEST(ToolHelp, TheSimulatorsUsageAndItsDocNameTheSameOptions) {
  const std::string doc = testing_support::ReadWholeTextFile(QL_SOURCE_DIR "/docs/simulator.md");
  const size_t table = doc.find("| option | what it does |");
  ASSERT_NE(table, std::string::npos);
  const size_t end = doc.find("\n\n", table);
  std::set<std::string> documented;
  size_t at = doc.find('\n', table);
  while (at < end) {
    const size_t next = doc.find('\n', at + 1);
    const std::string row = doc.substr(at + 1, next - at - 1);
    // The option is the row's first cell; the rest may name others in passing.
    if (row.rfind("| `--", 0) == 0) {
      const std::set<std::string> first = Options(row.substr(0, row.find('|', 1)));
      documented.insert(first.begin(), first.end());
    }
    at = next;
  }
  EXPECT_EQ(Options(RunTool(Tool("quorlatine-sim") + " --help").text), documented);
}

}  // namespace
