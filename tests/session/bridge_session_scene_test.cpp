// The bridge session's differential scene (bridge_session_vcmp_10en), played
// by the simulator: the lines that show each step of the session happened,
// from the clipboard to the club's and the taxi's messages both ways. The
// differential test plays the same file with the shipped DLL.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/json/json_reader.h"
#include "tests/support/plugin_state.h"
#include "tests/support/simulator_run.h"

namespace {

using testing_support::FreshFolder;
using testing_support::HasLine;
using testing_support::HasLineStarting;
using testing_support::Json;
using testing_support::Lines;
using testing_support::PlayScenarioLog;
using testing_support::ReadText;

// The lines of the fenced block of docs/bridge-protocol.md whose info
// string is `info`, joined by `separator`.
std::string DocBlock(const std::string& info, const std::string& separator) {
  const std::vector<std::string> doc = Lines(ReadText(QL_SOURCE_DIR "/docs/bridge-protocol.md"));
  auto at = std::find(doc.begin(), doc.end(), "```" + info);
  std::string text;
  if (at == doc.end()) return text;
  for (++at; at != doc.end() && at->rfind("```", 0) != 0; ++at) text += (text.empty() ? "" : separator) + *at;
  return text;
}

// The trace lines of a frame that begin so after the frame's number.
std::vector<std::string> Starting(const std::vector<std::string>& trace, const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& line : trace)
    if (line.rfind(prefix, 0) == 0) out.push_back(line);
  return out;
}

// What the trace shows after a prefix, to the end of its first line with it.
std::string After(const std::vector<std::string>& trace, const std::string& prefix) {
  for (const std::string& line : trace)
    if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
  return "";
}

// The frame a trace line belongs to.
uint64_t FrameOf(const std::string& line) { return std::stoull(line); }

// The trace lines that hold the text, in order.
std::vector<std::string> Holding(const std::vector<std::string>& trace, const std::string& text) {
  std::vector<std::string> out;
  for (const std::string& line : trace)
    if (line.find(text) != std::string::npos) out.push_back(line);
  return out;
}

// The texts the bridge delivered on a tag ("ClubImpact (reliable)"), in order.
std::vector<std::string> Delivered(const std::vector<std::string>& trace, const std::string& what) {
  std::vector<std::string> out;
  const std::string mark = " bridge delivered " + what + " \"";
  for (const std::string& line : Holding(trace, mark)) {
    const std::string text = line.substr(line.find(mark) + mark.size());
    out.push_back(text.substr(0, text.size() - 1));
  }
  return out;
}

// A reliable record as it travels: kind 1, the tag, the text's length and
// the reliable number (both little-endian), the text; in hexadecimal as the
// trace shows datagrams.
std::string ReliableRecordHex(uint8_t tag, uint32_t number, const std::string& text) {
  std::vector<uint8_t> bytes = {1, tag, uint8_t(text.size()), uint8_t(text.size() >> 8)};
  for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(number >> (8 * i)));
  bytes.insert(bytes.end(), text.begin(), text.end());
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (uint8_t b : bytes) hex += std::string{kDigits[b >> 4], kDigits[b & 15]};
  return hex;
}

