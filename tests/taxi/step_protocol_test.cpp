/*
 * Tests the step protocol at the text level: ParseTaxiStep reads a step line into a TaxiStep,
 * IsTaxiRouteValid judges its route, and FormatTaxiStatusLine with AnswerWord builds the answer
 * line. Most tests are tables whose cases name the rule they pin, run under SCOPED_TRACE so a
 * failure reports that name. Format tests compare whole lines, or the part before a known field.
 */
#include "taxi/step_protocol.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using taxi::LateralOffsetWindow;
using taxi::TaxiStep;
using taxi::Vec3;

// One parse expectation. The fields after ok default to zero or false, so a short case such as
// {"count 0", ..., true, 5} expects no route, no board or leave request, no drive and no offsets.
struct ParseCase {
  const char* name;
  const char* text;
  bool ok;
  uint64_t stepId = 0;
  size_t points = 0;
  uint64_t board = 0;
  uint64_t leave = 0;
  bool drive = false;
  float speed = 0.0f;
  size_t offsets = 0;
};

// The cases show the layout: magic, a non-zero 64-bit id, a point count, x y z triples closed by
// E, then optional D, B, L and P tokens. A malformed token after the points ends the loop without
// failing the parse. Counts of 1, 25 and -3 read no point.
TEST(ParseTaxiStep, Table) {
  const ParseCase cases[] = {
      {"count 0", "QLTW2 5 0", true, 5},
      {"count 0 with a board request", "QLTW2 5 0 B 7", true, 5, 0, 7},
      {"count 1 reads no point; its numbers end the step", "QLTW2 5 1 1 2 3 B 7", true, 5, 0, 0},
      {"count 25 reads no point", "QLTW2 5 25 0 0 0 B 7", true, 5, 0, 0},
      {"count -3 reads no point", "QLTW2 5 -3 B 7", true, 5, 0, 7},
      {"two points", "QLTW2 6 2 0 0 0 0 10 0 E", true, 6, 2},
      {"24 points", nullptr, true, 6, 24},
      {"lower-case magic", "qltw2 5 0", false},
      {"another magic", "QLTW3 5 0", false},
      {"id 0", "QLTW2 0 0", false},
      {"no count", "QLTW2 5", false},
      {"empty", "", false},
      {"id not a number", "QLTW2 five 0", false},
      {"id negative", "QLTW2 -5 0", false},
      {"id the largest", "QLTW2 18446744073709551615 0", true, UINT64_MAX},
      {"id above 64 bits", "QLTW2 18446744073709551616 0", false},
      {"count above 32 bits", "QLTW2 5 4294967298", false},
      {"a point short", "QLTW2 5 2 0 0 0 0 10", false},
      {"a point not a number", "QLTW2 5 2 0 0 0 0 ten 0 E", false},
      {"a point in hexadecimal", "QLTW2 5 2 0 0 0 0 0x10 0 E", false},
      {"no E", "QLTW2 5 2 0 0 0 0 10 0", false},
      {"another word for E", "QLTW2 5 2 0 0 0 0 10 0 e", false},
      {"a number too large for a float still reads", "QLTW2 5 2 0 0 0 0 1e39 0 E", true, 5, 2},
      {"D 31 ignored, parsing goes on", "QLTW2 5 0 D 31 B 4", true, 5, 0, 4},
      {"D -1 ignored, parsing goes on", "QLTW2 5 0 D -1 L 4", true, 5, 0, 0, 4},
      {"D 0 sets the flag", "QLTW2 5 0 D 0", true, 5, 0, 0, 0, true, 0.0f},
      {"D 30", "QLTW2 5 0 D 30", true, 5, 0, 0, 0, true, 30.0f},
      {"D 12.5 then D 40 keeps 12.5", "QLTW2 5 0 D 12.5 D 40", true, 5, 0, 0, 0, true, 12.5f},
      {"a word after D ends the loop", "QLTW2 5 0 D fast B 4", true, 5},
      {"B without an id ends the loop", "QLTW2 5 0 B L 4", true, 5},
      {"an unknown token ends the loop", "QLTW2 5 0 X B 4", true, 5},
      {"leave and board", "QLTW2 5 0 L 9 B 8", true, 5, 0, 8, 9},
      {"blanks of every kind", "\tQLTW2\r\n5 \v0\fB\t3\r\n", true, 5, 0, 3},
      {"a P short of a number ends the loop", "QLTW2 5 0 P 3 0 B 4", true, 5},
  };
  // The one case too long to write inline: 24 points (0, i, 0) for i from 0 to 23, then E, a count
  // the table still accepts.
  std::string longRoute = "QLTW2 6 24";
  for (int i = 0; i < 24; ++i) longRoute += " 0 " + std::to_string(i) + " 0";
  longRoute += " E";
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.name);
    TaxiStep step;
    // Cases that expect a board id of 0 fail unless the parse clears this 77.
    step.boardRequestId = 77;  // the parse starts from a fresh record
    // A null text selects longRoute. A wrong verdict stops the case, and a failed parse's fields
    // are never compared.
    ASSERT_EQ(taxi::ParseTaxiStep(c.text ? c.text : longRoute, step), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(step.stepId, c.stepId);
    EXPECT_EQ(step.route.size(), c.points);
    EXPECT_EQ(step.boardRequestId, c.board);
    EXPECT_EQ(step.leaveRequestId, c.leave);
    EXPECT_EQ(step.drive, c.drive);
    EXPECT_EQ(step.driveSpeed, c.speed);
    EXPECT_EQ(step.offsets.size(), c.offsets);
  }
}

