// The examples of the docs, run through the plug-in's own code. A fenced
// block whose info string names a kind ("```club-control" or
// "```club-control NAME") is an example of that kind: it must parse as the
// plug-in parses it, and a named example must also give the result its doc
// states (the table below holds that result, or the records an output
// example is printed from). An info string of no known kind fails, so a
// misspelt kind is never skipped quietly; blocks without an info string or
// marked text, sh or json are prose (a status file whose example is
// checked is marked with its own kind).
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "beat/beat_map.h"
#include "beat/dj_clock_state.h"
#include "beat/dj_status.h"
#include "beat/music_tool.h"
#include "club/control_file.h"
#include "display/bordered_window.h"
#include "net/bridge_session.h"
#include "net/datagram.h"
#include "net/session_labels.h"
#include "net/session_token.h"
#include "net/token_hook.h"
#include "platform/files.h"
#include "platform/host/host_platform.h"
#include "sim/scenario/scenario.h"
#include "taxi/road_graph.h"
#include "taxi/step_protocol.h"
#include "tests/support/ini_reads.h"

namespace {

// One fenced block. kind and name are the first two whitespace-separated words after the
// backticks, and any further words are ignored.
struct Example {
  std::string where;  // file:line of the opening fence
  std::string kind;
  std::string name;  // empty when unnamed
  std::string text;  // the lines of the block, each ending in a line feed
};

// The fenced blocks of one markdown text.
std::vector<Example> BlocksOf(const std::string& file, const std::string& text) {
  // Every line that begins with three backticks toggles state: it closes the open block, whatever
  // follows the backticks, or else it opens a new one. A block left open at the end keeps every
  // line up to the end of the text.
  std::vector<Example> blocks;
  std::istringstream in(text);
  // This points into blocks. A block is only added while open is null, so no pointer taken before
  // an emplace_back is ever used after it.
  Example* open = nullptr;
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    if (line.rfind("```", 0) == 0) {
      if (open) {
        open = nullptr;
        continue;
      }
      std::istringstream info(line.substr(3));
      Example& e = blocks.emplace_back();
      e.where = file + ":" + std::to_string(number);
      // With a single word, name stays empty; with no word, kind is empty too and the block counts
      // as prose.
      info >> e.kind >> e.name;
      open = &e;
      continue;
    }
    // Lines outside any block are dropped.
    if (open) open->text += line + "\n";
  }
  return blocks;
}

// Reads README.md and every .md directly inside docs; subfolders are not searched. The where field
// keeps only the file name, not the folder.
std::vector<Example> DocExamples() {
  std::vector<Example> all;
  const std::filesystem::path root = QL_SOURCE_DIR;
  std::vector<std::filesystem::path> files = {root / "README.md"};
  for (const auto& entry : std::filesystem::directory_iterator(root / "docs"))
    if (entry.path().extension() == ".md") files.push_back(entry.path());
  for (const auto& path : files) {
    const std::string text = testing_support::ReadWholeTextFile(path.string());
    for (Example& e : BlocksOf(path.filename().string(), text)) all.push_back(std::move(e));
  }
  return all;
}

// Lines holding only spaces or tabs are dropped, so a command count is not thrown off by blank
// lines.
std::vector<std::string> NonBlankLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.find_first_not_of(" \t") != std::string::npos) lines.push_back(line);
  return lines;
}

// Hex digits in pairs, white space anywhere between them.
bool Bytes(const std::string& text, std::vector<uint8_t>& out) {
  std::string digits;
  for (char c : text)
    if (!std::isspace(static_cast<unsigned char>(c))) digits += c;
  // An odd number of digits fails. For example, "2f 62 7" leaves 5 digits.
  if (digits.size() % 2 != 0) return false;
  out.clear();
  for (size_t i = 0; i < digits.size(); i += 2) {
    unsigned v = 0;
    // The isxdigit checks reject pairs that sscanf's %x would still accept, such as a sign or an
    // "0x" start.
    if (std::sscanf(digits.substr(i, 2).c_str(), "%2x", &v) != 1 || !std::isxdigit(digits[i]) ||
        !std::isxdigit(digits[i + 1]))
      return false;
    out.push_back(static_cast<uint8_t>(v));
  }
  return true;
}