TEST(BridgeSessionScene, TheClipboardTokenOpensASessionThatCarriesTheClubAndTheTaxi) {
  const std::string folder = FreshFolder();
  const std::vector<std::string> log = PlayScenarioLog(folder, "bridge_session_vcmp_10en");
  const std::vector<std::string> trace = Lines(ReadText(folder + "scenario.trace"));

  // The hook, the token, the handshake and the club's command, once each.
  EXPECT_TRUE(HasLine(log, "Net: token hook installed in vcmp-game.dll (clipboard imports)"));
  EXPECT_EQ(std::count_if(log.begin(), log.end(),
                          [](const std::string& l) {
                            return l.rfind("Net: token received for session 0000abcd; bridge 127.0.0.1:", 0) == 0;
                          }),
            1)
      << "the same token caught again must not restart the session";
  EXPECT_EQ(std::count(log.begin(), log.end(), "Net: session 0000abcd up (bridge epoch 7)"), 1);
  EXPECT_TRUE(HasLine(log, "Club GUI action=12 value=1"));
  EXPECT_FALSE(HasLineStarting(log, "Club GUI action=3 ")) << "the control file is not read while a session runs";
  EXPECT_FALSE(HasLineStarting(log, "Net: ignored malformed token"));

  // The token, as CF_TEXT and as CF_UNICODETEXT, never reaches USER32: only
  // the close passes, and its memory is freed. An ordinary text passes whole.
  for (const char* frame : {"1 ", "5 "}) {
    SCOPED_TRACE(frame);
    EXPECT_TRUE(Starting(trace, std::string(frame) + "EmptyClipboard").empty());
    EXPECT_TRUE(Starting(trace, std::string(frame) + "SetClipboardData").empty());
    EXPECT_EQ(Starting(trace, std::string(frame) + "CloseClipboard -> 1").size(), 1u);
    EXPECT_NE(After(trace, std::string(frame) + "note clipboard: EmptyClipboard -> 1,")
                  .find("freed, the clipboard holds nothing"),
              std::string::npos);
  }
  EXPECT_TRUE(HasLine(trace, "6 EmptyClipboard -> 1"));
  EXPECT_TRUE(HasLine(trace, "6 SetClipboardData 1 clipboard3 -> clipboard3"));
  EXPECT_TRUE(HasLine(trace, "6 CloseClipboard -> 1"));

  // The nonces are the protocol doc's, so are the keys and the server hello.
  std::istringstream keys(DocBlock("bridge-keys reference", "\n"));
  std::string word, toBridge, toClient;
  keys >> word >> word >> toBridge >> word >> word >> toClient;
  ASSERT_EQ(toBridge.size(), 64u);
  EXPECT_EQ(After(trace, "1 bridge keys "), "client-to-bridge " + toBridge + " bridge-to-client " + toClient);
  const std::string serverHello = DocBlock("bridge-datagram server-hello", "");
  ASSERT_EQ(serverHello.size(), 140u);
  EXPECT_EQ(After(trace, "1 bridge sent server hello: server hello seq=0 ack=0 (70 bytes) "), serverHello);

  // Both ways: ClientInfo, the taxi's answer and the club's state line (its
  // last number the open door) reach the bridge; nothing is lost in flight.
  EXPECT_TRUE(HasLine(trace, "2 bridge delivered ClientInfo (reliable) \"asi=Quorlatine qlnet=1 hook=1\""));
  EXPECT_TRUE(HasLineStarting(trace, "4 bridge delivered TaxiStepAck (latest) \"QLTA3 1 "));
  EXPECT_FALSE(std::any_of(trace.begin(), trace.end(), [](const std::string& l) {
    return l.find("\"QLTA3 2 ") != std::string::npos;
  })) << "the step file is not read while a session runs";
  const std::string ui = After(trace, "11 bridge delivered ClubUiState (latest) \"");
  ASSERT_GE(ui.size(), 3u);
  EXPECT_EQ(ui.substr(ui.size() - 3), " 1\"") << ui;
  for (const std::string& line : trace) {
    EXPECT_EQ(line.find("never"), std::string::npos) << line;
    EXPECT_EQ(line.find("refused it"), std::string::npos) << line;
  }

  // The status file says up; the club's file keeps the line of the frame
  // before the session, and the taxi's answer had no file to go to.
  const Json net = Json::parse(ReadText(folder + "QuorlatineNet.json"));
  EXPECT_EQ(net.value("state", ""), "up");
  EXPECT_TRUE(net.value("hook", false));
  EXPECT_EQ(net.value("sid", ""), "0000abcd");
  EXPECT_EQ(net.value("welcomes", 0u), 1u);
  EXPECT_EQ(net.value("unacked", 9u), 0u);
  EXPECT_EQ(net.value("rejected", 9u), 0u);
  EXPECT_EQ(net.value("error", "?"), "");
  const std::vector<std::string> uiFile = Lines(ReadText(folder + "QuorlatineClubUiState.txt"));
  ASSERT_EQ(uiFile.size(), 1u);
  EXPECT_EQ(uiFile[0].substr(uiFile[0].size() - 2), " 0") << "written while no session ran, before the door opened";
  EXPECT_FALSE(std::filesystem::exists(folder + "QuorlatineTaxiStepAck.txt"));
}