// 7e-1 shows that exponent forms are read (0.7f), and a D after E still sets drive.
TEST(ParseTaxiStep, PointsInTheirOrder) {
  TaxiStep step;
  ASSERT_TRUE(taxi::ParseTaxiStep("QLTW2 3 3 1 2 3 4.5 -6 7e-1 8 9 10 E D 5", step));
  ASSERT_EQ(step.route.size(), 3u);
  EXPECT_EQ(step.route[1].x, 4.5f);
  EXPECT_EQ(step.route[1].y, -6.0f);
  EXPECT_EQ(step.route[1].z, 0.7f);
  EXPECT_EQ(step.route[2].z, 10.0f);
  EXPECT_TRUE(step.drive);
}

// A window is written P offset from to and stored as {from, to, offset}. The cases keep it only
// when 2 <= |offset| <= 8, 0 <= from < to <= 101 and all three values are finite. At most four are
// kept, in text order.
TEST(ParseTaxiStep, OffsetWindows) {
  struct Case {
    const char* name;
    const char* tokens;
    std::vector<LateralOffsetWindow> want;  // {from, to, offset}
  } cases[] = {
      {"text order offset, from, to", "P 3 10 20", {{10, 20, 3}}},
      {"negative offset (to the right)", "P -3.5 0 101", {{0, 101, -3.5f}}},
      {"|offset| 2 and 8", "P 2 0 1 P -8 1 2", {{0, 1, 2}, {1, 2, -8}}},
      {"|offset| 1.9 dropped", "P 1.9 0 10 P 3 0 10", {{0, 10, 3}}},
      {"|offset| 8.1 dropped", "P 8.1 0 10", {}},
      {"from equal to to dropped", "P 3 10 10 P 3 10 11", {{10, 11, 3}}},
      {"from after to dropped", "P 3 20 10", {}},
      {"from below 0 dropped", "P 3 -1 10", {}},
      {"to beyond 101 dropped", "P 3 0 101.5", {}},
      {"not finite dropped", "P 1e39 0 10 P 3 0 1e39", {}},
      {"a fifth window dropped",
       "P 3 0 1 P 3 1 2 P 3 2 3 P 3 3 4 P 3 4 5",
       {{0, 1, 3}, {1, 2, 3}, {2, 3, 3}, {3, 4, 3}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TaxiStep step;
    // Each case sits between a two-point route, (0,0,0) to (0,50,0), and a trailing B 6 whose id
    // is checked below.
    ASSERT_TRUE(taxi::ParseTaxiStep(std::string("QLTW2 5 2 0 0 0 0 50 0 E ") + c.tokens + " B 6", step));
    EXPECT_EQ(step.boardRequestId, 6u);  // a dropped window is no end of the step
    ASSERT_EQ(step.offsets.size(), c.want.size());
    for (size_t i = 0; i < c.want.size(); ++i) {
      EXPECT_EQ(step.offsets[i].from, c.want[i].from);
      EXPECT_EQ(step.offsets[i].to, c.want[i].to);
      EXPECT_EQ(step.offsets[i].offset, c.want[i].offset);
    }
  }
}

// A route needs at least two finite points, and its summed length is bounded at 101 m: 60 + 50
// fails, while 50.5 + 50.5 passes. A segment's rise is bounded too: over 10 m, 2.5 m passes and
// 2.6 m fails either way; over 2 m or none, 1.5 m passes and 1.6 m fails.
TEST(IsTaxiRouteValid, Table) {
  const float inf = INFINITY;
  struct Case {
    const char* name;
    std::vector<Vec3> route;
    bool valid;
  } cases[] = {
      {"no point", {}, false},
      {"one point", {{0, 0, 0}}, false},
      {"101 m", {{0, 0, 0}, {101, 0, 0}}, true},
      {"101.01 m", {{0, 0, 0}, {101.01f, 0, 0}}, false},
      {"60 m then 50 m", {{0, 0, 0}, {0, 60, 0}, {0, 110, 0}}, false},
      {"50.5 m twice", {{0, 0, 0}, {0, 50.5f, 0}, {0, 101, 0}}, true},
      {"10 m climbing 2.5 m", {{0, 0, 0}, {0, 10, 2.5f}}, true},
      {"10 m climbing 2.6 m", {{0, 0, 0}, {0, 10, 2.6f}}, false},
      {"10 m falling 2.6 m", {{0, 0, 0}, {0, 10, -2.6f}}, false},
      {"2 m climbing 1.5 m", {{0, 0, 0}, {0, 2, 1.5f}}, true},
      {"2 m climbing 1.6 m", {{0, 0, 0}, {0, 2, 1.6f}}, false},
      {"standing still climbing 1.5 m", {{0, 0, 0}, {0, 0, 1.5f}}, true},
      {"the first point not finite", {{inf, 0, 0}, {0, 10, 0}}, false},
      {"a later point not finite", {{0, 0, 0}, {0, 10, 0}, {0, 20, NAN}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(taxi::IsTaxiRouteValid(c.route), c.valid);
  }
}

// The expected line shows the defaults: probed 0, cab speed -1, inCab 0, ped state -1 and heading
// -9. Board and leave read 0,0, and obj, door, vis and agents read -1. The pass part reads none,
// and there is no hit, yield, back or pos part.
TEST(FormatTaxiStatusLine, Minimal) {
  taxi::TaxiStepAck ack;
  ack.stepId = 5;
  ack.verdict = "invalid_request";
  EXPECT_EQ(taxi::FormatTaxiStatusLine(ack, {}, {}, {}),
            "QLTA3 5 0 invalid_request -1 0 -1 -9 board=0,0 obj=-1 drive=1 leave=0,0 door=-1 vis=-1 agents=-1 "
            "pass=none,0,0,0,none,0.0 contacts=0\n");
}

// Setting every field shows the order of the optional parts: hit as x,y,z,model, then yield, then
// pass with its reason run through AnswerWord, then contacts. Back follows, with backState 2
// written as hold, then pos, then the tail verbatim before the newline.
TEST(FormatTaxiStatusLine, Full) {
  taxi::TaxiStepAck ack;
  ack.stepId = 9;
  ack.probedMetres = 12.5f;
  ack.verdict = "static_obstacle";
  ack.cabSpeed = 0.25f;
  ack.inCab = 1;
  ack.pedState = 50;
  ack.heading = 1.5708f;
  ack.objective = 17;
  ack.door = 2;
  ack.visible = 1;
  ack.agents = 7;
  ack.hit = true;
  ack.hitPoint = {1200000, -1, 3.25f};
  ack.hitModel = 241;
  ack.cabFound = true;
  ack.cabPosition = {12.5f, -3, 0.5f};
  ack.tail = " f=1 steer=2.0,3.0";
  taxi::BoardRequest board;
  board.id = 11;
  board.result = 1;
  taxi::LeaveRequest leave;
  leave.id = 12;
  leave.result = -4;
  taxi::TaxiDriveState drive;
  drive.lastDriveStepTick = 1000;
  drive.yielding = true;
  drive.yieldSnapshot.model = 150;
  drive.yieldSnapshot.gap = 4.25f;
  drive.yieldSnapshot.stationary = true;
  drive.yieldTargetDrivenByAiPed = true;
  drive.pass.state = taxi::kPassOut;
  drive.pass.startCount = 3;
  drive.pass.abortCount = 1;
  drive.pass.doneCount = 2;
  drive.pass.reason = "a b,,c";
  drive.pass.lateralOffset = -1.5f;
  drive.contacts = 4;
  drive.pass.backState = 2;
  drive.pass.reverseCount = 1;
  drive.pass.reverseRefusalCount = 2;
  EXPECT_EQ(taxi::FormatTaxiStatusLine(ack, board, leave, drive),
            "QLTA3 9 12.5 static_obstacle 0.25 1 50 1.5708 board=11,1 obj=17 drive=1 leave=12,-4 door=2 vis=1 "
            "agents=7 hit=1.2e+06,-1,3.25,241 yield=150,4.25,1,0,1 pass=out,3,1,2,a_b__c,-1.5 contacts=4 "
            "back=hold,1,0,2 pos=12.5,-3,0.5 f=1 steer=2.0,3.0\n");

  // Without a drive there is neither a yield nor a back part, whatever the
  // drive's figures say.
  drive.lastDriveStepTick = 0;
  // A lastDriveStepTick of 0 is what counts as no drive here.
  const std::string line = taxi::FormatTaxiStatusLine(ack, board, leave, drive);
  EXPECT_EQ(line.find(" yield="), std::string::npos);
  EXPECT_EQ(line.find(" back="), std::string::npos);
  // Nor a yield part while the drive yields to nothing.
  drive.lastDriveStepTick = 1000;
  drive.yielding = false;
  EXPECT_EQ(taxi::FormatTaxiStatusLine(ack, board, leave, drive).find(" yield="), std::string::npos);
}

// Numbers print as with %g. That means six significant digits, with exponent form from 1e6 on:
// 1234567 gives 1.23457e+06, while 123456 stays whole. nan and -inf are lower case.
TEST(FormatTaxiStatusLine, Numbers) {
  struct Case {
    float value;
    const char* text;
  } cases[] = {
      {12.5f, "12.5"},          {-1, "-1"},   {1200000, "1.2e+06"}, {0.0001f, "0.0001"}, {123456, "123456"},
      {1234567, "1.23457e+06"}, {NAN, "nan"}, {-INFINITY, "-inf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    taxi::TaxiStepAck ack;
    ack.stepId = 1;
    ack.probedMetres = c.value;
    const std::string line = taxi::FormatTaxiStatusLine(ack, {}, {}, {});
    // The verdict is left at its default, road, so the cut keeps only the magic, the step id and
    // the probed metres.
    EXPECT_EQ(line.substr(0, line.find(" road")), std::string("QLTA3 1 ") + c.text);
  }
}

// Each blank and each comma becomes one underscore, so ",," gives "__". Other text and the empty
// string pass unchanged.
TEST(AnswerWord, BlanksAndCommasBecomeUnderscores) {
  EXPECT_EQ(taxi::AnswerWord("a b,,c"), "a_b__c");
  EXPECT_EQ(taxi::AnswerWord("pass lane busy"), "pass_lane_busy");
  EXPECT_EQ(taxi::AnswerWord("none"), "none");
  EXPECT_EQ(taxi::AnswerWord(""), "");
}

}  // namespace
