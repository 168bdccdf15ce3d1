// The bridge session's differential scene (bridge_session_vcmp_10en), played
// by the simulator: the lines that show each step of the session happened,
// from the clipboard to the club's and the taxi's messages both ways. The
// differential test plays the same file with the shipped DLL.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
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
  EXPECT_FALSE(std::any_of(trace.begin(), trace.end(),
                           [](const std::string& l) { return l.find("\"QLTA3 2 ") != std::string::npos; }))
      << "the step file is not read while a session runs";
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

}  // namespace
