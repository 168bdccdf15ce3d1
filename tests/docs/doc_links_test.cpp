// The links between the README and the docs: every page of docs/ is in the
// README's index, and every relative link names a file that exists and, with
// a #fragment, a heading of that file (as the usual markdown renderers turn
// a heading into an anchor: lower case, punctuation dropped, blanks to
// hyphens).
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "tests/support/ini_reads.h"

namespace {

namespace fs = std::filesystem;

std::string Anchor(const std::string& heading) {
  const size_t first = heading.find_first_not_of(' ');
  const std::string text =
      first == std::string::npos ? "" : heading.substr(first, heading.find_last_not_of(' ') - first + 1);
  std::string out;
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (std::isalnum(u))
      out += static_cast<char>(std::tolower(u));
    else if (c == ' ' || c == '-')
      out += '-';
    else if (c == '_')
      out += c;
  }
  return out;
}

std::set<std::string> AnchorsOf(const std::string& text) {
  std::set<std::string> anchors;
  std::istringstream in(text);
  bool fenced = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("```", 0) == 0) fenced = !fenced;
    if (fenced || line.empty() || line[0] != '#') continue;
    anchors.insert(Anchor(line.substr(line.find_first_not_of('#') + 1)));
  }
  return anchors;
}

// The problems of the relative links of one file.
std::string CheckLinks(const fs::path& file, std::set<fs::path>& targets) {
  std::string problems;
  const std::string text = testing_support::ReadWholeTextFile(file.string());
  static const std::regex link(R"(\]\(([^)#:\s]*)(#[^)\s]*)?\))");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), link); it != std::sregex_iterator(); ++it) {
    const std::string target = (*it)[1], fragment = (*it)[2];
    const fs::path path = target.empty() ? file : fs::weakly_canonical(file.parent_path() / target);
    if (!fs::exists(path)) {
      problems += file.filename().string() + ": no file " + target + "\n";
      continue;
    }
    targets.insert(path);
    if (!fragment.empty() && !AnchorsOf(testing_support::ReadWholeTextFile(path.string())).count(fragment.substr(1)))
      problems += file.filename().string() + ": no heading " + fragment + " in " + path.filename().string() + "\n";
  }
  return problems;
}

}  // namespace

TEST(DocLinks, EveryPageIsInTheIndexAndEveryLinkLands) {
  const fs::path root = fs::weakly_canonical(QL_SOURCE_DIR);
  std::set<fs::path> fromReadme, fromDocs;
  std::string problems = CheckLinks(root / "README.md", fromReadme);
  for (const auto& entry : fs::directory_iterator(root / "docs"))
    if (entry.path().extension() == ".md") {
      problems += CheckLinks(entry.path(), fromDocs);
      if (!fromReadme.count(fs::weakly_canonical(entry.path())))
        problems += "README.md does not link " + entry.path().filename().string() + "\n";
    }
  EXPECT_EQ(problems, "");
}

TEST(DocLinks, AnchorsAreMadeAsRenderersMakeThem) {
  EXPECT_EQ(Anchor(" [Display]"), "display");
  EXPECT_EQ(Anchor(" The taxi street (`--taxi`)"), "the-taxi-street---taxi");
  EXPECT_EQ(Anchor(" What the system does not do"), "what-the-system-does-not-do");
}
