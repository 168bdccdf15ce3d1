// The field tables of docs/status-files.md against the files a simulator run
// writes. A table whose header begins "| key | type |" (a JSON file) or
// "| column | type |" (a CSV file) describes the file named in backticks by
// the nearest heading above it; together the tables of a file list exactly
// the keys the file holds, in the file's order, each with its type. A member
// of an object is named "outer.inner", a member of an array's objects
// "outer[].inner". One simulator run per file family: the club scenario
// writes the club's files, the city scenario under VC:MP the city's.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/docs/doc_tables.h"
#include "tests/support/ini_reads.h"
#include "tests/support/json/json_reader.h"
#include "tests/support/simulator_run.h"

namespace {

using testing_support::Json;

// Each documented file and the differential scenario that writes it.
const std::map<std::string, std::string>& ScenarioOfFile() {
  static const std::map<std::string, std::string> files = {
      {"QuorlatineCity.json", "city_vcmp_10en"},      {"QuorlatineClubDance.json", "club_10en"},
      {"QuorlatineDeckScreens.json", "club_10en"},    {"QuorlatineSmoking.json", "club_10en"},
      {"QuorlatineClubPerformance.csv", "club_10en"},
  };
  return files;
}

struct Field {
  std::string name;
  std::string type;
};
using Fields = std::vector<Field>;  // in the order listed

struct DocFields {
  std::map<std::string, Fields> files;
  std::string problems;
};

// The file a heading names: its code span that ends in .json or .csv.
std::string FileOfHeading(const std::string& heading) {
  const size_t a = heading.find('`');
  const size_t b = a == std::string::npos ? a : heading.find('`', a + 1);
  if (b == std::string::npos) return "";
  const std::string name = heading.substr(a + 1, b - a - 1);
  const auto ends = [&](const std::string& s) {
    return name.size() > s.size() && name.rfind(s) == name.size() - s.size();
  };
  return ends(".json") || ends(".csv") ? name : "";
}

DocFields FieldsOfDoc(const std::string& text) {
  DocFields doc;
  for (const doc_tables::Table& t : doc_tables::TablesOf(text)) {
    if (t.header.size() < 2 || (t.header[0] != "key" && t.header[0] != "column") || t.header[1] != "type") continue;
    const std::string where = "line " + std::to_string(t.line) + ": ";
    std::string file;
    for (auto h = t.headings.rbegin(); h != t.headings.rend() && file.empty(); ++h) file = FileOfHeading(*h);
    if (file.empty()) {
      doc.problems += where + "a field table under no heading naming its file\n";
      continue;
    }
    Fields& fields = doc.files[file];
    for (const std::vector<std::string>& cells : t.rows) {
      Field f;
      if (cells.size() < 2 || !doc_tables::CodeSpan(cells[0], f.name)) {
        doc.problems += where + file + ": a row without its key in backticks\n";
        continue;
      }
      f.type = cells[1];
      fields.push_back(f);
    }
  }
  return doc;
}

const char* KindName(const Json& v) {
  if (v.is_boolean()) return "bool";
  if (v.is_number_integer()) return "integer";
  if (v.is_number()) return "number";
  if (v.is_string()) return "text";
  if (v.is_array()) return "array";
  if (v.is_object()) return "object";
  return "null";
}

// Whether a value is of the documented type; a number may be null, which is
// how a value that is not finite is written.
bool OfType(const Json& v, const std::string& type) {
  if (type == "number") return v.is_number() || v.is_null();
  return type == KindName(v);
}

struct FileFields {
  std::vector<std::string> order;                   // paths in the order first met
  std::map<std::string, std::vector<Json>> values;  // every value met at a path
};

void Flatten(const Json& object, const std::string& prefix, FileFields& out) {
  for (const std::string& key : object.keys()) {
    const std::string path = prefix.empty() ? key : prefix + "." + key;
    const Json& v = object[key];
    if (!out.values.count(path)) out.order.push_back(path);
    out.values[path].push_back(v);
    if (v.is_object()) Flatten(v, path, out);
    if (v.is_array())
      for (const Json& element : v)
        if (element.is_object()) Flatten(element, path + "[]", out);
  }
}

bool IsInteger(const std::string& s) {
  size_t i = !s.empty() && s[0] == '-' ? 1 : 0;
  if (i == s.size()) return false;
  for (; i < s.size(); ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

bool IsNumber(const std::string& s) {
  if (s.empty()) return false;
  char* end = nullptr;
  std::strtod(s.c_str(), &end);
  return end == s.c_str() + s.size();
}

// A text as a JSON string, so a CSV cell keeps the form of a JSON value.
std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::vector<std::string> SplitCsv(const std::string& line) {
  std::vector<std::string> cells(1);
  for (char c : line) {
    if (c == ',')
      cells.emplace_back();
    else
      cells.back() += c;
  }
  return cells;
}

// The header's columns, each with the values below it; CSV cells that are
// quoted or hold commas do not occur in the runs this test reads.
FileFields CsvFields(const std::string& text, std::string& problems) {
  FileFields out;
  std::vector<std::string> lines = testing_support::Lines(text);
  if (lines.empty()) {
    problems += "no header line\n";
    return out;
  }
  out.order = SplitCsv(lines[0]);
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::vector<std::string> cells = SplitCsv(lines[i]);
    if (cells.size() != out.order.size()) {
      problems += "row " + std::to_string(i) + " has " + std::to_string(cells.size()) + " cells\n";
      continue;
    }
    for (size_t c = 0; c < cells.size(); ++c) out.values[out.order[c]].push_back(Json::parse(JsonString(cells[c])));
  }
  if (lines.size() < 2) problems += "no row below the header\n";
  return out;
}

bool CsvCellOfType(const std::string& cell, const std::string& type) {
  if (type == "integer") return IsInteger(cell);
  if (type == "number") return IsNumber(cell);
  return type == "text";
}

// The documented fields against a file's: both ways, in order, and typed.
std::string FieldDifferences(const Fields& doc, const FileFields& file, bool csv) {
  std::string problems;
  std::set<std::string> listed;
  for (const Field& f : doc) {
    if (!listed.insert(f.name).second) {
      problems += f.name + " is listed twice\n";
      continue;
    }
    const auto it = file.values.find(f.name);
    if (it == file.values.end()) {
      problems += f.name + " is listed but the file has none\n";
      continue;
    }
    for (const Json& v : it->second) {
      const bool ok = csv ? CsvCellOfType(v.get<std::string>(), f.type) : OfType(v, f.type);
      if (!ok) {
        problems += f.name + " is listed as " + f.type + " but the file holds " + v.dump() + "\n";
        break;
      }
    }
  }
  for (const std::string& path : file.order)
    if (!listed.count(path)) problems += path + " is in the file but not listed\n";
  if (problems.empty()) {
    for (size_t i = 0; i < doc.size(); ++i)
      if (doc[i].name != file.order[i]) {
        problems += "the file has " + file.order[i] + " where the list has " + doc[i].name + "\n";
        break;
      }
  }
  return problems;
}

// The folder of each scenario's run, run once for the whole test program.
std::string RunFolder(const std::string& scenario) {
  static std::map<std::string, std::string> folders;
  auto it = folders.find(scenario);
  if (it != folders.end()) return it->second;
  const std::string folder = testing_support::FreshFolder();
  const testing_support::SimulatorRun run = testing_support::PlayScenario(folder, scenario);
  EXPECT_TRUE(run.ok) << scenario << ": " << run.errors;
  return folders[scenario] = folder;
}

FileFields WrittenFields(const std::string& file, std::string& problems) {
  const std::string text = testing_support::ReadText(RunFolder(ScenarioOfFile().at(file)) + file);
  if (text.empty()) {
    problems += file + " was not written\n";
    return {};
  }
  if (file.size() > 4 && file.rfind(".csv") == file.size() - 4) return CsvFields(text, problems);
  FileFields fields;
  const Json json = Json::parse(text);
  if (!json.is_object())
    problems += file + " is no JSON object: " + text + "\n";
  else
    Flatten(json, "", fields);
  return fields;
}

}  // namespace

TEST(StatusFilesReference, EachFieldTableListsExactlyWhatTheFileHolds) {
  const std::string path = QL_SOURCE_DIR "/docs/status-files.md";
  const std::string text = testing_support::ReadWholeTextFile(path);
  ASSERT_FALSE(text.empty()) << "no " << path;
  const DocFields doc = FieldsOfDoc(text);
  EXPECT_EQ(doc.problems, "");
  for (const auto& [file, scenario] : ScenarioOfFile())
    EXPECT_TRUE(doc.files.count(file)) << "docs/status-files.md has no field table of " << file;
  for (const auto& [file, fields] : doc.files) {
    if (!ScenarioOfFile().count(file)) {
      ADD_FAILURE() << file << " has a field table but no run in this test";
      continue;
    }
    std::string problems;
    const FileFields written = WrittenFields(file, problems);
    if (problems.empty()) problems = FieldDifferences(fields, written, file.rfind(".csv") == file.size() - 4);
    EXPECT_EQ(problems, "") << file;
  }
}

// The reader of the tables and the comparison name each way they can differ.
TEST(StatusFilesReference, DifferencesNameEachFault) {
  const DocFields doc = FieldsOfDoc(
      "## Fields\n\n| key | type | meaning |\n|---|---|---|\n| `lost` | bool | |\n\n"
      "### `A.json`\n\nText.\n\n| key | type | unit | meaning |\n|---|---|---|---|\n"
      "| `n` | integer | | |\n| `x` | number | | |\n| `gone` | bool | | |\n| `n` | integer | | |\n| s | text | | |\n\n"
      "#### The objects of `list`\n\n| key | type | unit | meaning |\n|---|---|---|---|\n"
      "| `list[].id` | text | | |\n\n| file | its fields |\n|---|---|\n| `B.json` | below |\n");
  EXPECT_NE(doc.problems.find("line 3: a field table under no heading"), std::string::npos) << doc.problems;
  EXPECT_NE(doc.problems.find("A.json: a row without its key"), std::string::npos) << doc.problems;
  ASSERT_EQ(doc.files.size(), 1u);
  const Fields& fields = doc.files.at("A.json");
  ASSERT_EQ(fields.size(), 5u);
  EXPECT_EQ(fields[4].name, "list[].id");

  FileFields file;
  Flatten(Json::parse(R"({"n":1,"x":null,"list":[{"id":2},{"id":"b"}],"extra":{"y":true}})"), "", file);
  EXPECT_EQ(file.order, (std::vector<std::string>{"n", "x", "list", "list[].id", "extra", "extra.y"}));
  EXPECT_EQ(
      FieldDifferences(fields, file, false),
      "gone is listed but the file has none\nn is listed twice\nlist[].id is listed as text but the file holds 2\n"
      "list is in the file but not listed\nextra is in the file but not listed\n"
      "extra.y is in the file but not listed\n");
  const Fields ordered = {{"x", "number"}, {"n", "integer"}};
  FileFields two;
  Flatten(Json::parse(R"({"n":1,"x":2.5})"), "", two);
  EXPECT_EQ(FieldDifferences(ordered, two, false), "the file has n where the list has x\n");

  std::string problems;
  const FileFields csv = CsvFields("a,b,c\n1,2.5,x\n-2,3,\n", problems);
  EXPECT_EQ(problems, "");
  EXPECT_EQ(FieldDifferences({{"a", "integer"}, {"b", "number"}, {"c", "text"}}, csv, true), "");
  EXPECT_EQ(FieldDifferences({{"a", "integer"}, {"b", "integer"}, {"c", "text"}}, csv, true),
            "b is listed as integer but the file holds \"2.5\"\n");
}
