// The configuration reference against the keys the code reads: every table of
// docs/configuration.md whose header begins "| key | default |" lists the
// keys of the section named by the heading above it ("## [Club]"), one row a
// key, the key and its default in backticks (or the word "empty"). The rows
// must be exactly the keys a simulator run read, each at the default the
// code passed.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/ini_reads.h"

namespace {

using testing_support::IniKey;

std::string Trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

// The cells of a table row, without the outer bars.
std::vector<std::string> Cells(const std::string& row) {
  std::vector<std::string> cells;
  std::string cell;
  for (size_t i = 1; i < row.size(); ++i) {
    if (row[i] == '|') {
      cells.push_back(Trim(cell));
      cell.clear();
    } else {
      cell += row[i];
    }
  }
  return cells;
}

// `text` without its backticks; false when the cell is not one code span.
bool CodeSpan(const std::string& cell, std::string& out) {
  if (cell.size() < 2 || cell.front() != '`' || cell.back() != '`') return false;
  out = cell.substr(1, cell.size() - 2);
  return out.find('`') == std::string::npos;
}

struct DocKeys {
  std::map<IniKey, std::string> keys;
  std::string problems;
};

DocKeys KeysOfReference(const std::string& text) {
  DocKeys doc;
  std::istringstream in(text);
  std::string section;
  bool fenced = false, inTable = false, keyTable = false;
  int lineNumber = 0;
  for (std::string line; std::getline(in, line);) {
    ++lineNumber;
    const std::string where = "line " + std::to_string(lineNumber) + ": ";
    if (line.rfind("```", 0) == 0) fenced = !fenced;
    if (fenced) continue;
    if (line.rfind("#", 0) == 0) {
      const std::string title = Trim(line.substr(line.find_first_not_of('#')));
      section = title.size() > 2 && title[0] == '[' ? title.substr(1, title.find(']') - 1) : "";
    }
    if (line.empty() || line[0] != '|') {
      inTable = false;
      continue;
    }
    const std::vector<std::string> cells = Cells(line);
    if (!inTable) {
      inTable = true;
      keyTable = cells.size() >= 2 && cells[0] == "key" && cells[1] == "default";
      if (keyTable && section.empty()) doc.problems += where + "a key table under no [section] heading\n";
      continue;
    }
    if (!keyTable || line.rfind("|---", 0) == 0) continue;
    std::string key, def;
    if (cells.size() < 2 || !CodeSpan(cells[0], key)) {
      doc.problems += where + "a key row without its key in backticks\n";
      continue;
    }
    if (cells[1] != "empty" && !CodeSpan(cells[1], def)) {
      doc.problems += where + "[" + section + "] " + key + ": the default is neither `value` nor empty\n";
      continue;
    }
    if (!doc.keys.emplace(IniKey{section, key}, def).second)
      doc.problems += where + "[" + section + "] " + key + " is listed twice\n";
  }
  return doc;
}

}  // namespace

TEST(ConfigurationReference, ListsEveryKeyTheCodeReadsAtItsDefaultAndNothingElse) {
  std::string problems;
  const std::map<IniKey, std::string> code =
      testing_support::KeysTheCodeReads(testing_support::ToolsFolder(QL_BINARY_DIR "/bin"), problems);
  ASSERT_EQ(problems, "");
  const std::string path = QL_SOURCE_DIR "/docs/configuration.md";
  const std::string text = testing_support::ReadWholeTextFile(path);
  ASSERT_FALSE(text.empty()) << "no " << path;
  const DocKeys doc = KeysOfReference(text);
  EXPECT_EQ(doc.problems, "");
  EXPECT_EQ(testing_support::KeyListDifferences(code, doc.keys, path), "");
}

// The reader of the reference itself: a changed header, a row outside a
// section or a default out of form must not pass by as "no key".
TEST(ConfigurationReference, TheReaderTakesOnlyKeyTablesUnderASection) {
  const DocKeys doc = KeysOfReference(
      "## [A]\n\n| key | default | what |\n|---|---|---|\n| `One` | `1` | x |\n| `Two` | empty | y |\n\n"
      "| key or menu row | writes |\n|---|---|\n| `Three` | `3` |\n\n"
      "```\n| key | default |\n|---|---|\n| `Four` | `4` |\n```\n"
      "## Other\n\n| key | default |\n|---|---|\n| `Five` | 5 |\n");
  const std::map<IniKey, std::string> expected = {{{"A", "One"}, "1"}, {{"A", "Two"}, ""}};
  EXPECT_EQ(doc.keys, expected);
  EXPECT_NE(doc.problems.find("under no [section]"), std::string::npos) << doc.problems;
  EXPECT_NE(doc.problems.find("Five: the default"), std::string::npos) << doc.problems;
}

// The comparison names each way a list can differ from what the code reads.
TEST(ConfigurationReference, DifferencesNameEachFault) {
  const std::map<IniKey, std::string> code = {{{"A", "Read"}, "1"}, {{"A", "Kept"}, "2"}, {{"A", "Other"}, "x"}};
  const std::map<IniKey, std::string> listed = {{{"A", "Kept"}, "2"}, {{"A", "Other"}, "y"}, {{"A", "Stale"}, "0"}};
  EXPECT_EQ(testing_support::KeyListDifferences(code, listed, "the list"),
            "[A] Other is read with the default \"x\" but the list gives \"y\"\n"
            "[A] Read is read but not in the list\n"
            "[A] Stale is in the list but never read\n");
  EXPECT_EQ(testing_support::KeyListDifferences(code, code, "the list"), "");
}
