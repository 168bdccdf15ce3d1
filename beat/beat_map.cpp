#include "beat/beat_map.h"

#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include "core/ini_number.h"

namespace {

bool IsCSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool IsBlankChar(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// One line without its LF. Only the first characters are kept: a longer line
// is refused unless it is blank, and a blank line needs no text, so a huge line
// costs no memory.
struct Line {
  static constexpr size_t kKeep = kBeatMapMaxLineLength + 1;
  char head[kKeep];
  size_t kept = 0;
  size_t length = 0;
  bool blank = true;

  void Add(const char* p, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      if (kept < kKeep) head[kept++] = p[i];
      if (!IsBlankChar(p[i])) blank = false;
    }
    length += n;
  }
  std::string_view Text() const { return std::string_view(head, kept); }
};

// False when no line could be read (the end of the stream, or a broken stream).
bool ReadLine(std::istream& in, Line& line) {
  line = Line();
  char buf[256];
  for (bool first = true;; first = false) {
    in.getline(buf, sizeof buf);
    const std::streamsize got = in.gcount();
    const bool full = in.fail() && !in.bad() && !in.eof() && got == static_cast<std::streamsize>(sizeof buf - 1);
    if (full) {
      // The buffer filled before the line ended: keep reading the same line.
      line.Add(buf, static_cast<size_t>(got));
      in.clear(in.rdstate() & ~std::ios::failbit);
      continue;
    }
    if (got == 0 && in.fail()) {
      // Nothing more: the line ended with the stream, unless it had not begun.
      return !first && !in.bad();
    }
    // Either the LF ended the line (counted by gcount, not stored) or the stream did.
    const bool sawNewline = !in.eof() && !in.fail();
    line.Add(buf, static_cast<size_t>(got) - (sawNewline ? 1 : 0));
    return !in.bad();
  }
}

bool IsHeader(const Line& line) {
  std::string_view text = line.Text();
  size_t length = line.length;
  if (length == text.size() && length > 0 && text.back() == '\r') {
    text.remove_suffix(1);
    --length;
  }
  return length == text.size() && text == kBeatMapHeader;
}

BeatMapError CheckBeat(const Line& line, const std::vector<double>& beats, double& value) {
  if (line.length > kBeatMapMaxLineLength) return BeatMapError::LineTooLong;
  const std::string_view text = line.Text();
  size_t consumed = 0;
  if (!ParseLeadingDecimal(text, value, consumed) || consumed == 0) return BeatMapError::NotANumber;
  for (size_t i = consumed; i < text.size(); ++i)
    if (!IsCSpace(text[i])) return BeatMapError::TextAfterNumber;
  if (!std::isfinite(value) || value < 0.0 || value > kBeatMapMaxTimeMs) return BeatMapError::OutOfRange;
  if (beats.size() >= kBeatMapMaxBeats) return BeatMapError::TooManyBeats;
  if (!beats.empty() && value < beats.back() + kBeatMapMinSpacingMs) return BeatMapError::TooClose;
  return BeatMapError::None;
}

}  // namespace

BeatMapResult ParseBeatMap(std::istream& in, std::vector<double>& beats) {
  Line line;
  size_t number = 1;
  if (!ReadLine(in, line)) return {BeatMapError::NoHeader, 1};
  if (!IsHeader(line)) return {BeatMapError::BadHeader, 1};
  std::vector<double> read;
  for (;;) {
    if (!ReadLine(in, line)) {
      if (in.bad()) return {BeatMapError::ReadError, 0};
      if (read.size() < 2) return {BeatMapError::TooFewBeats, 0};
      beats.swap(read);
      return {};
    }
    ++number;
    if (line.blank) continue;
    double value = 0.0;
    const BeatMapError e = CheckBeat(line, read, value);
    if (e != BeatMapError::None) return {e, number};
    read.push_back(value);
  }
}