// Hellos the bridge leaves unanswered are repeated on the back-off; a bridge
// that falls silent in a running session is given up after more than 10 s
// and greeted anew, and the reliable texts it missed reach it under their
// old numbers. The status file follows every turn.
TEST(BridgeSessionScene, UnansweredHellosAndASilentBridgeEndInAHandshakeThatKeepsTheReliableTexts) {
  const std::string folder = FreshFolder();
  const std::vector<std::string> log = PlayScenarioLog(folder, "bridge_silence_vcmp_10en");
  const std::vector<std::string> trace = Lines(ReadText(folder + "scenario.trace"));

  // Every hello, dropped or heard: numbered on across handshakes. The first
  // two get no answer: the next follow 500 and 1000 ms apart (10 frames a
  // second), the third is answered.
  struct Hello {
    uint64_t frame;
    std::string seq;
    bool heard;
  };
  std::vector<Hello> hellos;
  for (const std::string& line : Holding(trace, " client hello seq=")) {
    const size_t at = line.find("seq=") + 4;
    hellos.push_back({FrameOf(line), line.substr(at, line.find(' ', at) - at),
                      line.find(" bridge heard client hello") != std::string::npos});
  }
  ASSERT_EQ(hellos.size(), 5u);
  for (size_t i = 0; i < hellos.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(hellos[i].seq, std::to_string(i + 1));
    EXPECT_EQ(hellos[i].heard, i == 2 || i == 4);
  }
  EXPECT_EQ(hellos[1].frame, hellos[0].frame + 5);
  EXPECT_EQ(hellos[2].frame, hellos[1].frame + 10);
  // The time-out: the first hello after the silence goes out in the first
  // frame more than 10000 ms after the plug-in took the bridge's last
  // datagram (the frame after the bridge sent it); the next 500 ms later.
  const std::vector<std::string> silent = Holding(trace, " bridge goes silent");
  ASSERT_EQ(silent.size(), 2u);
  uint64_t lastSent = 0;
  for (const std::string& line : Holding(trace, " bridge sent "))
    if (FrameOf(line) < FrameOf(silent[1])) lastSent = FrameOf(line);
  EXPECT_EQ(hellos[3].frame, lastSent + 1 + 101);
  EXPECT_EQ(hellos[4].frame, hellos[3].frame + 5);
  EXPECT_EQ(std::count(log.begin(), log.end(), "Net: session timed out; new handshake"), 1);
  EXPECT_EQ(std::count(log.begin(), log.end(), "Net: session 0000abcd up (bridge epoch 7)"), 2);

  // The camera cues, reliable texts 2, 3 and 4 after ClientInfo, were sent
  // into the silence, and all go again at once after the new handshake,
  // under the same numbers: the bridge takes them in the next frame, once
  // each. ClientInfo does not come again.
  EXPECT_EQ(Delivered(trace, "ClientInfo (reliable)").size(), 1u);
  const std::vector<std::string> cues = Delivered(trace, "ClubCameraEvent (reliable)");
  ASSERT_EQ(cues.size(), 3u);
  for (size_t i = 0; i < cues.size(); ++i) {
    SCOPED_TRACE(cues[i]);
    const std::string record = ReliableRecordHex(5, uint32_t(i + 2), cues[i]);
    bool dropped = false;
    for (const std::string& line : Holding(trace, " bridge silent, dropped data "))
      dropped = dropped || line.find(record) != std::string::npos;
    EXPECT_TRUE(dropped);
    const std::vector<std::string> resent = Holding(trace, record);
    ASSERT_FALSE(resent.empty());
    EXPECT_EQ(resent.back().rfind(std::to_string(hellos[4].frame + 1) + " bridge heard data seq=1 ", 0), 0u)
        << resent.back();
  }
  for (const std::string& line : Holding(trace, " bridge delivered ClubCameraEvent"))
    EXPECT_EQ(FrameOf(line), hellos[4].frame + 1) << line;

  // QuorlatineNet.json as an outside tool saw it change: idle, hello with
  // the unanswered hellos counted, up, hello after the time-out with the
  // cues unacknowledged, and up again with two welcomes.
  std::vector<Json> status;
  for (const std::string& line : Holding(trace, " note QuorlatineNet.json: ")) {
    const Json json = Json::parse(line.substr(line.find('{')));
    if (status.empty() || status.back().value("state", "") != json.value("state", "")) status.push_back(json);
  }
  std::vector<std::string> states;
  for (const Json& json : status) states.push_back(json.value("state", ""));
  ASSERT_EQ(states, (std::vector<std::string>{"idle", "hello", "up", "hello", "up"}));
  EXPECT_EQ(status[1].value("welcomes", 9u), 0u);
  EXPECT_EQ(status[1].value("sent", 0u), 2u);
  EXPECT_EQ(status[3].value("welcomes", 0u), 1u);
  EXPECT_EQ(status[3].value("unacked", 0u), 3u);
  const Json net = Json::parse(ReadText(folder + "QuorlatineNet.json"));
  EXPECT_EQ(net.value("state", ""), "up");
  EXPECT_EQ(net.value("welcomes", 0u), 2u);
  EXPECT_EQ(net.value("unacked", 9u), 0u);
  EXPECT_EQ(net.value("rejected", 9u), 0u);

  // The club's state line of the first hello time was dropped, not written:
  // the file keeps the line of frame 0, older than what the bridge got.
  const std::vector<std::string> uiFile = Lines(ReadText(folder + "QuorlatineClubUiState.txt"));
  const std::vector<std::string> ui = Delivered(trace, "ClubUiState (latest)");
  ASSERT_EQ(uiFile.size(), 1u);
  ASSERT_FALSE(ui.empty());
  EXPECT_NE(uiFile[0], ui[0]);
  for (const std::string& line : Holding(trace, " bridge delivered ClubUiState"))
    EXPECT_GT(FrameOf(line), hellos[2].frame) << line;
  EXPECT_FALSE(std::filesystem::exists(folder + "QuorlatineClubCameraEvent.txt"));
}

