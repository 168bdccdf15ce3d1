// Club control and the club's status outputs: the command parsers, the
// control file's sequence rules, the session's commands, the actions that
// reach the cast (door, party reset, respawn and death orders) and the
// layout, crowd and UI state outputs.
#include "club/club_control.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "club/club_events.h"
#include "club/club_security.h"
#include "club/local_crowd.h"
#include "club/state.h"
#include "core/frame_context.h"
#include "core/state.h"
#include "game/addresses.h"
#include "net/bridge_session.h"
#include "net/session_channel.h"
#include "net/session_record.h"
#include "platform/files.h"
#include "platform/host/host_platform.h"
#include "platform/input.h"
#include "tests/support/club_world.h"
#include "tests/support/json/json_reader.h"
#include "tests/support/plugin_state.h"
#include "tests/support/unreadable_file.h"

namespace {

using club::ActorRecord;
using club::Club;
using club::ClubControlAction;
using club::Vec3;

// Counts log lines equal to the whole given text, so a line that only starts with it is not
// counted.
size_t Count(const std::vector<std::string>& lines, const std::string& line) {
  return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
}

// ---- the parsers

TEST(ClubControlParse, MessagesAreExactlyTwoIntegers) {
  // One parse case. Action and value are compared only when ok is true, so the rejected cases
  // carry zeros.
  struct Case {
    const char* text;
    bool ok;
    int32_t action;
    int32_t value;
  };
  // The accepted forms show that spaces, tabs and a trailing CR/LF around the numbers are skipped,
  // a single plus sign is taken and -2147483648 still fits an int32. The rejected ones cover a
  // missing or third number, trailing letters, 2147483648 (one past the int32 maximum), a doubled
  // sign, hex and a decimal point.
  const Case cases[] = {
      {"12 1", true, 12, 1},  {" \t3\t-4 \r\n", true, 3, -4},
      {"+5 +6", true, 5, 6},  {"1 -2147483648", true, 1, std::numeric_limits<int32_t>::min()},
      {"", false, 0, 0},      {"5", false, 0, 0},
      {"5 x", false, 0, 0},   {"5 6x", false, 0, 0},
      {"5 6 7", false, 0, 0}, {"2147483648 1", false, 0, 0},
      {"+-5 1", false, 0, 0}, {"0x10 1", false, 0, 0},
      {"1.5 2", false, 0, 0},
  };
  // has_value must agree with ok before any field is read; a rejected case stops there.
  for (const Case& c : cases) {
    const std::optional<ClubControlAction> got = club::ParseClubControlMessage(c.text);
    ASSERT_EQ(got.has_value(), c.ok) << c.text;
    if (!got) continue;
    EXPECT_EQ(got->action, c.action) << c.text;
    EXPECT_EQ(got->value, c.value) << c.text;
  }
}

TEST(ClubControlParse, FileLinesAreASequenceAndTwoIntegers) {
  const auto line = [](const char* text) { return club::ParseClubControlLine(text); };
  // A file line has an unsigned 64-bit sequence before the two integers. 18446744073709551615, the
  // largest value that fits, is accepted, and a trailing CR is allowed.
  ASSERT_TRUE(line("18446744073709551615 7 -1"));
  EXPECT_EQ(line("18446744073709551615 7 -1")->sequence, std::numeric_limits<uint64_t>::max());
  EXPECT_EQ(line("3 12 1\r")->command.action, 12);
  // Rejected: a negative sequence, one past the 64-bit maximum, two or four fields, a non-numeric
  // sequence, trailing letters and a blank line.
  for (const char* bad : {"-1 7 1", "18446744073709551616 7 1", "1 7", "1 7 1 9", "a 7 1", "1 7 1x", "  "})
    EXPECT_FALSE(line(bad)) << bad;
}

TEST(ClubControlParse, FileSequenceRules) {
  // last is the highest sequence applied so far. ReadClubControlFile takes it by reference,
  // returns only lines above it and raises it as it goes.
  uint64_t last = 0;
  // A repeated sequence, a 0, a lower one and a bad line are all skipped.
  std::vector<ClubControlAction> got =
      club::ReadClubControlFile("5 4 1\n5 6 1\n0 9 1\nnonsense\n3 3 0\n\n6 1 229\n7 1 230", last);
  // Traced: "5 4 1" is applied and last becomes 5. "5 6 1" repeats 5, "0 9 1" has 0, "nonsense"
  // does not parse, "3 3 0" is below 5 and the blank line is skipped. "6 1 229" is applied (last
  // 6), and "7 1 230" has no newline yet.
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].action, 4);
  EXPECT_EQ(got[1].action, 1);
  EXPECT_EQ(got[1].value, 229);
  EXPECT_EQ(last, 6u) << "the unended last line waits";
  // The same text, now ending in a newline, is read again from the start. Every line up to 6 is
  // not above last, so only the now-complete sequence 7 comes back.
  got = club::ReadClubControlFile("5 4 1\n5 6 1\n0 9 1\nnonsense\n3 3 0\n\n6 1 229\n7 1 230\n", last);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].value, 230);
  EXPECT_EQ(last, 7u);

  // A line of up to 256 bytes is read; a longer one is no command.
  const auto padded = [](const char* sequence, size_t length) {
    std::string line = std::string(sequence) + " 6 1";
    // length counts the bytes before the newline, which is added after the padding.
    return line + std::string(length - line.size(), ' ') + "\n";
  };
  // Three padded lines: "1" at 257 bytes before its newline is too long, "2" at 256 is read, and
  // "3" at 10000 is dropped. That leaves one command and last at 2.
  last = 0;
  got = club::ReadClubControlFile(padded("1", 257) + padded("2", 256) + padded("3", 10000), last);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(last, 2u);
}

// ---- the club's world

// The club running on 1.0 EN, its animation blocks in memory and the player
// in the room.
struct ControlWorld : ::testing::Test {
  clubworld::ClubWorld world{40};
  CPed* player = nullptr;
  // The clock starts well above zero, so later subtractions of small offsets such as now - 1234
  // stay positive.
  uint64_t now = 500000;

