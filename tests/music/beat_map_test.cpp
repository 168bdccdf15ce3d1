/*
 * Checks how ParseBeatMap turns a text stream into beat times and how it reports the first fault
 * as an error kind plus a line number. One table covers the header, number syntax, spacing, range
 * and line length; a stream that hands out text in small pieces then shows that lines may cross
 * read boundaries and that a failing read is not taken for end of file. Further tests check the
 * beat count limit, and that ReadBeatMap and LoadBeatMapFile replace the global BeatMap on success
 * and empty it on any failure.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "beat/beat_map.h"
#include "beat/music_player.h"
#include "beat/state.h"
#include "platform/files.h"
#include "tests/support/plugin_state.h"

using namespace beat;

namespace {

using E = BeatMapError;

struct Case {
  const char* what;
  std::string text;
  E error;
  size_t line;  // of the fault
  std::vector<double> beats;  // when good
};

// The header must match this exactly, apart from an optional single CR before the LF; the table's
// blank, BOM, case, NUL and version variants are all BadHeader.
std::string Header() { return "QuorlatineBeats 1\n"; }

TEST(BeatMapParse, GoodAndBadFiles) {
  const std::string h = Header();
  // "1080" plus 124 spaces is 128 characters, the longest beat line accepted; one more space, or a
  // CR, makes it LineTooLong, while lines holding only blanks pass at any length.
  const std::string pad128 = "1080" + std::string(124, ' ');
  const Case cases[] = {
      // The header line.
      {"header with CR LF", "QuorlatineBeats 1\r\n1000\r\n1080\r\n", E::None, 0, {1000, 1080}},
      {"header without a line end after it", "QuorlatineBeats 1", E::TooFewBeats, 0, {}},
      {"version 2", "QuorlatineBeats 2\n1000\n2000\n", E::BadHeader, 1, {}},
      {"trailing blank on the header", "QuorlatineBeats 1 \n1000\n2000\n", E::BadHeader, 1, {}},
      {"two CRs on the header", "QuorlatineBeats 1\r\r\n1000\n2000\n", E::BadHeader, 1, {}},
      {"leading blank on the header", " QuorlatineBeats 1\n1000\n2000\n", E::BadHeader, 1, {}},
      {"lower case header", "quorlatinebeats 1\n1000\n2000\n", E::BadHeader, 1, {}},
      {"byte order mark", "\xEF\xBB\xBFQuorlatineBeats 1\n1000\n2000\n", E::BadHeader, 1, {}},
      {"empty file", "", E::NoHeader, 1, {}},
      {"header followed by a NUL", std::string("QuorlatineBeats 1\0\n1000\n2000\n", 29), E::BadHeader, 1, {}},
      // Beat lines and blank lines.
      {"blanks around a beat and a blank line", h + "1000\n  \t1080 \t\r\n\n \t \r\n", E::None, 0, {1000, 1080}},
      {"no line end after the last beat", h + "1000\n1080", E::None, 0, {1000, 1080}},
      {"decimals and exponents", h + "0\n80.5\n1.7e2\n+2.5E2\n.4e3\n", E::None, 0, {0, 80.5, 170, 250, 400}},
      {"minus zero is zero", h + "-0\n100\n", E::None, 0, {-0.0, 100}},
      {"exactly 80 apart", h + "1000\n1080\n1160\n", E::None, 0, {1000, 1080, 1160}},
      {"79 apart", h + "1000\n1079\n", E::TooClose, 3, {}},
      {"79.999 apart", h + "1000\n1079.999\n", E::TooClose, 3, {}},
      {"falling", h + "2000\n1000\n", E::TooClose, 3, {}},
      {"the same twice", h + "1000\n1000\n", E::TooClose, 3, {}},
      {"letters after the number", h + "1000abc\n2000\n", E::TextAfterNumber, 2, {}},
      {"a second number", h + "1000 2000\n3000\n", E::TextAfterNumber, 2, {}},
      {"a NUL after the number", h + std::string("1000\0\n2000\n", 11), E::TextAfterNumber, 2, {}},
      {"a comma as decimal point", h + "1000,5\n2000\n", E::TextAfterNumber, 2, {}},
      {"hexadecimal", h + "0x3E8\n2000\n", E::TextAfterNumber, 2, {}},
      {"letters only", h + "beat\n", E::NotANumber, 2, {}},
      {"a vertical tab is no blank line", h + "1000\n\v\n2000\n", E::NotANumber, 3, {}},
      {"inf", h + "1000\ninf\n", E::NotANumber, 3, {}},
      {"nan", h + "nan\n1000\n", E::NotANumber, 2, {}},
      {"negative", h + "-1\n1000\n", E::OutOfRange, 2, {}},
      {"twelve hours is the last time", h + "43199000\n43200000\n", E::None, 0, {43199000, 43200000}},
      {"beyond twelve hours", h + "1000\n43200000.5\n", E::OutOfRange, 3, {}},
      {"too large for a double", h + "1000\n1e400\n", E::OutOfRange, 3, {}},
      {"single beat", h + "1000\n", E::TooFewBeats, 0, {}},
      {"no beats", h + "\n\n", E::TooFewBeats, 0, {}},
      {"a bad line after good ones", h + "1000\n2000\n3000\nx\n", E::NotANumber, 5, {}},
      // Line length: 128 characters is the most a beat line may hold.
      {"128 characters", h + "1000\n" + pad128 + "\n", E::None, 0, {1000, 1080}},
      {"129 characters", h + "1000\n" + pad128 + " \n", E::LineTooLong, 3, {}},
      {"128 characters and a CR", h + "1000\n" + pad128 + "\r\n", E::LineTooLong, 3, {}},
      {"a long blank line", h + "1000\n" + std::string(5000, ' ') + "\n1080\n", E::None, 0, {1000, 1080}},
      {"a long blank last line without line end", h + "1000\n1080\n" + std::string(700, '\t'), E::None, 0,
       {1000, 1080}},
      {"a long line of digits", h + "1000\n" + std::string(600, '9') + "\n", E::LineTooLong, 3, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    beat::TextBeatMapStream in(c.text);
    // Seeded with 7.0 so that a success must replace the vector rather than append to it, and a
    // failure must leave it exactly as it was.
    std::vector<double> beats = {7.0};
    const BeatMapResult r = ParseBeatMap(in, beats);
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.line, c.line);
    if (c.error == E::None) {
      EXPECT_EQ(beats, c.beats);
    } else {
      EXPECT_EQ(beats, std::vector<double>{7.0});  // a bad file changes nothing
    }
  }
}

// Hands out its text a few bytes at a time, then fails if asked to.
class PieceStream : public BeatMapStream {
 public:
  // With failAtEnd set, the stream marks itself failed instead of reporting a clean end once its
  // text runs out.
  PieceStream(std::string text, size_t piece, bool failAtEnd)
      : text_(std::move(text)), piece_(piece), failAtEnd_(failAtEnd) {}
  size_t Read(char* buffer, size_t n) override {
    // Each read yields at most piece_ bytes and never more than remain, so a piece of 1 forces the
    // parser to join every line byte by byte.
    size_t k = std::min({n, piece_, text_.size() - at_});
    text_.copy(buffer, k, at_);
    at_ += k;
    // Failure is set only by the zero-length read after all text has been delivered, so the parser
    // has already seen the whole file.
    if (k == 0 && failAtEnd_) failed_ = true;
    return k;
  }
  bool Failed() const override { return failed_; }

 private:
  std::string text_;
  size_t piece_;
  bool failAtEnd_;
  size_t at_ = 0;
  bool failed_ = false;
};

// Piece sizes from 1 to 100000 cover pieces shorter than any line and pieces larger than the whole
// text, including the 9000-blank line.
TEST(BeatMapParse, LinesAcrossReadPieces) {
  // Lines cross the reader's pieces anywhere: the blank ones stay fine
  // whatever their length, the number on the next line is still found.
  for (size_t piece : {1u, 2u, 7u, 4096u, 100000u}) {
    SCOPED_TRACE(piece);
    PieceStream in(Header() + "1000\r\n\n 1080\r\n" + std::string(9000, ' ') + "\r\n2000", piece, false);
    std::vector<double> beats;
    ASSERT_TRUE(beat::ParseBeatMap(in, beats).ok());
    EXPECT_EQ(beats, (std::vector<double>{1000, 1080, 2000}));
  }
  // Blank-line lengths just either side of 4096 and 8192; with no line end and nothing after the
  // blanks, only one beat remains, hence TooFewBeats.
  for (size_t n : {4094u, 4095u, 4096u, 4097u, 8191u, 8192u}) {
    SCOPED_TRACE(n);
    for (const char* end : {"\n", "\r\n", ""}) {
      const std::string text = Header() + "1000\n" + std::string(n, ' ') + end + (*end ? "1080\n" : "");
      beat::TextBeatMapStream in(text);
      std::vector<double> beats;
      const BeatMapResult r = ParseBeatMap(in, beats);
      if (*end) {
        EXPECT_TRUE(r.ok());
        EXPECT_EQ(beats, (std::vector<double>{1000, 1080}));
      } else {
        EXPECT_EQ(r.error, E::TooFewBeats);
      }
    }
  }
}

TEST(BeatMapParse, AtMostTwoHundredThousandBeats) {
  std::string text = Header();
  for (size_t i = 0; i < beat::kBeatMapMaxBeats; ++i) text += std::to_string(i * 100) + "\n";
  {
    beat::TextBeatMapStream in(text);
    std::vector<double> beats;
    ASSERT_TRUE(beat::ParseBeatMap(in, beats).ok());
    EXPECT_EQ(beats.size(), beat::kBeatMapMaxBeats);
    EXPECT_EQ(beats.back(), 19999900.0);
  }
  text += "20000000\n";
  beat::TextBeatMapStream in(text);
  std::vector<double> beats;
  const BeatMapResult r = ParseBeatMap(in, beats);
  EXPECT_EQ(r.error, E::TooManyBeats);
  EXPECT_EQ(r.line, beat::kBeatMapMaxBeats + 2);
  EXPECT_TRUE(beats.empty());
}

// Even when the text is complete and valid, a read that fails at the end gives ReadError, and the
// output vector keeps its 7.0.
TEST(BeatMapParse, AReadErrorIsNoEndOfFile) {
  for (const std::string& text : {Header() + "1000\n2000\n", Header() + "1000\n2000", Header()}) {
    SCOPED_TRACE(text);
    PieceStream in(text, 3, true);
    std::vector<double> beats = {7.0};
    const BeatMapResult r = ParseBeatMap(in, beats);
    EXPECT_EQ(r.error, E::ReadError);
    EXPECT_EQ(beats, std::vector<double>{7.0});
  }
  // When the stream fails before a full header line is read, whether empty or a header with no
  // line end, the result is NoHeader and not ReadError.
  for (const std::string& text : {std::string(), std::string("QuorlatineBeats 1")}) {
    PieceStream in(text, 3, true);
    std::vector<double> beats;
    EXPECT_EQ(beat::ParseBeatMap(in, beats).error, E::NoHeader) << text;
  }
}

// ReadBeatMap returns true and replaces the global map on a good stream; on a bad one it returns
// false and leaves the map empty, not at its old value.
TEST(BeatMapGlobal, ReadBeatMapReplacesOrEmpties) {
  beat::Beat().BeatMap = {1, 2, 3};
  const std::string goodText = Header() + "500\n1500\n", badText = Header() + "500\n";
  beat::TextBeatMapStream good(goodText);
  EXPECT_TRUE(beat::ReadBeatMap(good));
  EXPECT_EQ(beat::Beat().BeatMap, (std::vector<double>{500, 1500}));
  beat::TextBeatMapStream bad(badText);
  EXPECT_FALSE(beat::ReadBeatMap(bad));
  EXPECT_TRUE(beat::Beat().BeatMap.empty());

  const std::string folder = testing_support::FreshFolder();
  const std::string text = Header() + "0\r\n100\r\n";
  platform::WriteWholeFile(folder + "beats.txt", text.data(), text.size());
  // Reseeded with a marker value so that the emptying by each failed load can be seen.
  beat::Beat().BeatMap = {9};
  EXPECT_TRUE(beat::LoadBeatMapFile(platform::WideFromUtf8(folder + "beats.txt")));
  EXPECT_EQ(beat::Beat().BeatMap, (std::vector<double>{0, 100}));
  // A missing file and a folder are no beat map.
  EXPECT_FALSE(beat::LoadBeatMapFile(platform::WideFromUtf8(folder + "missing.txt")));
  EXPECT_TRUE(beat::Beat().BeatMap.empty());
  beat::Beat().BeatMap = {9};
  EXPECT_FALSE(beat::LoadBeatMapFile(platform::WideFromUtf8(folder)));
  EXPECT_TRUE(beat::Beat().BeatMap.empty());
}

}  // namespace