// The club's hits and escort as reliable texts over a session whose link
// loses one datagram, damages one and replays one.
TEST(BridgeSessionScene, TheClubsHitsAndEscortTravelOverALinkThatLosesDamagesAndReplays) {
  const std::string folder = FreshFolder();
  const std::vector<std::string> log = PlayScenarioLog(folder, "bridge_club_security_vcmp_10en");
  const std::vector<std::string> trace = Lines(ReadText(folder + "scenario.trace"));

  // The first hit's datagram is lost; the plug-in sends the text again in
  // the first frame 150 ms later (15 frames a second), and every hit
  // reaches the bridge once.
  const std::vector<std::string> lost = Holding(trace, " bridge lost on the way: data ");
  ASSERT_EQ(lost.size(), 1u);
  const std::vector<std::string> impacts = Delivered(trace, "ClubImpact (reliable)");
  ASSERT_EQ(impacts.size(), 3u);
  EXPECT_EQ(std::set<std::string>(impacts.begin(), impacts.end()).size(), 3u);
  EXPECT_NE(lost[0].find(ReliableRecordHex(6, 2, impacts[0])), std::string::npos) << lost[0];
  const std::vector<std::string> firstImpact =
      Holding(trace, " bridge delivered ClubImpact (reliable) \"" + impacts[0]);
  ASSERT_EQ(firstImpact.size(), 1u);
  EXPECT_EQ(FrameOf(firstImpact[0]), FrameOf(lost[0]) + 3);
  const std::vector<std::string> escort = Delivered(trace, "ClubEscortEvent (reliable)");
  ASSERT_EQ(escort.size(), 2u);
  EXPECT_EQ(escort[0].substr(escort[0].find(' ')), " 1");
  EXPECT_EQ(escort[1].substr(escort[1].find(' ')), " 0");
  EXPECT_TRUE(HasLine(log, "Club security grabbed player; escort route started"));
  EXPECT_TRUE(HasLine(log, "Club escort released player"));

  // The damaged command is refused: the plug-in's next datagram still
  // acknowledges nothing of the bridge's; the resend is taken, and the lock
  // holds the next punch back. The replayed unlock is refused; each command
  // is applied once.
  const std::vector<std::string> damaged = Holding(trace, " bridge sent data with a wrong tag: ");
  ASSERT_EQ(damaged.size(), 1u);
  std::string nextHeard;
  for (const std::string& line : Holding(trace, " bridge heard data "))
    if (nextHeard.empty() && FrameOf(line) > FrameOf(damaged[0])) nextHeard = line;
  EXPECT_NE(nextHeard.find(" ack=0 "), std::string::npos) << nextHeard;
  EXPECT_NE(ReadText(folder + "scenario.trace").find("player punches ped36 damage=8 refused"), std::string::npos);
  EXPECT_EQ(Holding(trace, " bridge sent data again: ").size(), 1u);
  for (const char* command : {"Club GUI action=7 value=1", "Club GUI action=7 value=0", "Club GUI action=10 value=1"})
    EXPECT_EQ(std::count(log.begin(), log.end(), command), 1) << command;
  const Json net = Json::parse(ReadText(folder + "QuorlatineNet.json"));
  EXPECT_EQ(net.value("rejected", 0u), 2u);
  EXPECT_EQ(net.value("welcomes", 0u), 1u);

  // The files that stand for these messages without a session stay away.
  for (const char* file : {"QuorlatineClubImpact.txt", "QuorlatineClubEscortEvent.txt", "QuorlatineClubControl.txt"})
    EXPECT_FALSE(std::filesystem::exists(folder + file)) << file;
}