  void SetUp() override {
    Club().LocalCrowd = 1;
    platform::host::SetTickMs(now);
    // Both animation blocks are put in memory before any crowd frame runs.
    world.LoadAnimBlock(sim::ClubGame::kStripBlock);
    world.LoadAnimBlock(sim::ClubGame::kRiotBlock);
    player = world.AddPlayer({480.0f, -70.0f, 10.4f});
    // Actor returns a reference into ClubActors, and tests hold several such references. Reserving
    // 16 slots keeps a later push_back from reallocating the vector and leaving earlier references
    // dangling, so a test may add no more than 16 records.
    Club().ClubActors.reserve(16);
  }
  // Keeps now and the host tick in step, since the code under test reads the host tick rather than
  // now.
  void Advance(uint64_t ms) {
    now += ms;
    platform::host::SetTickMs(now);
  }
  std::string ControlPath() const { return world.folder() + "QuorlatineClubControl.txt"; }
  void WriteControl(const std::string& text) { platform::WriteWholeFile(ControlPath(), text.data(), text.size()); }
  void AppendControl(const std::string& text) { platform::AppendFile(ControlPath(), text.data(), text.size()); }
  // As a careful panel writes: a new file beside it, renamed over it.
  void ReplaceControl(const std::string& text) {
    // The text goes to a ".new" file that is then renamed over the control file, as a panel
    // writing a new copy beside the old one would do.
    const std::string fresh = ControlPath() + ".new";
    platform::WriteWholeFile(fresh, text.data(), text.size());
    platform::ReplaceFileWith(platform::WideFromUtf8(fresh), platform::WideFromUtf8(ControlPath()));
  }
  // The result of std::remove is ignored, so removing a control file that is not there does
  // nothing.
  void RemoveControl() { std::remove(ControlPath().c_str()); }
  // One poll of the control, 75 ms after the last one.
  void Poll() {
    // 75 ms is the smallest gap after which ApplyClubControl reads again (the 40 ms check below
    // reads nothing), so every Poll is a real read.
    Advance(75);
    club::ApplyClubControl();
  }
  // Applies one action at once at now, bypassing the file, the session and the poll gap.
  void Apply(int32_t action, int32_t value) { club::ApplyClubControlAction({action, value}, now); }
  // One crowd frame at `now`, then 50 ms.
  void Frame() {
    // Runs UpdateLocalCrowd at the current tick, steps the world 0.05 s and moves the clock 50 ms
    // to match. Two frames therefore span 100 ms, more than one 75 ms poll gap.
    core::FrameContext frame;
    frame.tickMs = now;
    frame.windowInFront = platform::IsOwnWindowInFront();
    club::UpdateLocalCrowd(frame);
    world.Step(0.05f);
    Advance(50);
  }
  // Places a ped of the model at `at` and a record whose home is that spot. The returned reference
  // points into ClubActors and stays valid only while the reserve above holds.
  ActorRecord& Actor(int32_t model, Vec3 at) {
    CPed* ped = world.AddPed(static_cast<int16_t>(model));
    ped->entity.placement.pos = {at.x, at.y, at.z};
    ActorRecord r;
    r.model = model;
    r.home = at;
    r.ped = ped;
    r.handle = world.HandleOf(ped);
    Club().ClubActors.push_back(r);
    return Club().ClubActors.back();
  }
  net::BridgeSession& SessionUp() {
    // Enabled with the state up, the session is the only control source, and the UI line goes to
    // its channel instead of a file.
    net::BridgeSession& s = net::GetBridgeSession();
    s.enabled = true;
    s.state = net::kSessionUp;
    return s;
  }
  std::string Read(const char* name) const { return testing_support::ReadStatusFile(world.folder() + name); }
};

TEST_F(ControlWorld, ControlFileSequenceNewlineAndRestart) {
  // The first poll applies "5 4 1" (cleanView 1) and skips "5 6 1" because sequence 5 was already
  // used. It leaves "6 1 230" because that line has no newline yet; 228 is the dance before any
  // choice.
  WriteControl("5 4 1\n5 6 1\n6 1 230");
  Poll();
  EXPECT_EQ(Club().control.cleanView, 1);
  EXPECT_EQ(Club().control.hideHints, 0) << "the same sequence again";
  EXPECT_EQ(Club().control.selectedDance, 228) << "its line has not ended";

  WriteControl("5 4 1\n5 6 1\n6 1 230\n");
  // Only 40 ms after the last poll, ApplyClubControl reads nothing and sequence 6 still waits. The
  // Poll after it, 115 ms on, applies it.
  Advance(40);
  club::ApplyClubControl();
  EXPECT_EQ(Club().control.selectedDance, 228) << "polled at most every 75 ms";
  Poll();
  EXPECT_EQ(Club().control.selectedDance, 230);
  // Polling an unchanged file again applies nothing twice, so each log line appears exactly once.
  Poll();
  EXPECT_EQ(Count(world.Log(), "Club GUI action=1 value=230"), 1u);
  EXPECT_EQ(Count(world.Log(), "Club GUI action=4 value=1"), 1u);

  // A shorter file counts from 1 again.
  WriteControl("1 7 1\n");
  // "1 7 1\n" is shorter than the previous file, so counting starts from 1 again. Action 7 sets
  // GUI focus, a pending release and a release time 350 ms ahead.
  Poll();
  EXPECT_EQ(Club().control.guiFocus, 1);
  EXPECT_EQ(Club().control.guiReleasePending, 1);
  EXPECT_EQ(Club().control.guiReleaseAt, now + 350);

  // Dances outside 226..232 are ignored, yet logged.
  WriteControl("1 7 1\n2 1 225\n3 1 233\n4 1 226\n5 1 232\n6 1 231\n7 1 -1\n");
  // Dances 225, 233 and -1 fall outside 226..232, so the last kept value is 231 from sequence 6.
  // This file is longer than the previous one, so sequences 2..7 follow on from 1.
  Poll();
  EXPECT_EQ(Club().control.selectedDance, 231);
  // The file is shorter again, so counting restarts at 1, but both dances are out of range and 231
  // stays.
  WriteControl("1 1 225\n2 1 233\n");
  Poll();
  EXPECT_EQ(Club().control.selectedDance, 231);
  // Out-of-range dances still reach the log, each at least once.
  for (const char* line : {"Club GUI action=1 value=225", "Club GUI action=1 value=233", "Club GUI action=1 value=-1"})
    EXPECT_GE(Count(world.Log(), line), 1u) << line;
}

// ---- the control file under stress

// The values of the "Club GUI action=" lines of an action, in log order.
std::vector<int32_t> AppliedValues(const std::vector<std::string>& log, int32_t action, size_t from = 0) {
  // Each matching line's value is read with std::stoi after the fixed prefix. from lets a caller
  // skip earlier log lines.
  const std::string head = "Club GUI action=" + std::to_string(action) + " value=";
  std::vector<int32_t> out;
  for (size_t i = from; i < log.size(); ++i)
    if (log[i].rfind(head, 0) == 0) out.push_back(std::stoi(log[i].substr(head.size())));
  return out;
}

