#pragma once
// The tables of a markdown text as the doc tests read them: each table with
// its header cells, its rows and the headings it stands under. Tables inside
// fenced blocks are not tables.
#include <string>
#include <vector>

namespace doc_tables {

struct Table {
  int line = 0;                                // of the header row
  std::vector<std::string> headings;           // the headings above it, outermost first ("## Keys")
  std::vector<std::string> header;             // the header's cells
  std::vector<std::vector<std::string>> rows;  // the cells of each row below the separator
};

inline std::string Trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

// The cells of a table row, without the outer bars; a bar inside a code span
// does not split a cell.
inline std::vector<std::string> Cells(const std::string& row) {
  std::vector<std::string> cells;
  std::string cell;
  bool code = false;
  for (size_t i = 1; i < row.size(); ++i) {
    if (row[i] == '`') code = !code;
    if (row[i] == '|' && !code) {
      cells.push_back(Trim(cell));
      cell.clear();
    } else {
      cell += row[i];
    }
  }
  return cells;
}

// `text` without its backticks; false when the cell is not one code span.
inline bool CodeSpan(const std::string& cell, std::string& out) {
  if (cell.size() < 2 || cell.front() != '`' || cell.back() != '`') return false;
  out = cell.substr(1, cell.size() - 2);
  return out.find('`') == std::string::npos;
}

inline std::vector<Table> TablesOf(const std::string& text) {
  std::vector<Table> tables;
  std::vector<std::pair<size_t, std::string>> headings;  // level, line
  bool fenced = false, inTable = false;
  int number = 0;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("```", 0) == 0) fenced = !fenced;
    if (fenced) {
      inTable = false;
      continue;
    }
    if (line.rfind("#", 0) == 0) {
      const size_t level = line.find_first_not_of('#');
      while (!headings.empty() && headings.back().first >= level) headings.pop_back();
      headings.emplace_back(level, line);
    }
    if (line.empty() || line[0] != '|') {
      inTable = false;
      continue;
    }
    if (!inTable) {
      inTable = true;
      Table& t = tables.emplace_back();
      t.line = number;
      for (const auto& h : headings) t.headings.push_back(h.second);
      t.header = Cells(line);
      continue;
    }
    if (line.rfind("|---", 0) == 0 || line.rfind("| ---", 0) == 0) continue;
    tables.back().rows.push_back(Cells(line));
  }
  return tables;
}

}  // namespace doc_tables
