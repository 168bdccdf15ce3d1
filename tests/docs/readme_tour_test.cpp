// The README's tour, run as a newcomer runs it: every shell block of "A tour
// of the simulator" is played from the top of the tree, and every text the
// prose after it quotes must be in that block's output. A scenario or a log
// line changed later fails here instead of leaving the reader to find out.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/docs/command_output.h"
#include "tests/support/ini_reads.h"
#include "tests/support/plugin_state.h"

namespace {

struct TourBlock {
  int line = 0;                       // of the opening fence
  std::string script;                 // the block's lines as they stand
  std::vector<std::string> promises;  // the quoted texts of the prose after it
};

// Runs of blanks (line breaks of the prose included) read as one blank, so a
// quote wrapped over two lines matches the one line the program printed.
std::string Squeezed(const std::string& text) {
  std::string out;
  for (char c : text) {
    const bool blank = c == ' ' || c == '\t' || c == '\n' || c == '\r';
    if (blank && (out.empty() || out.back() == ' ')) continue;
    out += blank ? ' ' : c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// The double-quoted texts of some prose, code spans left out (a status file's
// `"state":"up"` is shown, not quoted).
std::vector<std::string> QuotedTexts(const std::string& prose) {
  std::string plain;
  bool code = false;
  for (char c : prose) {
    if (c == '`') {
      code = !code;
      continue;
    }
    if (!code) plain += c;
  }
  std::vector<std::string> quotes;
  for (size_t open = plain.find('"'); open != std::string::npos;) {
    const size_t close = plain.find('"', open + 1);
    if (close == std::string::npos) break;
    quotes.push_back(Squeezed(plain.substr(open + 1, close - open - 1)));
    open = plain.find('"', close + 1);
  }
  return quotes;
}

// The shell blocks between the tour's heading and the next heading of its
// level, each with the quotes of the prose up to the next block.
std::vector<TourBlock> TourOf(const std::string& readme) {
  std::vector<TourBlock> blocks;
  const std::vector<std::string> lines = testing_support::Lines(readme);
  bool inTour = false, inBlock = false;
  std::string prose;
  auto closeProse = [&] {
    if (!blocks.empty()) {
      for (std::string& quote : QuotedTexts(prose)) blocks.back().promises.push_back(quote);
    }
    prose.clear();
  };
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.rfind("## ", 0) == 0) {
      if (inTour) break;
      inTour = line == "## A tour of the simulator";
      continue;
    }
    if (!inTour) continue;
    if (inBlock) {
      if (line.rfind("```", 0) == 0)
        inBlock = false;
      else
        blocks.back().script += line + "\n";
      continue;
    }
    if (line == "```sh") {
      closeProse();
      blocks.push_back(TourBlock{static_cast<int>(i + 1), "", {}});
      inBlock = true;
      continue;
    }
    prose += line + "\n";
  }
  closeProse();
  return blocks;
}

// Whether one line of the output holds the quote, each "..." standing for
// whatever the run printed there (times, addresses, the rest of a line).
bool Shows(const std::string& output, const std::string& quote) {
  std::vector<std::string> pieces;
  for (size_t start = 0;;) {
    const size_t gap = quote.find("...", start);
    std::string piece = Squeezed(quote.substr(start, gap == std::string::npos ? std::string::npos : gap - start));
    if (!piece.empty()) pieces.push_back(piece);
    if (gap == std::string::npos) break;
    start = gap + 3;
  }
  for (const std::string& raw : testing_support::Lines(output)) {
    const std::string line = Squeezed(raw);
    size_t at = 0;
    bool all = true;
    for (const std::string& piece : pieces) {
      const size_t found = line.find(piece, at);
      if (found == std::string::npos) {
        all = false;
        break;
      }
      at = found + piece.size();
    }
    if (all) return true;
  }
  return false;
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// One block in a shell that stops at the first line whose last command
// fails (a block ends in grep, which fails when nothing matches), from the
// top of the tree, its temporary folders under `tmp`.
doc_commands::CommandOutput Play(const TourBlock& block, const std::string& tools, const std::string& tmp) {
  const std::string script = ReplaceAll(block.script, "build/host/bin/", tools + "/");
  const std::string file = tmp + "/block" + std::to_string(block.line) + ".sh";
  if (FILE* f = std::fopen(file.c_str(), "w")) {
    std::fputs(script.c_str(), f);
    std::fclose(f);
  }
  return doc_commands::RunCommand("cd '" QL_SOURCE_DIR "' && TMPDIR='" + tmp + "' bash -e '" + file + "' 2>&1");
}

TEST(ReadmeTour, AQuoteIsFoundOnOneLineWithItsGapsInOrder) {
  struct Case {
    const char* output;
    const char* quote;
    bool shown;
  };
  const Case cases[] = {
      {"12 loaded beat map: 3 beats\n", "loaded beat map: 3 beats", true},
      {"12 DJ clock state=2 (0 off) WSA=0\n", "DJ clock state=2 ...", true},
      {"1 City yield: car lane change for the cab lane 0->1 of 2 slot=1\n", "City yield: ... lane 0->1 of 2 ...", true},
      {"1.0 EN   MATCH  (all checks)\n", "1.0 EN MATCH (all checks)", true},  // the prose wraps its blanks
      {"a B\nb A\n", "A ... B", false},                                       // both, but on other lines
      {"B then A\n", "A ... B", false},                                       // out of order
      {"City car waits behind a parked vehicle\n", "City car passes a parked vehicle", false},
  };
  for (const Case& c : cases) EXPECT_EQ(Shows(c.output, c.quote), c.shown) << c.quote << " in " << c.output;
}

TEST(ReadmeTour, TheProseAfterABlockPromisesItsQuotedTextsOnly) {
  const std::string readme =
      "## A tour of the simulator\n\nThe bounce:\n\n```sh\nrun one\n```\n\n\"first line\", then `\"code\":1`\nand "
      "\"a quote over\ntwo lines\".\n\nThe next:\n\n```sh\nrun two\n```\n\n\"second\"\n\n## After\n\n```sh\nnot "
      "toured\n```\n";
  const std::vector<TourBlock> blocks = TourOf(readme);
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0].script, "run one\n");
  EXPECT_EQ(blocks[0].promises, (std::vector<std::string>{"first line", "a quote over two lines"}));
  EXPECT_EQ(blocks[1].promises, (std::vector<std::string>{"second"}));
}