// A panel that appends all evening: each poll reads what was added and the
// few bytes right before it, never the file again.
TEST_F(ControlWorld, AFileGrowingPastTenMegabytesIsReadOnce) {
  // Mostly lines that are no command, a command closing each piece.
  const std::string filler = "0 8 0" + std::string(240, ' ') + "\n";
  // size mirrors the file length and polls counts the reads; together they bound how much may be
  // read.
  uint64_t size = 0;
  uint64_t polls = 0;
  int32_t sequence = 0;
  const uint64_t before = platform::host::InputFileBytesRead();
  // Each piece is 400 filler lines of 246 bytes with sequence 0, which is never applied, plus one
  // command whose value equals its sequence. That is about 98.4 KB per piece, with one poll after
  // each, until the file passes 10.5 MiB.
  while (size < 10u * 1024u * 1024u + 512u * 1024u) {
    std::string piece;
    for (int i = 0; i < 400; ++i) piece += filler;
    ++sequence;
    piece += std::to_string(sequence) + " 8 " + std::to_string(sequence) + "\n";
    AppendControl(piece);
    size += piece.size();
    Poll();
    ++polls;
  }
  // Every byte was read at least once. Beyond that, each poll rereads at most
  // kClubControlResumeCheckBytes, the bytes just before the point where it resumed.
  const uint64_t read = platform::host::InputFileBytesRead() - before;
  EXPECT_GE(read, size);
  EXPECT_LE(read, size + polls * club::kClubControlResumeCheckBytes);
  // The expected values are 1..sequence in order, so every command is applied once and none is
  // lost between polls.
  std::vector<int32_t> expected(static_cast<size_t>(sequence));
  for (int32_t i = 0; i < sequence; ++i) expected[static_cast<size_t>(i)] = i + 1;
  EXPECT_EQ(AppliedValues(world.Log(), 8), expected);

  // Unchanged: only the bytes before the resume point are looked at.
  const uint64_t idle = platform::host::InputFileBytesRead();
  // With nothing appended, a poll reads exactly the check bytes before the resume point and
  // applies nothing.
  Poll();
  EXPECT_EQ(platform::host::InputFileBytesRead() - idle, club::kClubControlResumeCheckBytes);
  EXPECT_EQ(AppliedValues(world.Log(), 8).size(), static_cast<size_t>(sequence));
}

TEST_F(ControlWorld, AFileAboveTheLimitIsRefusedWithOneLine) {
  // Builds text of exactly size bytes: the line, then spaces.
  const auto sized = [](const char* line, uint64_t size) {
    std::string text(line);
    return text + std::string(size - text.size(), ' ');
  };
  const uint64_t before = platform::host::InputFileBytesRead();
  // One byte over kClubControlFileMaxBytes: two polls leave hideHints at 0, read no byte at all,
  // and log the refusal once while the file stays too big.
  WriteControl(sized("1 6 1\n", club::kClubControlFileMaxBytes + 1));
  Poll();
  Poll();
  EXPECT_EQ(Club().control.hideHints, 0);
  EXPECT_EQ(platform::host::InputFileBytesRead(), before) << "not a byte read";
  const std::string refusal = "Club control file larger than 16777216 bytes; not read";
  EXPECT_EQ(Count(world.Log(), refusal), 1u);

  // A file within the limit is read as usual and re-arms the refusal, so the next oversized file
  // logs it a second time.
  WriteControl("1 6 1\n");
  Poll();
  EXPECT_EQ(Club().control.hideHints, 1);
  // Said again once an allowed file was read in between.
  WriteControl(sized("2 4 1\n", club::kClubControlFileMaxBytes + 1));
  Poll();
  Poll();
  EXPECT_EQ(Club().control.cleanView, 0);
  EXPECT_EQ(Count(world.Log(), refusal), 2u);
  // A file of exactly the limit is read.
  WriteControl(sized("3 4 1\n", club::kClubControlFileMaxBytes));
  // A file of exactly kClubControlFileMaxBytes is read, so the limit is inclusive. Its sequence 3
  // is above the 1 applied last.
  Poll();
  EXPECT_EQ(Club().control.cleanView, 1);
}

// The commands of the "Club GUI action=" lines from a place of the log on,
// as "action value".
std::vector<std::string> AppliedCommands(const std::vector<std::string>& log, size_t from) {
  // Turns "Club GUI action=A value=V" into "A V": A runs to the first space after the prefix, and
  // V follows the first '='.
  const std::string head = "Club GUI action=";
  std::vector<std::string> out;
  for (size_t i = from; i < log.size(); ++i) {
    if (log[i].rfind(head, 0) != 0) continue;
    const std::string rest = log[i].substr(head.size());
    out.push_back(rest.substr(0, rest.find(' ')) + " " + rest.substr(rest.find('=') + 1));
  }
  return out;
}

