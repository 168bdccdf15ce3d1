// "QuorlatineNet.json": its exact form, that it parses in every state, when
// it is written, and that the session key never leaves the plug-in through
// it, the log or the debugger's output.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "app/config.h"
#include "net/bridge_session.h"
#include "net/net_log.h"
#include "net/net_settings.h"
#include "net/state.h"
#include "net/token_hook.h"
#include "platform/files.h"
#include "platform/host/host_platform.h"
#include "tests/config/temp_folder.h"
#include "tests/session/session_fixture.h"
#include "tests/support/json/json_reader.h"

using namespace app;

using namespace net;
using sessiontest::kSessionId;
using sessiontest::SessionTest;
using sessiontest::TokenKey;

namespace {

// Renders a key as two hex digits per byte, high nibble first, in either case. The last test uses
// it to search every output for the key in both spellings.
std::string KeyHex(const SessionKey& key, bool upper) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string out;
  for (uint8_t b : key) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// The text with every string's content taken out: what is left is the
// object's own punctuation, keys' quotes, numbers and booleans.
std::string OutsideStrings(const std::string& text) {
  // A backslash inside a string skips the character after it, so an escaped quote does not end the
  // string. Quotes are kept and everything between them is dropped. For example, {"a":"b c"}
  // becomes {"":""}.
  std::string out;
  bool inside = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inside && c == '\\') {
      ++i;
    } else if (c == '"') {
      inside = !inside;
      out.push_back(c);
    } else if (!inside) {
      out.push_back(c);
    }
  }
  return out;
}

// Parses the status text and checks the keys, their order and their types.
testing_support::Json ParseStatus(const std::string& text) {
  // The status must be one compact line: a blank outside a string, or a line break anywhere, fails
  // the check. A blank inside a string value, such as a configured host, is allowed.
  EXPECT_EQ(OutsideStrings(text).find(' '), std::string::npos) << text;
  EXPECT_EQ(text.find('\n'), std::string::npos) << text;
  testing_support::Json j = testing_support::Json::parse(text);
  EXPECT_FALSE(j.is_discarded()) << text;
  if (j.is_discarded()) return j;
  const std::vector<std::string>& keys = j.keys();
  // Both the set of keys and their order are fixed. Any new field, or any reordering, fails here.
  EXPECT_EQ(keys, (std::vector<std::string>{"state", "hook", "sid", "bridge", "welcomes", "sent", "received",
                                            "unacked", "rejected", "error"}));
  for (const char* n : {"welcomes", "sent", "received", "unacked", "rejected"})
    EXPECT_TRUE(j[n].is_number_unsigned()) << n;
  EXPECT_TRUE(j["hook"].is_boolean());
  return j;
}

TEST_F(SessionTest, StatusBeforeAnyToken) {
  // With no token yet, every field holds its starting value. The sid is zero padded to eight
  // digits, and the bridge is an empty host with port 0, written ":0".
  EXPECT_EQ(FormatSessionStatusJson(session_),
            "{\"state\":\"idle\",\"hook\":false,\"sid\":\"00000000\",\"bridge\":\":0\",\"welcomes\":0,\"sent\":0,"
            "\"received\":0,\"unacked\":0,\"rejected\":0,\"error\":\"\"}");
}

