#include "club/control_file.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>

namespace club {

namespace {

// The piece of the file one read takes.
constexpr size_t kReadPiece = 8192;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// Splits the text at white space into at most `limit` + 1 words.
size_t Words(std::string_view text, std::string_view* words, size_t limit) {
  size_t n = 0;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && IsBlank(text[i])) ++i;
    if (i == text.size()) break;
    const size_t start = i;
    while (i < text.size() && !IsBlank(text[i])) ++i;
    if (n == limit) return limit + 1;
    words[n++] = text.substr(start, i - start);
  }
  return n;
}

// A whole word of decimal digits with an optional sign ('+' too, as a stream reads it).
template <class T>
std::optional<T> Number(std::string_view word) {
  if (!word.empty() && word.front() == '+') {
    word.remove_prefix(1);
    if (!word.empty() && word.front() == '-') return std::nullopt;
  }
  if (word.empty()) return std::nullopt;
  T value{};
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (error != std::errc() || end != word.data() + word.size()) return std::nullopt;
  return value;
}

// The lines of the file as its pieces arrive. Each line that ends moves the
// reader's memory on at once (sequence, resume point and the bytes before it),
// so wherever the scan stops, that memory describes the file up to there.
class LineScan {
 public:
  LineScan(ClubControlReader& reader, size_t maxCommands, std::vector<ClubControlAction>& out)
      : reader_(reader), maxCommands_(maxCommands), out_(out), taken_(0) {
    // The bytes right before the start are the ones the reader kept.
    recentLength_ = reader.resumeCheckLength;
    std::memcpy(recent_, reader.resumeCheck, recentLength_);
  }

  // Takes the bytes that follow; returns how many it used, fewer only once
  // the command limit is reached (the scan stops right after that line).
  size_t Feed(const uint8_t* bytes, size_t n) {
    size_t used = 0;
    while (used < n && !Full()) {
      const auto* feed = static_cast<const uint8_t*>(std::memchr(bytes + used, '\n', n - used));
      const size_t end = feed ? static_cast<size_t>(feed - bytes) : n;
      Take(bytes + used, end - used);
      if (!feed) return n;
      Take(feed, 1);
      used = end + 1;
      EndLine();
    }
    return used;
  }

  bool Full() const { return taken_ >= maxCommands_; }
  bool SawLine() const { return sawLine_; }

 private:
  void Take(const uint8_t* bytes, size_t n) {
    if (n == 0) return;
    if (!overlong_) {
      // The line feed itself is not part of the line.
      const size_t text = n - (bytes[n - 1] == '\n' ? 1 : 0);
      if (lineLength_ + text > kClubControlLineMaxBytes) {
        overlong_ = true;
      } else {
        std::memcpy(line_ + lineLength_, bytes, text);
        lineLength_ += text;
      }
    }
    pending_ += n;
    if (n >= kClubControlResumeCheckBytes) {
      std::memcpy(recent_, bytes + n - kClubControlResumeCheckBytes, kClubControlResumeCheckBytes);
      recentLength_ = kClubControlResumeCheckBytes;
      return;
    }
    const size_t keep = std::min(recentLength_, kClubControlResumeCheckBytes - n);
    std::memmove(recent_, recent_ + recentLength_ - keep, keep);
    std::memcpy(recent_ + keep, bytes, n);
    recentLength_ = keep + n;
  }

  void EndLine() {
    sawLine_ = true;
    if (!overlong_) {
      const std::optional<ClubControlLine> line = ParseClubControlLine(std::string_view(line_, lineLength_));
      if (line && line->sequence != 0 && line->sequence > reader_.lastSequence) {
        reader_.lastSequence = line->sequence;
        out_.push_back(line->command);
        ++taken_;
      }
    }
    reader_.resumeAt += pending_;
    pending_ = 0;
    std::memcpy(reader_.resumeCheck, recent_, recentLength_);
    reader_.resumeCheckLength = static_cast<uint8_t>(recentLength_);
    lineLength_ = 0;
    overlong_ = false;
  }

  ClubControlReader& reader_;
  size_t maxCommands_;
  std::vector<ClubControlAction>& out_;
  size_t taken_;
  bool sawLine_ = false;
  // The line being read (up to the limit) and the bytes since the resume point.
  char line_[kClubControlLineMaxBytes] = {};
  size_t lineLength_ = 0;
  bool overlong_ = false;
  uint64_t pending_ = 0;
  uint8_t recent_[kClubControlResumeCheckBytes] = {};
  size_t recentLength_ = 0;
};