// Two lower-case digits per byte; b holds two digits and the terminating NUL.
std::string Hex(const uint8_t* p, size_t n) {
  std::string s;
  char b[3];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(b, sizeof(b), "%02x", p[i]);
    s += b;
  }
  return s;
}

// N consecutive bytes starting at first, wrapping at 256. For example, Run<16>(0x10) gives 0x10 to
// 0x1f.
template <size_t N>
std::array<uint8_t, N> Run(uint8_t first) {
  std::array<uint8_t, N> a{};
  for (size_t i = 0; i < N; ++i) a[i] = static_cast<uint8_t>(first + i);
  return a;
}

// What a check found wrong; empty when the example holds.
using Problems = std::string;
using CheckFn = std::function<Problems(const Example&)>;

// The names a check knew a result for, so that a renamed or dropped example
// shows up as missing instead of going unchecked.
std::map<std::string, std::set<std::string>>& ExpectedNames() {
  // A static that grows across every check call and is read only after all examples have run. Only
  // kinds whose check ran at least once add names here.
  static std::map<std::string, std::set<std::string>> names;
  return names;
}

template <typename T>
const T* Expected(const std::map<std::string, T>& table, const Example& e) {
  // Every name in the table is recorded on every call, even when this example's name is missing.
  // An unnamed example, or one whose name is not a key, gets nullptr, so for most kinds it is only
  // parsed.
  auto& names = ExpectedNames()[e.kind];
  for (const auto& [name, value] : table) names.insert(name);
  const auto it = table.find(e.name);
  return it == table.end() ? nullptr : &it->second;
}

// ---- the club's control file and session messages ----

using Commands = std::vector<std::pair<int32_t, int32_t>>;

// last starts at 0 for every example, so each block is read as a fresh file.
Problems ClubControl(const Example& e) {
  static const std::map<std::string, Commands> results = {
      {"panel", {{7, 1}, {2, 1}, {1, 229}, {12, 1}}},
  };
  uint64_t last = 0;
  const std::vector<club::ClubControlAction> read = club::ReadClubControlFile(e.text, last);
  // A line the reader skips or merges would give fewer actions than non-blank lines.
  if (read.size() != NonBlankLines(e.text).size()) return "not every line is a command";
  if (const Commands* want = Expected(results, e)) {
    Commands got;
    for (const auto& c : read) got.emplace_back(c.action, c.value);
    if (got != *want) return "other commands than the doc says";
  }
  return "";
}

// Each non-blank line must parse on its own as one message.
Problems ClubMessage(const Example& e) {
  for (const std::string& line : NonBlankLines(e.text))
    if (!club::ParseClubControlMessage(line)) return "no command: " + line;
  return "";
}

// ---- taxi steps, answers and the road graph ----

struct StepResult {
  uint64_t id;
  size_t points;
  uint64_t board, leave;
  bool drive;
  float speed;
  size_t windows;
  bool routeValid;
};

// Every line must parse. A named example must be a single line, and its fields are checked against
// the table; the speed is checked only when drive is set.
Problems TaxiStep(const Example& e) {
  static const std::map<std::string, StepResult> results = {
      {"board", {40, 0, 7, 0, false, 0, 0, false}},
      {"drive", {41, 3, 7, 0, true, 12, 1, true}},
      {"leave", {43, 0, 7, 8, false, 0, 0, false}},
  };
  const std::vector<std::string> lines = NonBlankLines(e.text);
  for (const std::string& line : lines) {
    taxi::TaxiStep step;
    if (!taxi::ParseTaxiStep(line, step)) return "no step: " + line;
  }
  if (const StepResult* want = Expected(results, e)) {
    if (lines.size() != 1) return "a named step example is one line";
    taxi::TaxiStep s;
    // The loop above has already parsed this same line, so the result is not checked again.
    taxi::ParseTaxiStep(lines[0], s);
    if (s.stepId != want->id || s.route.size() != want->points || s.boardRequestId != want->board ||
        s.leaveRequestId != want->leave || s.drive != want->drive || s.offsets.size() != want->windows ||
        (s.drive && s.driveSpeed != want->speed) || taxi::IsTaxiRouteValid(s.route) != want->routeValid)
      return "the step reads otherwise than the doc says";
  }
  return "";
}