TEST_F(SessionTest, StatusParsesInEveryState) {
  // The fallbacks given to value() mostly differ from what the session holds (99, "?"), so a
  // missing key shows up as a mismatch rather than passing quietly.
  auto expectState = [&](const char* state) {
    const testing_support::Json j = ParseStatus(FormatSessionStatusJson(session_));
    EXPECT_EQ(j.value("state", ""), state);
    EXPECT_EQ(j.value("welcomes", 99u), session_.welcomes);
    EXPECT_EQ(j.value("sent", 0u), session_.sent);
    EXPECT_EQ(j.value("received", 0u), session_.received);
    EXPECT_EQ(j.value("unacked", 99u), session_.channel.unacked.size());
    EXPECT_EQ(j.value("rejected", 99u), session_.channel.rejected);
    EXPECT_EQ(j.value("error", "?"), session_.error);
    return j;
  };
  expectState("idle");
  ASSERT_TRUE(CatchSessionToken(bridge_.Token()));
  Tick();
  testing_support::Json j = expectState("hello");
  // Once a token is taken, the sid shows as eight lower-case hex digits and the bridge as the
  // token's host and port.
  EXPECT_EQ(j.value("sid", ""), "0000abcd");
  EXPECT_EQ(j.value("bridge", ""), "127.0.0.1:" + std::to_string(bridge_.Port()));

  session_ = BridgeSession();
  ApplyNetSettings(session_, NetSettings{true, "", 0});
  BringUp(bridge_);
  SendSessionEvent(session_, kTagClubImpact, "hit", true);
  // A data datagram built with another key is counted in rejected and not taken in. The loop ticks
  // until that count is 1, so the status read next includes it.
  bridge_.SendRaw(BuildDatagram(kDataDatagram, TokenKey(5), kSessionId, 1, 0, {}));  // refused: wrong key
  ASSERT_TRUE(TickUntil([&] { return session_.channel.rejected == 1; }));
  j = expectState("up");
  EXPECT_EQ(j.value("welcomes", 0u), 1u);

  // A configured host is shown as configured, whatever bytes it holds.
  const std::string hostile = "a\"b\\c\x01 d\xff}";
  // A configured host replaces the token's host. This one holds a quote, a backslash, a control
  // byte, a blank, a byte above 0x7F and a brace. The session refuses it as "bad host" and stays
  // idle, yet the status must still parse and show it unchanged.
  ApplyNetSettings(session_, NetSettings{true, hostile, 4000});
  ASSERT_TRUE(CatchSessionToken(testbridge::TestBridge::TokenText(0x99, TokenKey(4), "127.0.0.1", 5)));
  Tick();
  j = expectState("idle");
  EXPECT_EQ(session_.error, "bad host");
  // A byte beyond ASCII reads as the character of the same number.
  EXPECT_EQ(j.value("bridge", ""), "a\"b\\c\x01 d\u00ff}:4000");
  EXPECT_EQ(j.value("sid", ""), "00000099");
}