// Reads exactly n bytes (n is small); false when the file gave fewer.
bool ReadExactly(ClubControlSource& file, uint8_t* out, size_t n) {
  size_t got = 0;
  while (got < n) {
    const size_t k = file.Read(out + got, n - got);
    if (k == 0) return false;
    got += k;
  }
  return true;
}

}  // namespace

std::optional<ClubControlAction> ParseClubControlMessage(std::string_view text) {
  std::string_view words[2];
  if (Words(text, words, 2) != 2) return std::nullopt;
  const std::optional<int32_t> action = Number<int32_t>(words[0]);
  const std::optional<int32_t> value = Number<int32_t>(words[1]);
  if (!action || !value) return std::nullopt;
  return ClubControlAction{*action, *value};
}

std::optional<ClubControlLine> ParseClubControlLine(std::string_view line) {
  std::string_view words[3];
  if (Words(line, words, 3) != 3) return std::nullopt;
  if (!words[0].empty() && words[0].front() == '-') return std::nullopt;
  const std::optional<uint64_t> sequence = Number<uint64_t>(words[0]);
  const std::optional<int32_t> action = Number<int32_t>(words[1]);
  const std::optional<int32_t> value = Number<int32_t>(words[2]);
  if (!sequence || !action || !value) return std::nullopt;
  return ClubControlLine{*sequence, {*action, *value}};
}

std::vector<ClubControlAction> ReadClubControlFile(std::string_view text, uint64_t& lastSequence) {
  std::vector<ClubControlAction> commands;
  ClubControlReader reader;
  reader.lastSequence = lastSequence;
  LineScan scan(reader, std::numeric_limits<size_t>::max(), commands);
  scan.Feed(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  lastSequence = reader.lastSequence;
  return commands;
}

ClubControlPoll PollClubControlFile(ClubControlReader& reader, ClubControlSource& file, size_t maxCommands,
                                    std::vector<ClubControlAction>& out) {
  uint64_t size = 0;
  if (!file.Size(size)) return ClubControlPoll::kUnreadable;
  if (size > kClubControlFileMaxBytes) return ClubControlPoll::kTooLarge;

  // The poll works on a copy, kept only when the poll counts.
  ClubControlReader sized = reader;
  const int64_t whole = static_cast<int64_t>(size);  // at most the limit
  if (whole < reader.lastSize) {
    // Shorter than at the last poll: the panel started over, and nothing read
    // before tells where its new lines begin.
    sized.lastSequence = 0;
    sized.resumeAt = 0;
    sized.resumeCheckLength = 0;
  }
  sized.lastSize = whole;

  // Grown only: the bytes before the resume point are still the ones read.
  const uint64_t at = sized.resumeAt;
  const size_t checkLength = sized.resumeCheckLength;
  bool resume = false;
  if (at > 0 && at <= size && checkLength > 0 && checkLength <= at) {
    uint8_t seen[kClubControlResumeCheckBytes];
    if (!file.Seek(at - checkLength)) return ClubControlPoll::kUnreadable;
    resume = ReadExactly(file, seen, checkLength) && std::memcmp(seen, sized.resumeCheck, checkLength) == 0;
    if (file.Failed()) return ClubControlPoll::kUnreadable;
  }

  ClubControlReader work = sized;
  if (!resume) {
    if (!file.Seek(0)) return ClubControlPoll::kUnreadable;
    work.resumeAt = 0;
    work.resumeCheckLength = 0;
  }
  std::vector<ClubControlAction> commands;
  LineScan scan(work, maxCommands, commands);
  uint64_t position = work.resumeAt;
  uint8_t piece[kReadPiece];
  while (!scan.Full() && position < size) {
    const size_t got = file.Read(piece, static_cast<size_t>(std::min<uint64_t>(kReadPiece, size - position)));
    if (file.Failed()) return ClubControlPoll::kUnreadable;
    // Shorter than its size said a moment ago: being rewritten; the rest
    // waits for a later poll.
    if (got == 0) break;
    position += scan.Feed(piece, got);
  }

  // A file read from its start without a complete line keeps the memory of
  // what was read before (none once the file was shorter).
  if (!resume && !scan.SawLine()) {
    reader = sized;
    return ClubControlPoll::kRead;
  }
  reader = work;
  out.insert(out.end(), commands.begin(), commands.end());
  return ClubControlPoll::kRead;
}

}  // namespace club