// The four records FormatTaxiStatusLine reads; fields a case leaves unset keep their default
// values.
struct AnswerRecords {
  taxi::TaxiStepAck ack;
  taxi::BoardRequest board;
  taxi::LeaveRequest leave;
  taxi::TaxiDriveState drive;
};

std::map<std::string, AnswerRecords> AnswerCases() {
  std::map<std::string, AnswerRecords> cases;
  {
    AnswerRecords& r = cases["invalid"];
    r.ack.stepId = 5;
    r.ack.verdict = "invalid_request";
  }
  {
    // A drive under way with the player in the cab's back seat.
    AnswerRecords& r = cases["riding"];
    r.ack.stepId = 41;
    r.ack.probedMetres = 95;
    r.ack.verdict = "road";
    r.ack.cabSpeed = 0.24f;
    r.ack.inCab = 1;
    r.ack.pedState = 50;
    r.ack.heading = -1.5708f;
    r.ack.objective = 0;
    r.ack.door = 0;
    r.ack.visible = 1;
    r.ack.agents = 6;
    r.ack.cabFound = true;
    r.ack.cabPosition = {12.5f, -3, 10.7f};
    r.board.id = 7;
    r.board.result = 1;
    r.drive.lastDriveStepTick = 1000;
  }
  {
    AnswerRecords& r = cases["wall"];
    r.ack.stepId = 44;
    r.ack.probedMetres = 36;
    r.ack.verdict = "static_obstacle";
    r.ack.hit = true;
    r.ack.hitPoint = {36.5f, 0.25f, 10.8f};
    r.ack.hitModel = -1;
  }
  return cases;
}

Problems TaxiAnswer(const Example& e) {
  static const std::map<std::string, AnswerRecords> cases = AnswerCases();
  const AnswerRecords* r = Expected(cases, e);
  // An answer is output, so it can only be checked against records held here; an unnamed or
  // unknown answer example fails.
  if (!r) return "an answer example needs its records in this test";
  const std::string line = taxi::FormatTaxiStatusLine(r->ack, r->board, r->leave, r->drive);
  // e.text ends in a line feed, so the formatted line must end in one too for the two to match.
  return line == e.text ? "" : "the taxi prints " + line;
}

struct RoadTablesCase {
  std::vector<taxi::RoadNodeRecord> nodes;
  std::vector<uint16_t> neighbours;
  std::vector<int16_t> slotLinks;
  std::vector<taxi::RoadLinkRecord> links;
};

Problems RoadGraph(const Example& e) {
  // The lambda runs once, on the first call, and builds the table in place.
  static const std::map<std::string, RoadTablesCase> cases = [] {
    std::map<std::string, RoadTablesCase> m;
    // Two nodes 50 m apart on a two-way street (one lane each way) and a
    // third switched off.
    RoadTablesCase& c = m["street"];
    c.nodes = {{{0, 0, 10}, 0, 1, true}, {{0, 50, 10}, 1, 1, true}, {{50, 0, 10}, 2, 0, false}};
    c.neighbours = {1, 0};
    c.slotLinks = {0, 0};
    taxi::RoadLinkRecord link;
    link.x = 0;
    link.y = 25;
    link.directionX = 0;
    link.directionY = -1;
    link.lanesA = 1;
    link.lanesB = 1;
    c.links = {link};
    return m;
  }();
  const RoadTablesCase* c = Expected(cases, e);
  if (!c) return "a road graph example needs its tables in this test";
  taxi::TaxiRoadGraph graph;
  // The build's return value is not checked; any difference shows up in the formatted text
  // compared below.
  taxi::BuildTaxiRoadGraph({c->nodes, c->neighbours, c->slotLinks, c->links}, graph);
  const std::string text = taxi::FormatTaxiRoadGraph(c->nodes, graph.edges);
  return text == e.text ? "" : "the taxi writes\n" + text;
}

// ---- the beat map and the music tool ----

Problems BeatMap(const Example& e) {
  static const std::map<std::string, std::vector<double>> results = {
      {"three", {500, 944.4, 1388.9}},
  };
  beat::TextBeatMapStream in(e.text);
  std::vector<double> beats;
  // On refusal, r.line gives the line that was refused, and the test reports it.
  const beat::BeatMapResult r = beat::ParseBeatMap(in, beats);
  if (!r.ok()) return "refused at line " + std::to_string(r.line);
  // The doubles are compared exactly, so the parser must give exactly these values, such as 944.4.
  if (const auto* want = Expected(results, e); want && beats != *want) return "other beats than the doc says";
  return "";
}