TEST_F(SessionTest, StatusWritesABlankAsItStandsAndEscapesControlBytes) {
  // The host of [Net] BridgeHost is shown as configured: its blank as a
  // blank, the other bytes that JSON cannot carry plainly escaped.
  ApplyNetSettings(session_, NetSettings{true, "bad host", 4000});
  ASSERT_TRUE(CatchSessionToken(testbridge::TestBridge::TokenText(0x99, TokenKey(4), "127.0.0.1", 5)));
  Tick();
  EXPECT_EQ(session_.error, "bad host");
  EXPECT_EQ(FormatSessionStatusJson(session_),
            "{\"state\":\"idle\",\"hook\":false,\"sid\":\"00000099\",\"bridge\":\"bad host:4000\",\"welcomes\":0,"
            "\"sent\":0,\"received\":0,\"unacked\":0,\"rejected\":0,\"error\":\"bad host\"}");

  ApplyNetSettings(session_, NetSettings{true, "a b\t\x1f\x7f\x80\"\\ ", 4000});
  ASSERT_TRUE(CatchSessionToken(testbridge::TestBridge::TokenText(0x98, TokenKey(4), "127.0.0.1", 5)));
  Tick();
  const std::string text = FormatSessionStatusJson(session_);
  EXPECT_NE(text.find(R"("bridge":"a b\u0009\u001f\u007f\u0080\"\\ :4000")"), std::string::npos) << text;
  EXPECT_EQ(ParseStatus(text).value("bridge", ""), "a b\t\x1f\x7f\u0080\"\\ :4000");
}

TEST_F(SessionTest, StatusFileIsWrittenOnceASecondWhileEnabled) {
  TempPluginFolder folder;
  const std::wstring where = folder.WidePath();
  std::string text;

  ApplyNetSettings(session_, NetSettings{false, "", 0});
  // While disabled, no file is written at all.
  WriteSessionStatusFileWhenDue(session_, where);
  EXPECT_FALSE(platform::ReadWholeFile(folder.Path() + "QuorlatineNet.json", text)) << "nothing while disabled";

  ApplyNetSettings(session_, NetSettings{true, "", 0});
  WriteSessionStatusFileWhenDue(session_, where);
  ASSERT_TRUE(platform::ReadWholeFile(folder.Path() + "QuorlatineNet.json", text));
  EXPECT_EQ(text, FormatSessionStatusJson(session_));
  // The write is due one second after the last one. At 999 ms the file still shows sent 0 from the
  // first write, even though sent is now 5. One more millisecond makes the write due, and 5
  // appears.
  session_.sent = 5;
  platform::host::AdvanceTickMs(999);
  WriteSessionStatusFileWhenDue(session_, where);
  ASSERT_TRUE(platform::ReadWholeFile(folder.Path() + "QuorlatineNet.json", text));
  EXPECT_EQ(ParseStatus(text).value("sent", 99u), 0u);
  platform::host::AdvanceTickMs(1);
  WriteSessionStatusFileWhenDue(session_, where);
  ASSERT_TRUE(platform::ReadWholeFile(folder.Path() + "QuorlatineNet.json", text));
  EXPECT_EQ(ParseStatus(text).value("sent", 99u), 5u);

  // A folder that cannot take the file: skipped without a word.
  EXPECT_FALSE(WriteSessionStatusFile(session_, where + L"missing/"));
}

// Gathers every place a report can go: the debugger output before the configuration is loaded, the
// log after it, and the status file from both phases. It then searches all of them for both keys
// used.
TEST_F(SessionTest, TheKeyNeverLeavesThePlugin) {
  TempPluginFolder folder;
  const std::wstring where = folder.WidePath();
  const SessionKey key = TokenKey(1);
  platform::host::ClearDebugOutput();
  net::Net().NetLogSink = &DefaultNetLogSink;

  // Before the configuration: reports go to the debugger.
  std::string broken = bridge_.Token();
  // The search starts past the word's blank, so it finds the blank after the id. A second blank
  // there makes an empty field, the token is refused, and the debugger gets the malformed-token
  // line.
  broken.insert(broken.find(' ', 8), " ");
  ASSERT_TRUE(CatchSessionToken(broken));
  Tick();
  ASSERT_TRUE(CatchSessionToken(bridge_.Token()));
  Tick();
  WriteSessionStatusFile(session_, where);
  std::string status;
  ASSERT_TRUE(platform::ReadWholeFile(folder.Path() + "QuorlatineNet.json", status));

  // After it: reports go to the log.
  folder.WriteIni("[Net]\r\nEnabled=1\r\n");
  // Loads the [Net] section just written to the temporary folder. From here on, reports go to that
  // folder's log instead of the debugger.
  app::LoadConfig(false);
  ASSERT_TRUE(net::Net().PluginNetSettings.Enabled);
  ApplyNetSettings(session_, net::Net().PluginNetSettings);
  ASSERT_EQ(bridge_.Receive(1), 1u);
  ASSERT_TRUE(bridge_.AnswerLatestHello(7, 0));
  ASSERT_TRUE(TickUntil([&] { return session_.state == kSessionUp; }));
  bridge_.Receive(1);
  bridge_.channel.QueueSessionMessage(kTagClubControl, "13 1", true);
  bridge_.Flush();
  ASSERT_TRUE(TickUntil([&] { return session_.inbound.size() == 1; }));
  // 10001 ms with nothing from the bridge is past the session's time-out, so this tick drops back
  // to hello and logs the time-out line checked below.
  platform::host::AdvanceTickMs(10001);
  Tick();
  ASSERT_EQ(session_.state, kSessionHello);
  std::string later;
  WriteSessionStatusFile(session_, where);
  ASSERT_TRUE(platform::ReadWholeFile(folder.Path() + "QuorlatineNet.json", later));
  status += later;
  // Every path a report takes, with the token adopted once more.
  net::Net().NetLogSink = &DefaultNetLogSink;
  // A second token carrying another key is adopted, so its report travels the same path and that
  // key is searched for as well.
  ASSERT_TRUE(CatchSessionToken(testbridge::TestBridge::TokenText(kSessionId, TokenKey(2), "127.0.0.1", 9)));
  Tick();

  const std::string debug = platform::host::DebugOutputText();
  const std::string log = folder.ReadLog();
  EXPECT_NE(debug.find("Quorlatine net: ignored malformed token\n"), std::string::npos) << debug;
  EXPECT_NE(debug.find("Quorlatine net: token received for session 0000abcd; bridge 127.0.0.1:"), std::string::npos);
  EXPECT_NE(log.find("Net: session 0000abcd up (bridge epoch 7)"), std::string::npos) << log;
  EXPECT_NE(log.find("Net: session timed out; new handshake"), std::string::npos) << log;
  for (const SessionKey& k : {key, TokenKey(2)}) {
    for (bool upper : {false, true}) {
      const std::string hex = KeyHex(k, upper);
      for (const std::string* text : std::vector<const std::string*>{&debug, &log, &status}) {
        EXPECT_EQ(text->find(hex), std::string::npos) << *text;
        // Sixteen digits are the first eight bytes. Even this fragment must be absent from every
        // output.
        EXPECT_EQ(text->find(hex.substr(0, 16)), std::string::npos) << "not even a part of it: " << *text;
      }
    }
  }
}

}  // namespace
