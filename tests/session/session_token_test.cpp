// The session token's text form: what is a token, what is not, and what the
// clipboard hook treats as one.
#include <gtest/gtest.h>

#include <string>

#include "net/session_token.h"

using namespace net;

namespace {

// Sixty-four hex digits naming bytes 0 through 31 in order, so a key parsed from this text must
// hold key[i] == i, which the loop in ParsesEveryField checks.
const std::string kKeyHex = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";

// Joins the word and the four fields with single blanks. Cases that test a field pass a bad one
// here; cases that test the blanks or the word write the whole text out by hand instead.
std::string Token(const std::string& id, const std::string& key, const std::string& host, const std::string& port) {
  return "QLNET1 " + id + " " + key + " " + host + " " + port;
}

TEST(SessionToken, ParsesEveryField) {
  SessionToken t;
  // The id is eight hex digits read as one 32-bit number, so "0000abcd" gives 0xabcd.
  ASSERT_TRUE(ParseSessionToken(Token("0000abcd", kKeyHex, "127.0.0.1", "4000"), t));
  EXPECT_EQ(t.sessionId, 0xabcdu);
  for (size_t i = 0; i < t.key.size(); ++i) EXPECT_EQ(t.key[i], i);
  EXPECT_EQ(t.host, "127.0.0.1");
  EXPECT_EQ(t.port, 4000);

  // Upper-case hex, the most significant digit first.
  ASSERT_TRUE(ParseSessionToken(Token("DEADBEEF", std::string(62, '0') + "FE", "10.0.0.255", "65535"), t));
  // Sixty-two zeros followed by "FE" must land as 0xFE in the last byte and zero in the first.
  // This shows the key is read left to right, two digits to a byte, and that upper-case digits are
  // accepted.
  EXPECT_EQ(t.sessionId, 0xDEADBEEFu);
  EXPECT_EQ(t.key[31], 0xFE);
  EXPECT_EQ(t.key[0], 0);
  EXPECT_EQ(t.port, 65535);
}

TEST(SessionToken, TableOfTexts) {
  // Each case changes exactly one thing in this token, so a refusal can be put down to that one
  // change.
  const std::string ok = Token("0000abcd", kKeyHex, "127.0.0.1", "4000");
  struct Case {
    std::string text;
    bool valid;
    const char* why;
  } cases[] = {
      {ok, true, "the reference token"},
      {ok + "\r\n", false, "a line end is the hook's to cut, not part of a token"},
      {"QLNET1  0000abcd " + kKeyHex + " 127.0.0.1 4000", false, "two blanks make an empty field"},
      {" " + ok, false, "leading blank"},
      {ok + " ", false, "trailing blank"},
      {ok + " 1", false, "six fields"},
      {"QLNET1 0000abcd " + kKeyHex + " 127.0.0.1", false, "four fields"},
      {"QLNET2 0000abcd " + kKeyHex + " 127.0.0.1 4000", false, "another word"},
      {"qlnet1 0000abcd " + kKeyHex + " 127.0.0.1 4000", false, "the word is case-sensitive"},
      {Token("00000000", kKeyHex, "127.0.0.1", "4000"), false, "session id 0"},
      {Token("00000001", kKeyHex, "127.0.0.1", "4000"), true, "session id 1"},
      {Token("000abcd", kKeyHex, "127.0.0.1", "4000"), false, "7 id digits"},
      {Token("00000abcd", kKeyHex, "127.0.0.1", "4000"), false, "9 id digits"},
      {Token("0000abcg", kKeyHex, "127.0.0.1", "4000"), false, "id digit g"},
      {Token("0000abcd", kKeyHex.substr(1), "127.0.0.1", "4000"), false, "63 key digits"},
      {Token("0000abcd", kKeyHex + "0", "127.0.0.1", "4000"), false, "65 key digits"},
      {Token("0000abcd", kKeyHex.substr(0, 63) + "x", "127.0.0.1", "4000"), false, "key digit x"},
      {Token("0000abcd", kKeyHex, "127.0.0.1", "0"), false, "port 0"},
      {Token("0000abcd", kKeyHex, "127.0.0.1", "65536"), false, "port 65536"},
      {Token("0000abcd", kKeyHex, "127.0.0.1", "1"), true, "port 1"},
      {Token("0000abcd", kKeyHex, "127.0.0.1", "00080"), true, "five digits with leading zeros"},
      {Token("0000abcd", kKeyHex, "127.0.0.1", "100000"), false, "six port digits"},
      {Token("0000abcd", kKeyHex, "127.0.0.1", "-1"), false, "a sign"},
      {Token("0000abcd", kKeyHex, "127.0.0.1", "80a"), false, "port letter"},
      {Token("0000abcd", kKeyHex, "127.0.0.1", ""), false, "empty port"},
      {Token("0000abcd", kKeyHex, "255.255.255.255", "4000"), true, "octets 255"},
      {Token("0000abcd", kKeyHex, "127.0.0.256", "4000"), false, "octet 256"},
      {Token("0000abcd", kKeyHex, "127.0.0.01234", "4000"), false, "four digits in a part"},
      {Token("0000abcd", kKeyHex, "127.0.1", "4000"), false, "3 parts"},
      {Token("0000abcd", kKeyHex, "127.0.0.1.1", "4000"), false, "5 parts"},
      {Token("0000abcd", kKeyHex, "127..0.1", "4000"), false, "empty part"},
      {Token("0000abcd", kKeyHex, "127.0.0.x", "4000"), false, "part letter"},
      {Token("0000abcd", kKeyHex, "localhost", "4000"), false, "a name"},
      {"", false, "empty"},
  };
  // The port is primed with 7 before every parse. Once a text is refused, the port should still
  // read 7, showing the output was left as it was. A valid text is checked only by its result.
  for (const Case& c : cases) {
    SessionToken t;
    t.port = 7;
    EXPECT_EQ(ParseSessionToken(c.text, t), c.valid) << c.why;
    if (!c.valid) {
      EXPECT_EQ(t.port, 7) << c.why << ": a refused token changes nothing";
    }
  }
}

// The hook judges the text after CutLineEnd. It must begin with the word and its blank and be
// shorter than 200 characters. pad199 is the 7-character prefix plus 192 x's, 199 in all. One more
// x reaches 200 and is refused, while a trailing line end is cut before the length is counted.
TEST(SessionToken, ClipboardCandidates) {
  const std::string ok = Token("0000abcd", kKeyHex, "127.0.0.1", "4000");
  const std::string pad199 = "QLNET1 " + std::string(192, 'x');
  struct Case {
    std::string text;
    bool candidate;
  } cases[] = {
      {ok, true},
      {ok + "\r\n", true},
      {ok + "\n\n\r", true},
      {pad199, true},                    // 199 characters
      {pad199 + "x", false},             // 200 characters
      {pad199 + "\r\n", true},           // 199 once the line end is cut
      {"QLNET1 ", true},                 // the prefix alone; refused later as malformed
      {"QLNET1", false},
      {"qlnet1 " + ok.substr(7), false},
      {"xQLNET1 " + ok.substr(7), false},
      {"", false},
  };
  // Each case goes through CutLineEnd first, as the hook does, so trailing "\r" and "\n"
  // characters never count toward the length or spoil the prefix.
  for (const Case& c : cases)
    EXPECT_EQ(IsTokenCandidate(CutLineEnd(c.text)), c.candidate) << c.text.size() << " " << c.text.substr(0, 20);
  // Only the run of line-end characters at the very end is cut. One inside the text stays where it
  // is.
  EXPECT_EQ(CutLineEnd("a\r\nb\r\n"), "a\r\nb");
}

}  // namespace