Problems MusicToolCommand(const Example& e) {
  static const std::map<std::string, beat::MusicToolCommand> cases = [] {
    std::map<std::string, beat::MusicToolCommand> m;
    beat::MusicToolCommand& c = m["background"];
    c.program = L"C:\\Games\\Vice City\\QuorlatineMusic.exe";
    c.folder = L"C:\\Games\\Vice City";
    c.background = true;
    c.sourceFile = L"D:\\My Music\\track.flac";
    beat::MusicToolCommand& p = m["picker"];
    p.program = L"C:\\Games\\Vice City\\QuorlatineMusic.exe";
    p.folder = L"C:\\Games\\Vice City\\";
    // The picker's folder ends in a backslash and the background case's folder does not.
    p.passGameWindow = true;
    p.gameWindow = 0x40A2C;
    p.gamePid = 5172;
    return m;
  }();
  const beat::MusicToolCommand* c = Expected(cases, e);
  if (!c) return "a command example needs its command in this test";
  // nullopt means no command line could be built. The line is then turned into UTF-8 and given a
  // line feed so it can be compared with the block.
  const std::optional<std::wstring> line = beat::BuildMusicToolCommandLine(*c);
  if (!line) return "no command line";
  const std::string text = platform::Utf8FromWide(*line) + "\n";
  return text == e.text ? "" : "the plug-in builds " + text;
}

// ---- the DJ clock ----

struct ClockResult {
  double bpm;
  double beat;
};

Problems Osc(const Example& e) {
  static const std::map<std::string, ClockResult> results = {
      {"bpm", {128, 0}},
      {"bpm-bundle", {128, 0}},
      {"subdiv", {0, 1}},
  };
  std::vector<uint8_t> bytes;
  if (!Bytes(e.text, bytes)) return "not hex bytes";
  // A fresh clock for each example, committed at time 1000, so no earlier datagram affects it.
  beat::DjClockState state;
  if (!beat::CommitOscDatagram(state, bytes.data(), bytes.size(), 1000)) return "the DJ clock refuses it";
  // bpm and beat are compared exactly.
  if (const ClockResult* want = Expected(results, e); want && (state.bpm != want->bpm || state.beat != want->beat))
    return "the clock reads bpm " + std::to_string(state.bpm) + ", beat " + std::to_string(state.beat);
  return "";
}

Problems DjAudioStatus(const Example& e) {
  static const std::map<std::string, std::array<int64_t, 7>> results = {
      {"live", {3, 120, 80, 12, 1, 2, 7}},
  };
  std::vector<uint8_t> bytes;
  if (!Bytes(e.text, bytes)) return "not hex bytes";
  beat::DjAudioStatus s;
  if (!beat::ParseDjAudioStatus(bytes.data(), bytes.size(), 1000, s)) return "the DJ clock refuses it";
  // Compared in this order: state, delay, second delay, loss, beat sync, sync, sequence.
  const std::array<int64_t, 7> got = {s.state,    s.delayMs, s.secondDelayMs, s.lossPermille,
                                      s.beatSync, s.sync,    s.sequence};
  if (const auto* want = Expected(results, e); want && got != *want) return "other fields than the doc says";
  return "";
}

// The status file of a live clock with an audio bridge that waits for beat
// sync: 128 bpm, the beat 0.256 past (0.756 once shifted by half a beat),
// the last beat message 120 ms old.
Problems DjStatusJson(const Example& e) {
  static const std::map<std::string, beat::DjClockStatusInput> cases = [] {
    std::map<std::string, beat::DjClockStatusInput> m;
    beat::DjClockStatusInput& in = m["live"];
    in.live = true;
    in.nowMs = 100000;
    in.clock.bpm = 128;
    in.clock.beat = 0.256;
    // The clock's reference time is the status time itself, and the last beat message is 120
    // before it.
    in.clock.refMs = in.nowMs;
    in.clock.haveBeat = true;
    in.clock.lastBeatMessageMs = in.nowMs - 120;
    in.packets = 1234;
    in.audioKind = beat::kDjAudioLiveBeatWaiting;
    in.audioState = beat::kDjAudioLive;
    in.audioDelayMs = 85;
    in.audioLossPermille = 12;
    in.audioPackets = 99;
    in.audioRejected = 2;
    return m;
  }();
  const beat::DjClockStatusInput* in = Expected(cases, e);
  if (!in) return "a status example needs its input in this test";
  // A line feed is appended so the result can be compared with the block text.
  const std::string text = beat::FormatDjClockStatusJson(*in) + "\n";
  return text == e.text ? "" : "the plug-in writes " + text;
}