// A panel caught between its truncation and its write, or between a delete
// and a new file. A file shorter than at the poll before (a missing one is
// empty) starts the count again and is read from its start in that poll; a
// file that only grew, or was written again with the lines read plus more,
// gives each command once.
TEST_F(ControlWorld, TheRewriteRaceFollowsEveryFileSeenShorter) {
  // The ways a step changes the control path: written in place, appended to, renamed over,
  // deleted, replaced by a folder (present but not openable as a file), or made unreadable.
  enum Kind { kWrite, kAppend, kReplace, kRemove, kFolder, kUnreadable };
  struct Step {
    Kind kind;
    const char* text;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    // The commands expected in the log for the case, in order, as AppliedCommands returns them.
    std::vector<std::string> applied;
  };
  // Traced on the first case: after "1 8 10\n2 8 20\n" the empty file is shorter, so the next file
  // counts from 1, and 10 and 20 are applied again before 30. In the folder and unreadable cases
  // nothing repeats, so those are not treated as a shorter file.
  const std::vector<Case> cases = {
      {"emptied in place for one poll: counted again",
       {{kWrite, "1 8 10\n2 8 20\n"}, {kWrite, ""}, {kWrite, "1 8 10\n2 8 20\n3 8 30\n"}},
       {"8 10", "8 20", "8 10", "8 20", "8 30"}},
      {"rewritten in place, caught inside its first line",
       {{kWrite, "1 8 10\n"}, {kWrite, "1 8"}, {kWrite, "1 8 10\n2"}, {kWrite, "1 8 10\n2 8 20\n"}},
       {"8 10", "8 10", "8 20"}},
      {"appended to, caught inside a line",
       {{kWrite, "1 8 10\n2 8"}, {kAppend, " 20\n3"}, {kAppend, " 8 30\n"}},
       {"8 10", "8 20", "8 30"}},
      {"a shorter file starting at 1",
       {{kWrite, "1 8 10\n2 8 20\n3 8 30\n"}, {kWrite, "1 8"}, {kWrite, "1 8 40\n"}, {kAppend, "2 8 50\n"}},
       {"8 10", "8 20", "8 30", "8 40", "8 50"}},
      {"deleted for one poll: counted again",
       {{kWrite, "1 8 10\n2 8 20\n"}, {kRemove, ""}, {kWrite, "1 8 10\n2 8 20\n3 8 30\n"}},
       {"8 10", "8 20", "8 10", "8 20", "8 30"}},
      {"there but not to be opened for one poll",
       {{kWrite, "1 8 10\n2 8 20\n"}, {kFolder, ""}, {kWrite, "1 8 10\n2 8 20\n3 8 30\n"}},
       {"8 10", "8 20", "8 30"}},
      {"there but not to be read for one poll",
       {{kWrite, "1 8 10\n2 8 20\n"}, {kUnreadable, ""}, {kWrite, "1 8 10\n2 8 20\n3 8 30\n"}},
       {"8 10", "8 20", "8 30"}},
      {"renamed over by a copy with more lines",
       {{kReplace, "1 8 10\n"}, {kReplace, "1 8 10\n2 8 20\n"}, {kReplace, "1 8 10\n2 8 20\n3 8 30\n"}},
       {"8 10", "8 20", "8 30"}},
      {"emptied, then a longer new session from 1",
       {{kWrite, "1 8 10\n2 8 20\n"}, {kWrite, ""}, {kWrite, "1 8 50\n2 8 70\n3 8 60\n"}},
       {"8 10", "8 20", "8 50", "8 70", "8 60"}},
      {"half a line, then a longer new session from 1",
       {{kWrite, "1 8 10\n2 8 20\n"}, {kWrite, "1 8"}, {kWrite, "1 8 50\n2 8 70\n3 8 60\n"}},
       {"8 10", "8 20", "8 50", "8 70", "8 60"}},
      {"deleted, then a longer new session from 1",
       {{kWrite, "1 8 10\n2 8 20\n"}, {kRemove, ""}, {kWrite, "1 8 50\n2 8 70\n3 8 60\n"}},
       {"8 10", "8 20", "8 50", "8 70", "8 60"}},
      {"rewritten with the same lines, one more each time",
       {{kWrite, "1 8 10\n"}, {kWrite, "1 8 10\n2 8 20\n"}, {kWrite, "1 8 10\n2 8 20\n3 8 30\n"}},
       {"8 10", "8 20", "8 30"}},
      // A new session that begins with the old one's bytes.
      {"emptied, then a new session whose first line is the old one's",
       {{kWrite, "1 5 0\n"}, {kWrite, ""}, {kWrite, "1 5 0\n2 6 1\n"}},
       {"5 0", "5 0", "6 1"}},
      {"deleted, then a new session whose first line is the old one's",
       {{kWrite, "1 14 0\n"}, {kRemove, ""}, {kWrite, "1 14 0\n2 1 228\n"}},
       {"14 0", "14 0", "1 228"}},
      {"seen half a line on, then replaced by a shorter new session",
       {{kWrite, "1 4 1\n2 6"}, {kReplace, "1 7 1\n"}},
       {"4 1", "7 1"}},
  };
  // Named folder because kFolder steps make a directory at the control file's own path.
  const std::string folder = ControlPath();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a fresh reader and no file, so it starts with no sequence and no remembered
    // length.
    Club().controlReader = club::ClubControlReader{};
    RemoveControl();
    // Only log lines from this case on are compared.
    const size_t from = world.Log().size();
    for (const Step& step : c.steps) {
      ::rmdir(folder.c_str());
      // Declared inside the step, so its lifetime spans exactly this step's two polls.
      std::optional<testing_support::UnreadableFile> unreadable;  // for this step's polls
      switch (step.kind) {
        case kWrite: WriteControl(step.text); break;
        case kAppend: AppendControl(step.text); break;
        case kReplace: ReplaceControl(step.text); break;
        case kRemove: RemoveControl(); break;
        case kFolder:
          RemoveControl();
          ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
          break;
        case kUnreadable:
          unreadable.emplace(ControlPath());
          ASSERT_TRUE(unreadable->Made());
          break;
      }
      // Two polls per step: the first reads the change, and the second shows that an unchanged
      // file adds nothing.
      Poll();
      Poll();
    }
    ::rmdir(folder.c_str());
    EXPECT_EQ(AppliedCommands(world.Log(), from), c.applied);
  }
  // The last case's "1 7 1" came as a shorter replacement and so was applied, leaving GUI focus
  // on.
  EXPECT_EQ(Club().control.guiFocus, 1) << "the last case's new session took the input";
}

// A burst beyond a poll's share waits for the next polls, in file order,
// with the session's commands after the file's.
TEST_F(ControlWorld, ABurstWaitsForLaterPollsInOrder) {
  net::BridgeSession& s = net::GetBridgeSession();
  s.enabled = true;  // enabled but idle: the file is read as well
  // Three session commands wait while the file holds 150.
  for (int32_t v : {1001, 1002, 1003}) s.inbound.push_back({net::kTagClubControl, "8 " + std::to_string(v), 1});
  std::string text;
  for (int32_t i = 1; i <= 150; ++i) text += std::to_string(i) + " 8 " + std::to_string(i) + "\n";
  WriteControl(text);
  std::vector<size_t> perPoll;
  for (int poll = 0; poll < 4; ++poll) {
    const size_t before = AppliedValues(world.Log(), 8).size();
    Poll();
    perPoll.push_back(AppliedValues(world.Log(), 8).size() - before);
  }
  // A poll applies at most 64 commands. The file gives 64, then 64, then its last 22 plus the 3
  // session commands make 25, and the fourth poll finds nothing left.
  EXPECT_EQ(perPoll, (std::vector<size_t>{64, 64, 25, 0}));
  std::vector<int32_t> expected;
  for (int32_t i = 1; i <= 150; ++i) expected.push_back(i);
  for (int32_t v : {1001, 1002, 1003}) expected.push_back(v);
  EXPECT_EQ(AppliedValues(world.Log(), 8), expected);
  // Each session command is removed from inbound once it is applied.
  EXPECT_TRUE(s.inbound.empty());
}

