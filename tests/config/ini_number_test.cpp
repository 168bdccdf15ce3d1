#include "core/ini_number.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <unistd.h>
#include <string>

using namespace core;

namespace {

uint64_t Bits(double d) {
  uint64_t b;
  std::memcpy(&b, &d, sizeof(b));
  return b;
}

struct NumberCase {
  const char* text;
  double def, lo, hi;
  double expected;
};

TEST(ParseIniNumber, TableOfTexts) {
  const NumberCase cases[] = {
      // tempo: unreadable, clamped high and low, blanks around
      {"abc", 135, 20, 300, 135},
      {"500", 135, 20, 300, 300},
      {"19.9", 135, 20, 300, 20},
      {"  90  ", 135, 20, 300, 90},
      {"\t90\r\n", 135, 20, 300, 90},
      // easing before truncation, and a negative one clamped
      {"2.9", 1, 0, 3, 2.9},
      {"-1", 1, 0, 3, 0},
      // switches read as numbers 0..1
      {"0.49", 1, 0, 1, 0.49},
      {"yes", 1, 0, 1, 1},
      // nothing, or a number with something after it
      {"", 7, 0, 10, 7},
      {"1.5x", 7, 0, 10, 7},
      {"1.5 ", 7, 0, 10, 1.5},
      {"1.5 x", 7, 0, 10, 7},
      {"1,5", 7, 0, 10, 7},
      // the C library's decimal syntax
      {"+7", 0, -10, 10, 7},
      {"-0.25", 0, -10, 10, -0.25},
      {".5", 0, -10, 10, 0.5},
      {"5.", 0, -10, 10, 5},
      {".", 7, -10, 10, 7},
      {"-", 7, -10, 10, 7},
      {"+-1", 7, -10, 10, 7},
      {"1e1", 0, -100, 100, 10},
      {"1E-1", 0, -100, 100, 0.1},
      {"1e", 7, -100, 100, 7},
      {"1e+", 7, -100, 100, 7},
      {"0.000000000000000000000000000000000000000000001e46", 0, -100, 100, 10},
      // hexadecimal, infinities and NaN give the default on every C library
      {"0x10", 7, -100, 100, 7},
      {"inf", 7, -100, 100, 7},
      {"-Infinity", 7, -100, 100, 7},
      {"nan", 7, -100, 100, 7},
      // overflow gives the default; underflow is a zero
      {"1e400", 7, -100, 100, 7},
      {"-1e400", 7, -100, 100, 7},
      {"1e-400", 7, -100, 100, 0},
      {"1e99999999999999999999", 7, -100, 100, 7},
      {"3600001", 0, -3600000, 3600000, 3600000},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(core::ParseIniNumber(c.text, c.def, c.lo, c.hi), c.expected) << '"' << c.text << '"';
  }
  EXPECT_EQ(core::ParseIniNumber(nullptr, 4.5, 0, 10), 4.5);
}

TEST(ParseLeadingDecimal, ConsumedLengthAndSign) {
  struct Case {
    const char* text;
    bool ok;
    size_t consumed;
  } cases[] = {
      {"  12.5e3xyz", true, 8}, {"1e+x", true, 1}, {"0x1p3", true, 1}, {"-.5", true, 3},
      {"abc", false, 0},        {"", false, 0},    {" .e1", false, 0}, {"00012", true, 5},
  };
  for (const auto& c : cases) {
    double v = 0;
    size_t used = 99;
    EXPECT_EQ(core::ParseLeadingDecimal(c.text, v, used), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(used, c.consumed) << c.text;
    }
  }
  double v = 1;
  size_t used = 0;
  ASSERT_TRUE(core::ParseLeadingDecimal("-0", v, used));
  EXPECT_EQ(Bits(v), Bits(-0.0));
  ASSERT_TRUE(core::ParseLeadingDecimal("-1e-999", v, used));
  EXPECT_EQ(Bits(v), Bits(-0.0));
}

// The conversion must round exactly as a correct C library does, so that the
// DLL and the host agree bit for bit. glibc's strtod rounds correctly and
// serves as the reference (in the "C" locale).
void ExpectSameAsStrtod(const std::string& s) {
  double ours = 0;
  size_t used = 0;
  char* end = nullptr;
  double ref = std::strtod(s.c_str(), &end);
  ASSERT_TRUE(core::ParseLeadingDecimal(s, ours, used)) << s;
  EXPECT_EQ(used, static_cast<size_t>(end - s.c_str())) << s;
  EXPECT_EQ(Bits(ours), Bits(ref)) << s;
}

TEST(ParseLeadingDecimal, HardRoundingCases) {
  const char* cases[] = {
      "0.1", "0.275", "0.2", "135",
      // halfway between two doubles and just either side of it
      "9007199254740993", "9007199254740993.0000000001", "9007199254740995",
      "1.00000000000000011102230246251565404236316680908203125",
      "1.00000000000000011102230246251565404236316680908203124",
      "1.00000000000000011102230246251565404236316680908203126",
      // the largest double, and the point where rounding overflows
      "1.7976931348623157e308", "1.7976931348623158e308", "179769313486231580793728971405301e276",
      // smallest normal and subnormal numbers and their halfway points
      "2.2250738585072011e-308", "2.2250738585072014e-308", "2.225073858507201136057409796709131975934819546351645648e-308",
      "4.9406564584124654e-324", "2.4703282292062328e-324", "2.4703282292062327e-324", "7.4109846876186982e-324",
      // long mantissas
      "3.14159265358979323846264338327950288419716939937510582097494459230781640628620899862803482534211706798",
      "123456789012345678901234567890123456789012345678901234567890e-80",
  };
  for (const char* c : cases) ExpectSameAsStrtod(c);

  // A digit far beyond the 800 kept ones still decides a halfway case.
  std::string halfway = "9007199254740993.";
  halfway += std::string(900, '0');
  ExpectSameAsStrtod(halfway);
  ExpectSameAsStrtod(halfway + "1");
  std::string tiny = "0." + std::string(400, '0') + "1";
  ExpectSameAsStrtod(tiny);
}

TEST(ParseLeadingDecimal, RandomTextsMatchCorrectRounding) {
  std::mt19937_64 rng(20261026);
  for (int i = 0; i < 20000; ++i) {
    std::string s;
    if (rng() % 2) s.push_back('-');
    int digits = 1 + static_cast<int>(rng() % 24);
    if (rng() % 50 == 0) digits = 1 + static_cast<int>(rng() % 900);
    for (int d = 0; d < digits; ++d) s.push_back(static_cast<char>('0' + rng() % 10));
    if (rng() % 2) s.insert(1 + rng() % s.size(), ".");
    if (rng() % 2) s += "e" + std::to_string(static_cast<int>(rng() % 700) - 350);
    ExpectSameAsStrtod(s);
  }
  for (int i = 0; i < 20000; ++i) {
    uint64_t bits = rng();
    double d;
    std::memcpy(&d, &bits, sizeof(d));
    if (d != d || d - d != 0) continue;
    char text[64];
    std::snprintf(text, sizeof(text), (i % 2) ? "%.17g" : "%.22e", d);
    ExpectSameAsStrtod(text);
  }
}

// With a comma as decimal point in force, the C library reads "1.5" as 1; the
// INI reader must not.
TEST(ParseIniNumber, IgnoresTheLocale) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("ql_locale_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::string cmd = "localedef -i de_DE -f UTF-8 -c '" + (dir / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
  int rc = std::system(cmd.c_str());
  const char* oldPath = std::getenv("LOCPATH");
  std::string saved = oldPath ? oldPath : "";
  ::setenv("LOCPATH", dir.c_str(), 1);
  const char* set = rc == 0 ? std::setlocale(LC_NUMERIC, "de_DE.UTF-8") : nullptr;
  if (!set || std::string(std::localeconv()->decimal_point) != ",") {
    std::setlocale(LC_NUMERIC, "C");
    fs::remove_all(dir);
    GTEST_SKIP() << "no comma-decimal locale can be built on this machine";
  }
  EXPECT_EQ(std::strtod("1.5", nullptr), 1.0);  // the library follows the locale
  EXPECT_EQ(core::ParseIniNumber("1.5", 0, 0, 10), 1.5);
  EXPECT_EQ(core::ParseIniNumber("0.275", 0, 0, 1), 0.275);
  EXPECT_EQ(core::ParseIniNumber("1,5", 7, 0, 10), 7);
  std::setlocale(LC_NUMERIC, "C");
  if (oldPath)
    ::setenv("LOCPATH", saved.c_str(), 1);
  else
    ::unsetenv("LOCPATH");
  fs::remove_all(dir);
}

}  // namespace