TEST(ReadmeTour, EveryBlockShowsEveryLineItsProsePromises) {
  const std::vector<TourBlock> blocks = TourOf(testing_support::ReadWholeTextFile(QL_SOURCE_DIR "/README.md"));
  ASSERT_GE(blocks.size(), 10u) << "the README's tour was not found";
  char pattern[] = "/tmp/ql_tour_XXXXXX";
  const char* dir = ::mkdtemp(pattern);
  ASSERT_NE(dir, nullptr);
  const std::string tmp = dir;
  const std::string tools = testing_support::ToolsFolder(QL_BINARY_DIR "/bin");

  // The blocks are independent: a few at a time keeps a two-core machine
  // from running many sanitizer-built simulators at once.
  std::vector<doc_commands::CommandOutput> runs(blocks.size());
  std::atomic<size_t> next{0};
  const unsigned workers = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
  std::vector<std::thread> pool;
  for (unsigned w = 0; w < workers; ++w)
    pool.emplace_back([&] {
      for (size_t i = next++; i < blocks.size(); i = next++) runs[i] = Play(blocks[i], tools, tmp);
    });
  for (std::thread& t : pool) t.join();

  for (size_t i = 0; i < blocks.size(); ++i) {
    SCOPED_TRACE("README.md line " + std::to_string(blocks[i].line) + ":\n" + blocks[i].script);
    EXPECT_EQ(runs[i].exitCode, 0) << runs[i].text;
    EXPECT_FALSE(blocks[i].promises.empty()) << "the prose after this block quotes nothing it shows";
    for (const std::string& promise : blocks[i].promises)
      EXPECT_TRUE(Shows(runs[i].text, promise)) << "not shown: \"" << promise << "\"\noutput:\n" << runs[i].text;
  }
  if (!HasFailure()) std::filesystem::remove_all(tmp);
}

}  // namespace