// An event line whose file cannot be written (a folder in its place) is kept
// and written on a later club frame.
TEST_F(ControlWorld, AnEventLineTheFileDoesNotTakeWaitsForTheNextFrame) {
  const std::string path = world.folder() + "QuorlatineClubImpact.txt";
  // A directory at the event file's path makes every write of it fail.
  ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
  // The line carries the time it was sent, so even when written three frames later it still starts
  // with sentAt.
  const uint64_t sentAt = now;
  club::SendClubEvent(net::kTagClubImpact, Club().impactEventFile, 3);
  Frame();
  Frame();
  // After two failing frames the line is still pending, and the log line about it appears only
  // once.
  EXPECT_TRUE(Club().impactEventFile.pending);
  ::rmdir(path.c_str());
  Frame();
  EXPECT_EQ(Read("QuorlatineClubImpact.txt"), std::to_string(sentAt) + " 3\n");
  EXPECT_FALSE(Club().impactEventFile.pending);
  EXPECT_EQ(
      Count(world.Log(), "Club cannot write QuorlatineClubImpact.txt; the line is kept and written again next frame"),
      1u);
}

TEST_F(ControlWorld, SessionCommandsAfterFileCommandsAndNoFileWhileUp) {
  net::BridgeSession& s = net::GetBridgeSession();
  s.enabled = true;  // enabled but idle: the file is read as well
  s.inbound.push_back({net::kTagClubControl, "4 1", 1});
  // The queue mixes club-control messages with a taxi message and an unparseable one. After the
  // poll only the taxi message remains, so the junk is consumed and dropped.
  s.inbound.push_back({net::kTagTaxiStep, "keep me", 1});
  s.inbound.push_back({net::kTagClubControl, "junk", 1});
  s.inbound.push_back({net::kTagClubControl, "4 0", 1});
  WriteControl("1 4 1\n2 6 1\n");
  Poll();
  // Order traced: the file's 4 1 and 6 1, then the session's 4 1, the junk, and 4 0, which leaves
  // cleanView at 0.
  EXPECT_EQ(Club().control.cleanView, 0) << "the session's 4 0 comes last";
  EXPECT_EQ(Club().control.hideHints, 1);
  ASSERT_EQ(s.inbound.size(), 1u);
  EXPECT_EQ(s.inbound.front().text, "keep me");
  const std::vector<std::string> log = world.Log();
  // Index of the first exact match in the log, used to show the file's last command comes before
  // the session's.
  const auto at = [&](const char* l) { return std::find(log.begin(), log.end(), l) - log.begin(); };
  EXPECT_LT(at("Club GUI action=6 value=1"), at("Club GUI action=4 value=0"));

  // With the session up the file is left alone.
  SessionUp();
  // With the session up this file is ignored: its "3 3 0" would clear danceLabels, which stays 1.
  // The session's "9 1" still sets escortEnabled.
  WriteControl("1 4 1\n2 6 1\n3 3 0\n");
  s.inbound.push_back({net::kTagClubControl, "9 1", 1});
  Poll();
  EXPECT_EQ(Club().control.danceLabels, 1);
  EXPECT_EQ(Club().control.escortEnabled, 1);
}

TEST_F(ControlWorld, NothingIsReadWithoutThePedLayout) {
  net::BridgeSession& s = net::GetBridgeSession();
  s.enabled = true;
  s.inbound.push_back({net::kTagClubControl, "4 1", 1});
  WriteControl("1 6 1\n");
  // With the moved layout neither the file nor the session is read. The session message stays
  // queued until the layout returns, and both then apply in the next poll.
  world.UseMovedLayout(true);  // the multiplayer client's layout without the client
  Poll();
  EXPECT_EQ(Club().control.hideHints, 0);
  EXPECT_EQ(Club().control.cleanView, 0);
  EXPECT_EQ(s.inbound.size(), 1u) << "the message waits for the layout";
  world.UseMovedLayout(false);
  Poll();
  EXPECT_EQ(Club().control.hideHints, 1);
  EXPECT_EQ(Club().control.cleanView, 1);
  EXPECT_TRUE(s.inbound.empty());
}

TEST_F(ControlWorld, PlainSwitches) {
  club::ClubControlState& c = Club().control;
  // Action 2 reads its value as on/off: 5 sets autoDance and danceRequested to 1, and 0 clears
  // both.
  Apply(2, 5);
  EXPECT_EQ(c.autoDance, 1);
  EXPECT_EQ(c.danceRequested, 1);
  Apply(2, 0);
  EXPECT_EQ(c.autoDance, 0);
  EXPECT_EQ(c.danceRequested, 0);
  Apply(3, 0);
  EXPECT_EQ(c.danceLabels, 0);
  // Action 10 sets ejectRequest whatever its value.
  Apply(10, 0);
  EXPECT_EQ(c.ejectRequest, 1) << "the value does not matter";
  // Action 11 sets cameraCues and disarms the cue schedule, so an armed 12.0 becomes -1.
  Club().cameraCue.nextCueBeat = 12.0;
  Apply(11, 1);
  EXPECT_EQ(c.cameraCues, 1);
  EXPECT_EQ(Club().cameraCue.nextCueBeat, -1.0);
  // Action 17 locks the taxi passenger and stamps the lock with now; 0 unlocks it.
  Apply(17, 1);
  EXPECT_EQ(Club().TaxiPassengerLock.locked, 1);
  EXPECT_EQ(Club().TaxiPassengerLock.stamp, now);
  Apply(17, 0);
  EXPECT_EQ(Club().TaxiPassengerLock.locked, 0);

  // static, so the lambda can record the switch without a capture.
  static bool traffic = false;
  // Before a sink is set, action 13 has nothing to call.
  Apply(13, 1);  // no city to tell: nothing happens
  club::SetTrafficSwitchSink([](bool on) { traffic = on; });
  Apply(13, 1);
  EXPECT_TRUE(traffic);
  Apply(13, 0);
  EXPECT_FALSE(traffic);

  // Every control field plus the taxi lock, to show an unhandled action changes none of them.
  const auto snapshot = [&] {
    return std::vector<uint64_t>{static_cast<uint64_t>(c.selectedDance),
                                 c.autoDance,
                                 c.danceRequested,
                                 c.danceLabels,
                                 c.cleanView,
                                 c.hideHints,
                                 c.guiFocus,
                                 c.guiReleasePending,
                                 c.guiReleaseAt,
                                 c.danceHoldStart,
                                 c.escortEnabled,
                                 c.ejectRequest,
                                 c.cameraCues,
                                 c.doorOpen,
                                 c.pendingRespawnUntil,
                                 Club().TaxiPassengerLock.locked};
  };
  const std::vector<uint64_t> before = snapshot();
  // Actions 8, 16, 18, -1 and 1000 leave all of these as they were, yet -1 is still logged.
  for (int32_t action : {8, 16, 18, -1, 1000}) Apply(action, 1);
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(Count(world.Log(), "Club GUI action=-1 value=1"), 1u);

  // Release: the panel lets go of everything.
  world.pad().disablePlayerControls = 0x0003;
  // Action 0 releases: focus, clean view and the dance request clear, auto dance turns on and the
  // dance hold restarts at now. Of the pad mask 0x0003 only bit 0x0001 is cleared, leaving 0x0002.
  c.guiFocus = 1;
  c.cleanView = 1;
  c.danceRequested = 1;
  c.autoDance = 0;
  Apply(0, 0);
  EXPECT_EQ(c.guiFocus, 0);
  EXPECT_EQ(c.cleanView, 0);
  EXPECT_EQ(c.danceRequested, 0);
  EXPECT_EQ(c.autoDance, 1);
  EXPECT_EQ(c.danceHoldStart, now);
  EXPECT_EQ(world.pad().disablePlayerControls, 0x0002);
}