// ---- the bridge ----

// The figures of the bridge doc: token key 00..1f, client nonce 10..1f,
// server nonce 20..2f, session id 0x0000abcd.
const net::SessionKey kTokenKey = Run<32>(0x00);
// A plain array, not a HandshakeNonce; the key derivation takes it through data().
const net::HandshakeNonce kClientNonce = Run<16>(0x10);
const std::array<uint8_t, 16> kServerNonce = Run<16>(0x20);

Problems BridgeToken(const Example& e) {
  static const std::map<std::string, net::SessionToken> results = [] {
    std::map<std::string, net::SessionToken> m;
    net::SessionToken& t = m["example"];
    t.sessionId = 0xabcd;
    t.key = kTokenKey;
    t.host = "127.0.0.1";
    t.port = 4000;
    return m;
  }();
  // Every line is checked against the same expected token, so all lines of a named block must read
  // as that one token.
  for (const std::string& line : NonBlankLines(e.text)) {
    net::SessionToken t;
    if (!net::ParseSessionToken(line, t)) return "no token: " + line;
    if (const net::SessionToken* want = Expected(results, e);
        want && (t.sessionId != want->sessionId || t.key != want->key || t.host != want->host || t.port != want->port))
      return "the token reads otherwise than the doc says";
  }
  return "";
}

Problems BridgeKeys(const Example& e) {
  // The value is never read; the map only registers the name with Expected.
  static const std::map<std::string, bool> known = {{"reference", true}};
  if (!Expected(known, e)) return "a key example needs its inputs in this test";
  // Each direction's key comes from its own label over the same token key and nonces, and is
  // printed as 64 hex digits.
  const std::string c2b =
      Hex(net::DeriveDirectionKey(net::kClientToBridgeLabel, kTokenKey, kClientNonce, kServerNonce.data()).data(), 32);
  const std::string b2c =
      Hex(net::DeriveDirectionKey(net::kBridgeToClientLabel, kTokenKey, kClientNonce, kServerNonce.data()).data(), 32);
  const std::string text = "client-to-bridge key " + c2b + "\nbridge-to-client key " + b2c + "\n";
  return text == e.text ? "" : "the plug-in derives\n" + text;
}

struct DatagramResult {
  uint8_t kind;
  bool bridgeToClientKey;                // else the token key
  std::vector<net::WireRecord> records;  // of a data datagram
};