// The locked passenger's exit key asks the controller over the session.
TEST(BridgeSessionScene, TheTaxisExitRequestTravelsOverTheSession) {
  const std::string folder = FreshFolder();
  const std::vector<std::string> log = PlayScenarioLog(folder, "bridge_taxi_exit_vcmp_10en");
  const std::vector<std::string> trace = Lines(ReadText(folder + "scenario.trace"));

  EXPECT_TRUE(HasLine(log, "Club GUI action=17 value=1"));
  EXPECT_TRUE(HasLineStarting(trace, "4 bridge delivered TaxiStepAck (latest) \"QLTA3 1 "));
  // Three presses: at frame 25, 267 ms later (nothing more) and 667 ms after
  // the first; each request carries the plug-in's tick.
  const std::vector<std::string> exits = Delivered(trace, "TaxiExit (reliable)");
  ASSERT_EQ(exits.size(), 2u);
  EXPECT_EQ(std::stoull(exits[1]) - std::stoull(exits[0]), 667u);
  EXPECT_EQ(FrameOf(Holding(trace, " bridge delivered TaxiExit")[0]), 26u);
  EXPECT_FALSE(std::filesystem::exists(folder + "QuorlatineTaxiExit.txt"));
}

// A malformed token is swallowed and dropped, a bad host leaves the session
// idle until the next token, and another key replaces a running session.
TEST(BridgeSessionScene, BadTokensChangeNothingAndAnotherKeyReplacesTheSession) {
  const std::string folder = FreshFolder();
  const std::vector<std::string> log = PlayScenarioLog(folder, "bridge_tokens_vcmp_10en");
  const std::vector<std::string> trace = Lines(ReadText(folder + "scenario.trace"));

  // The malformed token never reaches USER32, and starts nothing.
  EXPECT_TRUE(Starting(trace, "1 SetClipboardData").empty());
  EXPECT_EQ(std::count(log.begin(), log.end(), "Net: ignored malformed token"), 1);
  const std::string kReceived = "Net: token received for session 0000abcd; bridge ";
  std::vector<std::string> hosts;
  for (const std::string& line : log)
    if (line.rfind(kReceived, 0) == 0)
      hosts.push_back(line.substr(kReceived.size(), line.rfind(':') - kReceived.size()));
  EXPECT_EQ(hosts, (std::vector<std::string>{"127.000.0.1", "127.0.0.1", "127.0.0.1"}));

  // The bad host: idle, with the host as the token gave it and the error;
  // no hello went out before the next token.
  const std::vector<std::string> status = Holding(trace, " note QuorlatineNet.json: ");
  ASSERT_GE(status.size(), 2u);
  const Json idle = Json::parse(status[1].substr(status[1].find('{')));
  EXPECT_EQ(idle.value("state", ""), "idle");
  EXPECT_EQ(idle.value("sid", ""), "0000abcd");
  EXPECT_EQ(idle.value("bridge", "").rfind("127.000.0.1:", 0), 0u);
  EXPECT_EQ(idle.value("error", ""), "bad host");
  EXPECT_EQ(idle.value("sent", 9u), 0u);

  // Two handshakes, the second with the next hello number and other keys;
  // ClientInfo once for each token.
  const std::vector<std::string> hellos = Holding(trace, " bridge heard client hello seq=");
  ASSERT_EQ(hellos.size(), 2u);
  EXPECT_NE(hellos[1].find(" seq=2 "), std::string::npos);
  const std::vector<std::string> keys = Holding(trace, " bridge keys ");
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_NE(keys[0].substr(keys[0].find("keys ")), keys[1].substr(keys[1].find("keys ")));
  EXPECT_EQ(Delivered(trace, "ClientInfo (reliable)").size(), 2u);
  EXPECT_EQ(std::count(log.begin(), log.end(), "Net: session 0000abcd up (bridge epoch 7)"), 2);
  const Json net = Json::parse(ReadText(folder + "QuorlatineNet.json"));
  EXPECT_EQ(net.value("state", ""), "up");
  EXPECT_EQ(net.value("welcomes", 0u), 2u);
  EXPECT_EQ(net.value("error", ""), "bad host");
}