TEST_F(ControlWorld, DoorPairWalksToTheNewSpot) {
  // Two visible door actors, a third at the same spot marked removed, and a guest that must not
  // move.
  ActorRecord& left = Actor(110, {470.0f, -73.0f, 10.44f});
  ActorRecord& right = Actor(111, {470.5f, -73.5f, 10.44f});
  ActorRecord& hidden = Actor(111, {470.5f, -73.5f, 10.44f});
  ActorRecord& guest = Actor(50, {475.0f, -70.0f, 10.44f});
  for (ActorRecord* r : {&left, &right, &hidden}) {
    r->doorActor = 1;
    r->present = 0;
  }
  hidden.removed = 1;
  const Vec3 guestHome = guest.home;

  Apply(12, 1);
  EXPECT_EQ(Club().control.doorOpen, 1);
  // The door's local u,v map to world x,y through a 45 degree turn plus an offset. For u 1.2, v
  // 1.9: x = 3.1 × 0.7071 + 471.5617 ≈ 473.754, and y = -0.7 × 0.7071 − 70.9095 ≈ −71.404.
  const auto expectHome = [](const ActorRecord& r, float u, float v) {
    EXPECT_NEAR(r.home.x, (v + u) * 0.70710677f + 471.5617f, 1e-4f);
    EXPECT_NEAR(r.home.y, (u - v) * 0.70710677f - 70.909485f, 1e-4f);
    EXPECT_FLOAT_EQ(r.home.z, 10.4438f);
  };
  // Opening makes all three door actors present. The visible ones walk (returning), the removed
  // one is set at its spot, and the guest keeps its home and state.
  for (ActorRecord* r : {&left, &right, &hidden}) EXPECT_EQ(r->present, 1);
  expectHome(left, 1.2f, 1.9f);
  expectHome(right, 1.2f, -1.9f);
  expectHome(hidden, 1.2f, -1.9f);
  EXPECT_EQ(left.state, club::kActorReturning);
  EXPECT_EQ(right.state, club::kActorReturning);
  EXPECT_EQ(hidden.state, club::kActorAtSpot) << "a hidden actor is put there by the driver";
  EXPECT_TRUE(guest.present == 1 && guest.home.x == guestHome.x && guest.state == club::kActorAtSpot);

  // Opening an open door changes nobody.
  left.state = club::kActorAtSpot;
  // Opening an open door again leaves the hand-set state alone, so only a change of the door moves
  // actors.
  Apply(12, 1);
  EXPECT_EQ(left.state, club::kActorAtSpot);

  // Closing moves the homes to u -2.2 and hides the door actors, which walk back.
  Apply(12, 0);
  EXPECT_EQ(Club().control.doorOpen, 0);
  EXPECT_EQ(left.present, 0);
  expectHome(left, -2.2f, 1.9f);
  expectHome(right, -2.2f, -1.9f);
  EXPECT_EQ(left.state, club::kActorReturning);
}

TEST_F(ControlWorld, PartyResetClearsStaleHandlesAndResetsPresentActors) {
  ActorRecord& gone = Actor(50, {475.0f, -70.0f, 10.44f});
  ActorRecord& reused = Actor(51, {476.0f, -70.0f, 10.44f});
  ActorRecord& hidden = Actor(52, {477.0f, -70.0f, 10.44f});
  ActorRecord& away = Actor(53, {478.0f, -70.0f, 10.44f});
  CPed* hiddenPed = hidden.ped;
  // gone's slot is freed and reused's slot is given to another ped, so the reset must drop both
  // handles without touching those peds.
  world.FreeSlot(gone.ped);
  world.ReuseSlot(reused.ped);
  hiddenPed->entity.placement.pos = {490.0f, -60.0f, 10.0f};
  hidden.removed = 1;
  away.present = 0;
  CPed* awayPed = away.ped;
  awayPed->entity.placement.pos = {491.0f, -60.0f, 10.0f};
  Club().LastPlayerHitTime = now - 10;
  Club().security.DoorBreakUntil = now + 1000;
  Club().control.ejectRequest = 1;

  // Action 5 resets in place: stale handles are cleared, and the removed actor is shown again and
  // put back at its home x of 477. The absent one is left at 491, and hit time, door break and
  // eject request are zeroed.
  Apply(5, 0);
  EXPECT_EQ(gone.handle, -1);
  EXPECT_EQ(gone.ped, nullptr);
  EXPECT_EQ(reused.handle, -1);
  EXPECT_EQ(reused.ped, nullptr);
  EXPECT_EQ(hidden.ped, hiddenPed);
  EXPECT_EQ(hidden.removed, 0);
  EXPECT_FLOAT_EQ(hiddenPed->entity.placement.pos.x, 477.0f);
  EXPECT_FLOAT_EQ(awayPed->entity.placement.pos.x, 491.0f) << "an actor not in the room stays where it is";
  EXPECT_EQ(Club().LastPlayerHitTime, 0u);
  EXPECT_EQ(Club().security.DoorBreakUntil, 0u);
  EXPECT_EQ(Club().control.ejectRequest, 0);
  EXPECT_EQ(Count(world.Log(), "Club party reset in place; no ped destructors called"), 1u);
  // No call recorded by the world may start with "delete", matching the log's "no ped destructors"
  // line.
  for (const std::string& call : world.Calls()) EXPECT_NE(call.rfind("delete", 0), 0u) << call;
}