Problems BridgeDatagram(const Example& e) {
  static const std::map<std::string, DatagramResult> results = {
      {"server-hello", {net::kServerHello, false, {}}},
      {"club-command", {net::kDataDatagram, true, {{1, 1, 1, "12 1"}}}},
  };
  // The table says which key the tag was made with, so even an unnamed datagram cannot be checked
  // and fails.
  const DatagramResult* want = Expected(results, e);
  if (!want) return "a datagram example needs its key in this test";
  std::vector<uint8_t> b;
  if (!Bytes(e.text, b)) return "not hex bytes";
  net::DatagramHeader h;
  // The parsing calls take a signed 32-bit length.
  const auto n = static_cast<int32_t>(b.size());
  if (!net::ParseDatagramHeader(b.data(), n, h)) return "the header is refused";
  // A server hello is tagged with the token key itself; a data datagram is tagged with the derived
  // bridge-to-client key.
  const net::SessionKey key = want->bridgeToClientKey ? net::DeriveDirectionKey(net::kBridgeToClientLabel, kTokenKey,
                                                                                kClientNonce, kServerNonce.data())
                                                      : kTokenKey;
  // The tag is checked over the whole datagram before any payload field is read.
  if (!net::VerifyPacketTag(b.data(), n, key)) return "the tag does not check";
  if (h.kind != want->kind || h.sessionId != 0xabcd) return "another kind or session than the doc says";
  const uint8_t* p = b.data() + net::kDatagramHeaderSize;
  if (h.kind == net::kServerHello) {
    // The client nonce answered, the server nonce, epoch 7 and heartbeat 0.
    if (n != net::kServerHelloSize) return "a server hello is 70 bytes";
    // Payload layout: the client nonce at 0, the server nonce at 16, a little-endian u32 at 32 and
    // a u16 at 36.
    if (!std::equal(kClientNonce.begin(), kClientNonce.end(), p) ||
        !std::equal(kServerNonce.begin(), kServerNonce.end(), p + 16) || net::ReadU32LE(p + 32) != 7 ||
        net::ReadU16LE(p + 36) != 0)
      return "another payload than the doc says";
  } else {
    std::vector<net::WireRecord> records;
    // The records get the bytes left once the minimum datagram size is taken off.
    if (!net::SessionChannel::ParseRecords(p, n - net::kMinDatagramSize, records)) return "the records are refused";
    if (records.size() != want->records.size()) return "another number of records than the doc says";
    for (size_t i = 0; i < records.size(); ++i) {
      const net::WireRecord &r = records[i], &w = want->records[i];
      if (r.kind != w.kind || r.tag != w.tag || r.sequence != w.sequence || r.text != w.text)
        return "record " + std::to_string(i) + " reads otherwise than the doc says";
    }
  }
  return "";
}

// The status file of a session that is up: 12 datagrams sent, 9 received.
Problems NetStatusJson(const Example& e) {
  // Only the name is registered; the session below is the same for every example.
  static const std::map<std::string, bool> known = {{"up", true}};
  if (!Expected(known, e)) return "a status example needs its session in this test";
  net::BridgeSession s;
  s.state = net::kSessionUp;
  s.sessionId = 0xabcd;
  s.bridgeHost = "127.0.0.1";
  s.bridgePort = 4000;
  s.welcomes = 1;
  s.sent = 12;
  s.received = 9;
  net::TokenHookState& hook = net::GetTokenHookState();
  const bool installed = hook.installed;
  // The global hook state is set to installed only for the formatting and then put back, so no
  // other test sees the change.
  hook.installed = true;
  const std::string text = net::FormatSessionStatusJson(s) + "\n";
  hook.installed = installed;
  return text == e.text ? "" : "the plug-in writes " + text;
}

// ---- the simulator's scenarios ----

struct ScenarioResult {
  uint64_t frames;
  size_t objects, inputs;
};

Problems Scenario(const Example& e) {
  static const std::map<std::string, ScenarioResult> results = {{"dj", {120, 2, 6}}, {"bridge", {12, 0, 2}}};
  scenario::Scenario sc;
  std::string error;
  // The parser's own error message becomes the problem that is reported.
  if (!scenario::ParseScenario(e.text, sc, error)) return error;
  if (const ScenarioResult* want = Expected(results, e);
      want && (sc.frames != want->frames || sc.objects.size() != want->objects || sc.inputs.size() != want->inputs))
    return "the scenario reads otherwise than the doc says";
  return "";
}

// ---- wndmode.ini ----

