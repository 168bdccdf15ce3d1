#include "platform/ini_text.h"

#include <cstddef>

namespace platform {
namespace {

bool IsProfileSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f' || c == '\x1a';
}

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string_view CutAtNul(std::string_view s) {
  size_t z = s.find('\0');
  return z == std::string_view::npos ? s : s.substr(0, z);
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsProfileSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsProfileSpace(s.back())) s.remove_suffix(1);
  return s;
}

bool SameName(std::string_view fileName, std::string_view query) {
  fileName = CutAtNul(fileName);
  if (fileName.size() != query.size()) return false;
  for (size_t i = 0; i < query.size(); ++i)
    if (LowerAscii(fileName[i]) != LowerAscii(query[i])) return false;
  return true;
}

enum class LineKind { Blank, Section, Key };

// One line of the file: offsets into the text.
struct Line {
  size_t begin = 0;       // first byte of the line
  size_t contentEnd = 0;  // end of the line without its LF (and the CR before it)
  size_t end = 0;         // first byte after the LF, or the end of the text
  LineKind kind = LineKind::Blank;
  std::string_view name;   // section or key name
  std::string_view value;  // key value (after '=')
  bool hasValue = false;
};

class LineReader {
 public:
  explicit LineReader(std::string_view text) : text_(text) {
    if (text_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
  }

  bool Next(Line& line) {
    if (pos_ >= text_.size()) return false;
    line = Line{};
    line.begin = pos_;
    size_t lf = text_.find('\n', pos_);
    if (lf == std::string_view::npos) {
      line.contentEnd = line.end = text_.size();
    } else {
      line.end = lf + 1;
      line.contentEnd = (lf > pos_ && text_[lf - 1] == '\r') ? lf - 1 : lf;
    }
    pos_ = line.end;
    std::string_view s = Trim(text_.substr(line.begin, line.contentEnd - line.begin));
    if (s.empty()) return true;
    if (s.front() == '[') {
      size_t close = s.rfind(']');
      if (close != std::string_view::npos && close > 0) {
        line.kind = LineKind::Section;
        line.name = Trim(s.substr(1, close - 1));
        return true;
      }
    }
    line.kind = LineKind::Key;
    size_t eq = s.find('=');
    if (eq == std::string_view::npos) {
      line.name = s;
      return true;
    }
    line.name = Trim(s.substr(0, eq));
    line.value = Trim(s.substr(eq + 1));
    line.hasValue = true;
    return true;
  }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

std::string_view TrimQuery(std::string_view s) { return Trim(s); }

// Where a key lives: the key's line, or the last non-blank line of its
// section when the key is missing.
struct Location {
  bool sectionFound = false;
  bool keyFound = false;
  Line keyLine;
  Line lastLineOfSection;
};

Location Locate(std::string_view text, std::string_view section, std::string_view key) {
  section = TrimQuery(section);
  key = TrimQuery(key);
  Location loc;
  LineReader reader(text);
  Line line;
  // Keys before the first header belong to the nameless section.
  bool inSection = section.empty();
  loc.sectionFound = inSection;
  while (reader.Next(line)) {
    if (line.kind == LineKind::Blank) continue;
    if (line.kind == LineKind::Section) {
      if (inSection) break;  // only the first section of the name counts
      if (SameName(line.name, section)) {
        inSection = true;
        loc.sectionFound = true;
        loc.lastLineOfSection = line;
      }
      continue;
    }
    if (!inSection) continue;
    loc.lastLineOfSection = line;
    if (SameName(line.name, key)) {
      loc.keyFound = true;
      loc.keyLine = line;
      break;
    }
  }
  return loc;
}

}  // namespace

std::optional<std::string> IniFindValue(std::string_view text, std::string_view section, std::string_view key) {
  Location loc = Locate(text, section, key);
  if (!loc.keyFound || !loc.keyLine.hasValue) return std::nullopt;
  return std::string(CutAtNul(loc.keyLine.value));
}

std::string IniStripQuotes(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
    return std::string(value.substr(1, value.size() - 2));
  return std::string(value);
}

uint32_t IniParseUnsigned(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && static_cast<unsigned char>(s[i]) <= ' ') ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    negative = s[i] == '-';
    ++i;
  }
  uint32_t base = 10;
  if (i + 1 < s.size() && s[i] == '0') {
    if (s[i + 1] == 'x') base = 16;
    if (s[i + 1] == 'o') base = 8;
    if (s[i + 1] == 'b') base = 2;
    if (base != 10) i += 2;
  }
  uint32_t total = 0;
  for (; i < s.size(); ++i) {
    char c = s[i];
    uint32_t digit;
    if (c >= '0' && c <= '9')
      digit = static_cast<uint32_t>(c - '0');
    else if (c >= 'a' && c <= 'z')
      digit = static_cast<uint32_t>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'Z')
      digit = static_cast<uint32_t>(c - 'A' + 10);
    else
      break;
    if (digit >= base) break;
    total = total * base + digit;
  }
  return negative ? 0u - total : total;
}

uint32_t IniIntOf(std::string_view text, std::string_view section, std::string_view key, int32_t defaultValue) {
  const std::optional<std::string> raw = IniFindValue(text, section, key);
  if (!raw) return static_cast<uint32_t>(defaultValue);
  const std::string value = IniStripQuotes(*raw);
  // The integer read takes the value through a string read of 30 characters.
  if (value.empty()) return static_cast<uint32_t>(defaultValue);
  return IniParseUnsigned(std::string_view(value).substr(0, 29));
}

std::string IniSetValue(std::string_view text, std::string_view section, std::string_view key,
                        std::string_view value) {
  Location loc = Locate(text, section, key);
  std::string out;
  out.reserve(text.size() + section.size() + key.size() + value.size() + 8);
  if (loc.keyFound) {
    const Line& l = loc.keyLine;
    out.append(text.substr(0, l.begin));
    out.append(l.name);  // the file's own spelling of the name
    out.push_back('=');
    out.append(value);
    out.append(text.substr(l.contentEnd));
    return out;
  }
  if (loc.sectionFound) {
    // After the section's last non-blank line; the nameless section without
    // any line starts right after the byte order mark.
    const Line& l = loc.lastLineOfSection;
    size_t at = l.end;
    bool needsLineEnd = l.end > 0 && l.end == l.contentEnd;  // the line ended the file without a line end
    if (l.end == 0 && text.substr(0, 3) == "\xEF\xBB\xBF") at = 3;
    out.append(text.substr(0, at));
    if (needsLineEnd) out.append("\r\n");
    out.append(TrimQuery(key));
    out.push_back('=');
    out.append(value);
    out.append("\r\n");
    out.append(text.substr(at));
    return out;
  }
  out.append(text);
  if (!out.empty() && out.back() != '\n') out.append("\r\n");
  out.push_back('[');
  out.append(TrimQuery(section));
  out.append("]\r\n");
  out.append(TrimQuery(key));
  out.push_back('=');
  out.append(value);
  out.append("\r\n");
  return out;
}

}  // namespace platform