TEST_F(ControlWorld, RespawnOrderAndDeathOrder) {
  ActorRecord absent;
  absent.present = 0;
  Club().ClubActors = {absent};
  world.SetHealth(player, 30.0f);
  club::ClubControlState& c = Club().control;
  c.cameraCues = 1;
  c.guiFocus = 1;
  c.cleanView = 1;
  c.ejectRequest = 1;
  Club().LastPlayerHitTime = now;
  Club().security.DoorBreakUntil = now + 5000;

  // Respawn: applied once when the player's ped is there.
  WriteControl("1 14 0\n");
  // A crowd frame also polls the control file. Once the player's ped is there, the respawn order
  // gives one native spawn and clears the order. It also resets cues, focus, clean view, eject and
  // both security timers, and queues a GUI release.
  Frame();
  EXPECT_EQ(Club().NativeSpawnCount, 1u);
  EXPECT_EQ(c.pendingRespawnUntil, 0u);
  EXPECT_EQ(c.cameraCues, 0);
  EXPECT_EQ(c.guiFocus, 0);
  EXPECT_EQ(c.cleanView, 0);
  EXPECT_EQ(c.ejectRequest, 0);
  EXPECT_EQ(c.guiReleasePending, 1);
  EXPECT_EQ(Club().LastPlayerHitTime, 0u);
  EXPECT_EQ(Club().security.DoorBreakUntil, 0u);
  EXPECT_EQ(Count(world.Log(), "Authoritative spawn reset received; native recovery queued"), 1u);
  // Four more frames bring no second spawn, since sequence 1 is not applied again.
  for (int i = 0; i < 4; ++i) Frame();
  EXPECT_EQ(Club().NativeSpawnCount, 1u);

  // A death before the ped is back cancels the order.
  world.findPlayerAnswersNull = true;
  // With no player ped found and pedType 4, the new respawn order (sequence 2) stays pending; two
  // 50 ms frames cover one poll gap.
  player->pedType = 4;
  WriteControl("1 14 0\n2 14 0\n");
  Frame();
  Frame();
  EXPECT_NE(c.pendingRespawnUntil, 0u);
  // Sequence 3, action 15, is a death. It clears the pending respawn, so once the ped is back no
  // spawn follows and the count stays 1.
  WriteControl("1 14 0\n2 14 0\n3 15 0\n");
  Frame();
  Frame();
  EXPECT_EQ(c.pendingRespawnUntil, 0u);
  world.findPlayerAnswersNull = false;
  player->pedType = 0;
  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_EQ(Club().NativeSpawnCount, 1u);
  EXPECT_EQ(Count(world.Log(), "Authoritative death received; pending spawn recovery cancelled"), 1u);
}

// ---- status outputs

testing_support::Json Parse(const std::string& text) { return testing_support::Json::parse(text); }

// The keys are compared below as ordered lists, so the output's key order is part of what is
// checked.
std::vector<std::string> Keys(const testing_support::Json& j) { return j.keys(); }

TEST_F(ControlWorld, LayoutStatusRolesAndTheDjsBones) {
  // With no actors the layout holds an empty array.
  EXPECT_EQ(club::FormatClubLayoutStatus(), "{\"actors\":[]}");
  ActorRecord& dj = Actor(60, {480.5f, -71.0f, 10.5f});
  // The DJ is also security, yet its role is DJ, so DJ wins. Its rotationCur becomes heading.
  dj.dj = 1;
  dj.security = 1;
  dj.ped->rotationCur = 1.5f;
  ActorRecord& bar = Actor(61, {481.0f, -71.0f, 10.5f});
  bar.bartender = 1;
  Actor(62, {482.0f, -71.0f, 10.5f}).door = 1;
  Actor(63, {483.0f, -71.0f, 10.5f}).security = 1;
  Actor(64, {484.0f, -71.0f, 10.5f}).danceAnim = 229;
  Actor(65, {485.0f, -71.0f, 10.5f});
  // The removed actor, the one whose slot was freed and the record with no ped are all left out,
  // so 6 of the 9 appear.
  Actor(66, {486.0f, -71.0f, 10.5f}).removed = 1;
  ActorRecord& gone = Actor(67, {487.0f, -71.0f, 10.5f});
  world.FreeSlot(gone.ped);
  ActorRecord none;
  Club().ClubActors.push_back(none);

  // Only the DJ has a skin: bone z values 10.25, 12 and 9.5 give lowest 9.5 and highest 12, and
  // actors without a skin have 7 keys.
  std::vector<game::RwMatrix> bones(3);
  bones[0].pos.z = 10.25f;
  bones[1].pos.z = 12.0f;
  bones[2].pos.z = 9.5f;
  world.SetSkin(dj.ped, bones);

  const std::string text = club::FormatClubLayoutStatus();
  const testing_support::Json j = Parse(text);
  ASSERT_FALSE(j.is_discarded()) << text;
  const testing_support::Json& a = j["actors"];
  ASSERT_EQ(a.size(), 6u) << text;
  EXPECT_EQ(Keys(a[0]), (std::vector<std::string>{"model", "role", "x", "y", "z", "home_z", "heading", "lowest_bone_z",
                                                  "highest_bone_z"}));
  EXPECT_EQ(a[0]["role"], "DJ");
  EXPECT_EQ(a[0]["heading"], 1.5);
  EXPECT_EQ(a[0]["lowest_bone_z"], 9.5);
  EXPECT_EQ(a[0]["highest_bone_z"], 12.0);
  EXPECT_EQ(Keys(a[1]).size(), 7u);
  const char* roles[] = {"DJ", "Bartender", "Door", "Security", "Dancer", "Visitor"};
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(a[i]["role"], roles[i]);
  // Whole numbers print without decimals, as x 481 and heading 0 show.
  EXPECT_NE(text.find("{\"model\":61,\"role\":\"Bartender\",\"x\":481,\"y\":-71,\"z\":10.5,\"home_z\":10.5,"
                      "\"heading\":0}"),
            std::string::npos)
      << text;

  // A bone count out of 1..127 gives no bone heights; a position that is not
  // a number stays JSON.
  world.SetSkin(dj.ped, std::vector<game::RwMatrix>(128));
  // With 128 bones the bone keys are left out, and a NaN x becomes null, so the text still parses.
  dj.ped->entity.placement.pos.x = std::numeric_limits<float>::quiet_NaN();
  const testing_support::Json again = Parse(club::FormatClubLayoutStatus());
  ASSERT_FALSE(again.is_discarded());
  EXPECT_EQ(Keys(again["actors"][0]).size(), 7u);
  EXPECT_TRUE(again["actors"][0]["x"].is_null());
}