Problems WndmodeIni(const Example& e) {
  static const std::map<std::string, bool> results = {{"border", true}, {"borderless", false}, {"windowed-off", false}};
  const bool* want = Expected(results, e);
  if (!want) return "a wndmode.ini example needs its verdict in this test";
  // mkdtemp replaces the XXXXXX in place, so the pattern must be a writable array.
  char pattern[] = "/tmp/ql_wndmode_XXXXXX";
  const char* dir = ::mkdtemp(pattern);
  if (!dir) return "no temporary folder";
  const std::string folder = std::string(dir) + "/";
  std::string crlf;
  // Line feeds become CR LF, so the file is read as a Windows-written one.
  for (char c : e.text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  platform::WriteWholeFile(platform::WideFromUtf8(folder + "wndmode.ini"), crlf.data(), crlf.size());
  // The game path points into the temporary folder, so the reader looks for wndmode.ini there.
  // Both the path and the folder are cleared before returning.
  platform::host::SetGameExecutablePath(folder + "gta-vc.exe");
  std::string reason;
  const bool border = display::ReadWndmodeBorder(reason);
  platform::host::SetGameExecutablePath("");
  std::filesystem::remove_all(folder);
  return border == *want ? ""
                         : "the plug-in reads a border " + std::string(border ? "on" : "off") + " (" + reason + ")";
}

// Maps each info-string kind to its check. Every kind listed here must appear at least once in the
// docs.
const std::map<std::string, CheckFn>& Checks() {
  static const std::map<std::string, CheckFn> checks = {
      {"club-control", ClubControl},
      {"club-message", ClubMessage},
      {"taxi-step", TaxiStep},
      {"taxi-answer", TaxiAnswer},
      {"road-graph", RoadGraph},
      {"beat-map", BeatMap},
      {"music-tool-command", MusicToolCommand},
      {"osc", Osc},
      {"dj-audio-status", DjAudioStatus},
      {"bridge-token", BridgeToken},
      {"bridge-keys", BridgeKeys},
      {"bridge-datagram", BridgeDatagram},
      {"net-status-json", NetStatusJson},
      {"dj-status-json", DjStatusJson},
      {"wndmode-ini", WndmodeIni},
      {"scenario", Scenario},
  };
  return checks;
}

// Blocks that are prose, not examples.
const std::set<std::string> kProse = {"", "text", "sh", "json"};

}  // namespace

TEST(DocExamples, EveryExampleParsesAndGivesWhatItsDocSays) {
  const std::vector<Example> examples = DocExamples();
  std::map<std::string, std::set<std::string>> seen;
  for (const Example& e : examples) {
    // Prose blocks are skipped and do not count as seen.
    if (kProse.count(e.kind)) continue;
    const auto check = Checks().find(e.kind);
    if (check == Checks().end()) {
      ADD_FAILURE() << e.where << ": no example kind \"" << e.kind << "\"";
      continue;
    }
    // The example is recorded before its check runs, so a failing example still counts as present.
    seen[e.kind].insert(e.name);
    const Problems p = check->second(e);
    EXPECT_EQ(p, "") << e.where << " (" << e.kind << " " << e.name << ")\n" << e.text;
  }
  // Every kind is used, and every result this test holds belongs to an example.
  for (const auto& [kind, fn] : Checks()) EXPECT_TRUE(seen.count(kind)) << "no example of kind " << kind;
  // This runs after the loop, since ExpectedNames is only filled while the checks run. seen[kind]
  // inserts an empty set for a kind that never occurred, so the missing name is still reported.
  for (const auto& [kind, names] : ExpectedNames())
    for (const std::string& name : names)
      EXPECT_TRUE(seen[kind].count(name)) << "no example \"" << kind << " " << name << "\" in the docs";
}

// The reader of the blocks: kinds, names and text as the docs write them.
TEST(DocExamples, BlocksAreReadWithTheirKindAndName) {
  // Three fences open three blocks: a named club-control block, a block with no info string, and
  // an unnamed osc block.
  const std::vector<Example> blocks =
      BlocksOf("x.md", "text\n```club-control panel\n1 7 1\n\n2 2 1\n```\n```\nplain\n```\n```osc\nff\n```\n");
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_EQ(blocks[0].where, "x.md:2");
  EXPECT_EQ(blocks[0].kind, "club-control");
  EXPECT_EQ(blocks[0].name, "panel");
  // A blank line inside a block is kept in its text.
  EXPECT_EQ(blocks[0].text, "1 7 1\n\n2 2 1\n");
  EXPECT_EQ(blocks[1].kind, "");
  EXPECT_EQ(blocks[2].kind, "osc");
  EXPECT_EQ(blocks[2].name, "");
  // And a check refuses an example that stopped parsing.
  Example broken{"x.md:1", "club-control", "", "1 7\n"};
  // Any nonempty problem passes here, whether the line failed to parse or gave a different count.
  EXPECT_NE(ClubControl(broken), "");
  Example odd{"x.md:1", "osc", "", "2f 62 7\n"};
  // Five hex digits are an odd count, so Bytes refuses them before the clock sees anything.
  EXPECT_NE(Osc(odd), "");
}
