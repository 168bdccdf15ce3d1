#pragma once
// The beat map file of a track: the header line "QuorlatineBeats 1", then one
// beat time in milliseconds per line, blank lines skipped. The whole file is
// checked before any of it is used.
#include <cstddef>
#include <cstring>
#include <string_view>
#include <vector>

namespace beat {

inline constexpr char kBeatMapHeader[] = "QuorlatineBeats 1";
inline constexpr size_t kBeatMapMaxLineLength = 128;  // a longer non-blank line is refused
inline constexpr double kBeatMapMaxTimeMs = 43200000.0;  // twelve hours
inline constexpr double kBeatMapMinSpacingMs = 80.0;
inline constexpr size_t kBeatMapMaxBeats = 200000;

// The bytes of a beat map as they are read: a file, or text in memory.
class BeatMapStream {
 public:
  virtual ~BeatMapStream() = default;
  // Up to n bytes; 0 at the end of the stream.
  virtual size_t Read(char* buffer, size_t n) = 0;
  // True when the end came from a failed read rather than the end of the data.
  virtual bool Failed() const = 0;
};

class TextBeatMapStream : public BeatMapStream {
 public:
  explicit TextBeatMapStream(std::string_view text) : text_(text) {}
  size_t Read(char* buffer, size_t n) override {
    const size_t k = n < text_.size() ? n : text_.size();
    if (k) std::memcpy(buffer, text_.data(), k);
    text_.remove_prefix(k);
    return k;
  }
  bool Failed() const override { return false; }

 private:
  std::string_view text_;
};

enum class BeatMapError {
  None,
  NoHeader,         // the file has no first line
  BadHeader,        // the first line is not the header
  LineTooLong,      // a non-blank line of more than 128 characters
  NotANumber,       // a line that does not begin with a decimal number
  TextAfterNumber,  // something other than white space after the number
  OutOfRange,       // not within 0..43,200,000
  TooManyBeats,     // a beat after 200,000
  TooClose,         // less than 80 ms after the beat before
  ReadError,        // the stream broke before its end
  TooFewBeats,      // fewer than two beats at the end of the file
};

struct BeatMapResult {
  BeatMapError error = BeatMapError::None;
  size_t line = 0;  // 1-based line of the fault; 0 when none or at the end
  bool ok() const { return error == BeatMapError::None; }
};

// Reads a whole beat map from the stream's position. `beats` is replaced only
// when the file is good; otherwise it is left as it was.
BeatMapResult ParseBeatMap(BeatMapStream& in, std::vector<double>& beats);

}  // namespace beat
