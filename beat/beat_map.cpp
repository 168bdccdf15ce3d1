#include "beat/beat_map.h"

#include <cmath>
#include <cstring>
#include <string_view>

#include "core/ini_number.h"

namespace beat {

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

class LineReader {
 public:
  explicit LineReader(BeatMapStream& in) : in_(in) {}

  // False when no line could be read: the end of the stream, or a failed read
  // (a line cut short by one is no line).
  bool Next(Line& line) {
    line.kept = 0;
    line.length = 0;
    line.blank = true;
    bool any = false;
    for (;;) {
      if (pos_ == end_ && !Fill()) return any && !in_.Failed();
      any = true;
      const char* start = buf_ + pos_;
      const void* lf = std::memchr(start, '\n', end_ - pos_);
      const size_t n = lf ? static_cast<size_t>(static_cast<const char*>(lf) - start) : end_ - pos_;
      line.Add(start, n);
      pos_ += n;
      if (lf) {
        ++pos_;
        return true;
      }
    }
  }

 private:
  bool Fill() {
    if (done_) return false;
    pos_ = 0;
    end_ = in_.Read(buf_, sizeof buf_);
    if (end_ > sizeof buf_) end_ = 0;  // a stream that claims more than it was given ends here
    if (end_ == 0) done_ = true;
    return end_ != 0;
  }

  BeatMapStream& in_;
  char buf_[4096];
  size_t pos_ = 0;
  size_t end_ = 0;
  bool done_ = false;
};

bool IsHeader(const Line& line) {
  std::string_view text = line.Text();
  if (line.length != text.size()) return false;
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  return text == kBeatMapHeader;
}

BeatMapError CheckBeat(const Line& line, const std::vector<double>& beats, double& value) {
  if (line.length > kBeatMapMaxLineLength) return BeatMapError::LineTooLong;
  const std::string_view text = line.Text();
  size_t consumed = 0;
  if (!core::ParseLeadingDecimal(text, value, consumed) || consumed == 0) return BeatMapError::NotANumber;
  for (size_t i = consumed; i < text.size(); ++i)
    if (!IsCSpace(text[i])) return BeatMapError::TextAfterNumber;
  if (!std::isfinite(value) || value < 0.0 || value > kBeatMapMaxTimeMs) return BeatMapError::OutOfRange;
  if (beats.size() >= kBeatMapMaxBeats) return BeatMapError::TooManyBeats;
  if (!beats.empty() && value < beats.back() + kBeatMapMinSpacingMs) return BeatMapError::TooClose;
  return BeatMapError::None;
}

}  // namespace

BeatMapResult ParseBeatMap(BeatMapStream& in, std::vector<double>& beats) {
  LineReader reader(in);
  Line line;
  if (!reader.Next(line)) return {BeatMapError::NoHeader, 1};
  if (!IsHeader(line)) return {BeatMapError::BadHeader, 1};
  std::vector<double> read;
  for (size_t number = 2;; ++number) {
    if (!reader.Next(line)) {
      if (in.Failed()) return {BeatMapError::ReadError, 0};
      if (read.size() < 2) return {BeatMapError::TooFewBeats, 0};
      beats.swap(read);
      return {};
    }
    if (line.blank) continue;
    double value = 0.0;
    const BeatMapError e = CheckBeat(line, read, value);
    if (e != BeatMapError::None) return {e, number};
    read.push_back(value);
  }
}

}  // namespace beat