// The system's random generator refusing its draws, a bridge that answers
// one hello late, its heartbeat, datagrams of kinds the plug-in has no use
// for and one too long for its receive buffer.
TEST(BridgeSessionScene, RefusedDrawsALateAnswerAndOddDatagramsLeaveTheSessionAsTheyShould) {
  const std::string folder = FreshFolder();
  const std::vector<std::string> log = PlayScenarioLog(folder, "bridge_odd_answers_vcmp_10en");
  const std::vector<std::string> trace = Lines(ReadText(folder + "scenario.trace"));
  std::vector<Json> status;
  std::vector<uint64_t> statusFrames;
  for (const std::string& line : Holding(trace, " note QuorlatineNet.json: ")) {
    status.push_back(Json::parse(line.substr(line.find('{'))));
    statusFrames.push_back(FrameOf(line));
  }
  ASSERT_EQ(statusFrames, (std::vector<uint64_t>{1, 11, 21, 31, 41}));

  // Refused draws: the token taken, no hello sent, the error said; the
  // first draw after them is the first of the count, 10..1f.
  EXPECT_EQ(status[1].value("state", ""), "hello");
  EXPECT_EQ(status[1].value("sid", ""), "0000abcd");
  EXPECT_EQ(status[1].value("sent", 9u), 0u);
  EXPECT_EQ(status[1].value("error", ""), "rng");
  const std::vector<std::string> hellos = Holding(trace, " bridge heard client hello seq=");
  ASSERT_EQ(hellos.size(), 2u);
  EXPECT_EQ(FrameOf(hellos[0]), 11u) << "the first frame the generator draws";
  const std::string kFirstNonce = "101112131415161718191a1b1c1d1e1f", kSecondNonce = "202122232425262728292a2b2c2d2e2f";
  EXPECT_NE(hellos[0].find("5a510101cdab000001000000" "00000000" + kFirstNonce), std::string::npos) << hellos[0];
  EXPECT_NE(hellos[1].find("5a510101cdab000002000000" "00000000" + kSecondNonce), std::string::npos) << hellos[1];

  // The late answer echoes the first nonce after the second hello went out:
  // ignored, and so is the data sent under its keys; the answer to the
  // second hello opens the session in the frame after it.
  const std::vector<std::string> answers = Holding(trace, " bridge sent server hello: ");
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(FrameOf(answers[0]), FrameOf(hellos[1]));
  EXPECT_NE(answers[0].find("5a510102cdab0000000000000000000010111213"), std::string::npos) << answers[0];
  EXPECT_NE(answers[1].find("5a510102cdab0000000000000000000020212223"), std::string::npos) << answers[1];
  EXPECT_EQ(std::count(log.begin(), log.end(), "Net: session 0000abcd up (bridge epoch 7)"), 1);
  const std::vector<std::string> clientInfo = Holding(trace, " bridge delivered ClientInfo (reliable) ");
  ASSERT_EQ(clientInfo.size(), 1u);
  EXPECT_EQ(FrameOf(clientInfo[0]), FrameOf(answers[1]) + 1);
  EXPECT_EQ(status[2].value("welcomes", 0u), 1u);
  EXPECT_EQ(status[2].value("rejected", 9u), 0u) << "data of a session not yet up is ignored, not refused";

  // Owing nothing, the plug-in sends every 300 ms, the bridge's heartbeat;
  // it acknowledges the first command the frame after the bridge sent it,
  // the one behind the oversized datagram a frame later still.
  std::vector<uint64_t> dataFrames;
  for (const std::string& line : Holding(trace, " bridge heard data ")) dataFrames.push_back(FrameOf(line));
  EXPECT_EQ(dataFrames, (std::vector<uint64_t>{19, 22, 25, 27, 30, 32, 35, 38, 41}));
  const auto firstAck = [&](const std::string& ack) {
    for (const std::string& line : Holding(trace, " bridge heard data "))
      if (line.find(" " + ack + " ") != std::string::npos) return FrameOf(line);
    return uint64_t{0};
  };
  const std::vector<std::string> commands = Holding(trace, " bridge queued reliable tag 1 ");
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(firstAck("ack=1"), FrameOf(commands[0]) + 1);
  EXPECT_EQ(firstAck("ack=2"), FrameOf(commands[1]) + 2);
  ASSERT_EQ(Holding(trace, " bridge sent an oversized datagram: 2049 bytes").size(), 1u);

  // Every datagram of the bridge that passes the plug-in's header check
  // counts as received, kind 4 among them: the kind 5 and the oversized one
  // do not. The last status file was written at frame 40, after reading
  // what the bridge sent up to frame 39.
  uint32_t counted = 0;
  bool kind4 = false, kind5 = false;
  for (const std::string& line : Holding(trace, " bridge sent ")) {
    if (FrameOf(line) > 39) continue;
    const std::string what = line.substr(line.find(": ") + 2);
    kind4 = kind4 || what.rfind("kind 4 ", 0) == 0;
    kind5 = kind5 || what.find("5a510105cdab0000") != std::string::npos;
    counted += what.rfind("server hello ", 0) == 0 || what.rfind("data ", 0) == 0 || what.rfind("kind 4 ", 0) == 0;
  }
  EXPECT_TRUE(kind4 && kind5);
  const Json net = Json::parse(ReadText(folder + "QuorlatineNet.json"));
  EXPECT_EQ(net.dump(), status.back().dump());
  EXPECT_EQ(net.value("state", ""), "up");
  EXPECT_EQ(net.value("received", 0u), counted);
  EXPECT_EQ(net.value("rejected", 9u), 0u);
  EXPECT_EQ(net.value("unacked", 9u), 0u);
  EXPECT_EQ(net.value("error", ""), "rng") << "the oversized datagram sets no error";
}

}  // namespace