TEST_F(ControlWorld, CrowdStatusKeysMoodAndClips) {
  club::CrowdFrameCounts counts;
  counts.localPeds = 7;
  counts.danceAssociations = 5;
  counts.animationsLoaded = 1;
  counts.dead = 1;
  counts.solidAlive = 6;
  counts.reacting = 2;
  counts.moving = 1;
  // Pad mask 0x21 and stick x -40 come through as control_mask 33 and pad_x -40.
  world.pad().disablePlayerControls = 0x21;
  world.pad().leftStickX = -40;
  const std::vector<std::string> keys = {"local_peds",
                                         "dance_associations",
                                         "animation_loaded",
                                         "player_dancing",
                                         "dead",
                                         "solid_alive",
                                         "reacting",
                                         "network_slots",
                                         "control_mask",
                                         "pad_x",
                                         "pad_y",
                                         "movement_requested",
                                         "ped_state",
                                         "player_health",
                                         "player_alive",
                                         "gui_focus",
                                         "window_focused",
                                         "native_spawn_applied",
                                         "dance_requested",
                                         "auto_dance",
                                         "player_dance_blend",
                                         "move_state",
                                         "movement_input_age_ms",
                                         "player_x",
                                         "player_y",
                                         "mood"};

  // No actors, a health that is not a number.
  world.SetHealth(player, std::numeric_limits<float>::quiet_NaN());
  // No actors and a NaN health: health is null and player_alive 0, and the input age is -1 when no
  // movement was seen. window_focused follows the flag passed in, and clips is an empty object
  // closing the text.
  std::string text = club::FormatClubCrowdStatus(counts, now, true);
  testing_support::Json j = Parse(text);
  ASSERT_FALSE(j.is_discarded()) << text;
  EXPECT_EQ(Keys(j), keys);
  EXPECT_TRUE(j["player_health"].is_null());
  EXPECT_EQ(j["player_alive"], 0);
  EXPECT_EQ(j["control_mask"], 0x21);
  EXPECT_EQ(j["pad_x"], -40);
  EXPECT_EQ(j["movement_input_age_ms"], -1);
  EXPECT_EQ(j["window_focused"], 1);
  EXPECT_EQ(j["player_x"], 480);
  EXPECT_EQ(Keys(j["mood"]), (std::vector<std::string>{"waiting", "reaction", "riot_ready", "clap_ready", "shouts",
                                                       "in_sequence", "clips"}));
  EXPECT_TRUE(j["mood"]["clips"].empty());
  EXPECT_EQ(text.substr(text.size() - 12), "\"clips\":{}}}");

  // Actors in a choreography, their clips by animation id in ascending order.
  world.SetHealth(player, 100.0f);
  // Input 1234 ms ago gives that age. With the pad missing, control_mask becomes -1 and pad_x 0.
  Club().crowd.lastMovementInputAt = now - 1234;
  Club().music.waiting = 1;
  Club().music.shouts = 3;
  world.padMissing = true;
  // Five choreography actors, one on anim -1, plus one idle actor on anim 3: in_sequence is 4 and
  // the clips count 225 twice. The -1 actor and the idle one are counted in neither.
  for (int32_t anim : {225, 3, 225, -1, 11}) {
    ActorRecord r;
    r.choreoStarted = 1;
    r.currentAnim = anim;
    Club().ClubActors.push_back(r);
  }
  ActorRecord idle;
  idle.currentAnim = 3;
  Club().ClubActors.push_back(idle);
  text = club::FormatClubCrowdStatus(counts, now, false);
  j = Parse(text);
  ASSERT_FALSE(j.is_discarded()) << text;
  EXPECT_EQ(j["player_health"], 100);
  EXPECT_EQ(j["player_alive"], 1);
  EXPECT_EQ(j["control_mask"], -1);
  EXPECT_EQ(j["pad_x"], 0);
  EXPECT_EQ(j["movement_input_age_ms"], 1234);
  EXPECT_EQ(j["mood"]["waiting"], 1);
  EXPECT_EQ(j["mood"]["shouts"], 3);
  EXPECT_EQ(j["mood"]["in_sequence"], 4);
  // Clip keys appear in numeric order 3, 11, 225, not in the text order "11" < "225" < "3".
  EXPECT_NE(text.find("\"clips\":{\"3\":1,\"11\":1,\"225\":2}}}"), std::string::npos) << text;
  EXPECT_EQ(text.back(), '}');
}

TEST_F(ControlWorld, StatusOutputsGoToFilesWithoutASessionAndTheUiLineToTheSessionWithOne) {
  club::CrowdFrameCounts counts;
  counts.reacting = 2;
  counts.localPeds = 9;
  Club().control.selectedDance = 231;
  Club().control.escortEnabled = 1;
  Club().control.doorOpen = 1;
  // With no session, the UI line, the layout and the crowd status go to three files in the plugin
  // folder.
  club::WriteClubStatusOutputs(counts);
  EXPECT_EQ(Read("QuorlatineClubUiState.txt"), "231 0 0 1 2 9 1 0 1\n");
  EXPECT_FALSE(Parse(Read("QuorlatineClubLayout.json")).is_discarded());
  EXPECT_FALSE(Parse(Read("QuorlatineClubCrowd.json")).is_discarded());

  // The UI file is given stale text to show that it is not rewritten while the session is up.
  const std::wstring ui = core::Core().PluginFolder + L"QuorlatineClubUiState.txt";
  platform::WriteWholeFile(ui, "old", 3);
  net::BridgeSession& s = SessionUp();
  Club().control.danceRequested = 1;
  club::WriteClubStatusOutputs(counts);
  ASSERT_EQ(s.channel.pendingLatest.count(net::kTagClubUiState), 1u);
  // The UI line goes into pendingLatest under its tag, without the file's newline. Its second
  // field reads 1 after danceRequested was set.
  EXPECT_EQ(s.channel.pendingLatest[net::kTagClubUiState], "231 1 0 1 2 9 1 0 1");
  EXPECT_EQ(Read("QuorlatineClubUiState.txt"), "old");
}

}  // namespace
