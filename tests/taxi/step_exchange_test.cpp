// Steps end to end on the taxi street: the step file or the session in, the
// answer file or the session out, the road test against the street's ground
// and boxes, the cab search in the vehicle pool.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "club/state.h"
#include "core/frame_context.h"
#include "net/session_channel.h"
#include "net/state.h"
#include "platform/files.h"
#include "platform/host/host_platform.h"
#include "profiles/verified_build.h"
#include "taxi/private_taxi.h"
#include "taxi/state.h"
#include "taxi/step_exchange.h"
#include "tests/support/taxi_world.h"

namespace {

using sim::TaxiStreet;
using taxiworld::TaxiWorld;

// A route north from the cab: points 10 m apart.
std::string NorthStep(uint64_t id, int points, const std::string& tail = "") {
  // The step is the magic word, the id, the point count, then x y z for each point and a closing
  // E, so NorthStep(5, 3) gives "QLTW2 5 3 0 0 0 0 10 0 0 20 0 E"; the tail goes straight after
  // the E, so it must open with a blank.
  std::string text = "QLTW2 " + std::to_string(id) + " " + std::to_string(points);
  for (int i = 0; i < points; ++i) text += " 0 " + std::to_string(10 * i) + " 0";
  return text + " E" + tail;
}

// The answer's first fields: magic, id, probed metres, verdict, cab speed,
// in-cab, ped state, heading; empty ones when there are fewer.
std::vector<std::string> Head(const std::string& answer) {
  std::vector<std::string> out;
  size_t at = 0;
  // Splits on single blanks and stops after eight fields. The last field taken ends at the next
  // blank, so for an answer starting "QLTA3 5 0 invalid_request -1 0 -1 -9 board=..." field 7 is
  // "-9".
  while (out.size() < 8 && at < answer.size()) {
    const size_t blank = answer.find(' ', at);
    // When no blank is left, blank - at is huge and substr clamps it, so the final field runs to
    // the end of the text, trailing newline included.
    out.push_back(answer.substr(at, blank - at));
    if (blank == std::string::npos) break;
    at = blank + 1;
  }
  // Pads with empty strings, so an empty answer yields eight empty fields and callers can index up
  // to 7 without a check.
  out.resize(8);  // empty fields for a missing answer
  return out;
}

// The value of a named part ("pos=" ...) up to the next blank or the line's
// end; empty when the part is missing.
std::string Part(const std::string& answer, const std::string& name) {
  // The leading blank and the trailing '=' tie the match to the start of a whole field named
  // exactly so.
  const size_t at = answer.find(" " + name + "=");
  if (at == std::string::npos) return "";
  // Skips the blank, the name and the '=': for " hit=0.85,..." with name "hit", from is at + 5.
  const size_t from = at + name.size() + 2;
  // Stopping at a newline as well keeps the line's '\n' out of the last part's value.
  const size_t end = answer.find_first_of(" \n", from);
  return answer.substr(from, end - from);
}

TEST(TaxiStep, NoStepNoAnswer) {
  TaxiWorld world;
  world.Frame();
  // These differ from an answered step by an empty or blank text, a lower-case magic word, an id
  // of 0, or two points with no E after them; none may be answered, logged or recorded as the last
  // id.
  for (const char* text : {"", "   \n", "qltw2 5 0", "QLTW2 0 0", "QLTW2 5 2 0 0 0 0 10 0"}) {
    world.WriteStep(text);
    world.Frame();
  }
  EXPECT_EQ(world.Answer(), "");
  EXPECT_EQ(taxi::Taxi().LastTaxiStepId, 0u);
  EXPECT_TRUE(world.Log().empty());
}

TEST(TaxiStep, AStepIsAnsweredOnce) {
  TaxiWorld world;
  world.WriteStep(NorthStep(5, 3));
  world.Frame();
  EXPECT_NE(world.Answer(), "");
  // The step file still holds id 5, yet later frames write no new answer: an id is answered once.
  world.RemoveAnswer();
  world.Frame();
  world.Frame();
  EXPECT_EQ(world.Answer(), "");
  // A new id is answered, and so is the old one after it.
  world.WriteStep(NorthStep(6, 3));
  world.Frame();
  EXPECT_EQ(Head(world.Answer())[1], "6");
  // Only a repeat of the last answered id is skipped; 5 after 6 is answered again.
  world.WriteStep(NorthStep(5, 3));
  world.Frame();
  EXPECT_EQ(Head(world.Answer())[1], "5");
}

TEST(TaxiStep, InvalidWithoutPlayerOrCab) {
  TaxiWorld world;
  world.street().RemovePlayer();
  world.street().FreeVehicle(world.cab());
  // No points and a board request 3. Even with no player and no cab an answer comes back, echoing
  // board=3,0, with -1 for the speed and -9 for the heading, the no-cab values also checked in
  // TheCabNearestTheRoutesStart.
  world.WriteStep("QLTW2 5 0 B 3");
  world.Frame();
  EXPECT_EQ(world.Answer(),
            "QLTA3 5 0 invalid_request -1 0 -1 -9 board=3,0 obj=-1 drive=1 leave=0,0 door=-1 vis=-1 agents=-1 "
            "pass=none,0,0,0,none,0.0 contacts=0\n");
}

TEST(TaxiStep, RoadTest) {
  // One segment of 40 m: ten samples of 4 m.
  const std::string straight = "QLTW2 5 2 0 0 0 0 40 0 E";
  // Each case changes a fresh street, sends one step and reads the metres probed (field 2), the
  // verdict (field 3) and the hit part. On the straight 40 m segment, sampled every 4 m, a flat
  // road probes all 40.
  struct Case {
    const char* name;
    std::function<void(TaxiStreet&)> set;
    std::string step;
    std::string verdict, probed, hit;
  } cases[] = {
      {"flat road", [](TaxiStreet&) {}, straight, "road", "40", ""},
      {"up a ramp", [](TaxiStreet& s) { s.AddRamp(-10, 10, 10, 30, 0, 4); }, "QLTW2 5 4 0 0 0 0 10 0 0 30 4 0 40 4 E",
       "road", "40", ""},
      {"a wall across the road",
       [](TaxiStreet& s) {
         // The wall's face is at y 21.5, so probing stops at 20, the last 4 m sample before it;
         // the hit ends with the box's model 300 and carries the face's y.
         s.AddBox({-3, 21.5f, -1}, {3, 22.5f, 5}, 300);
       },
       straight, "static_obstacle", "20", "0.85,21.5,0.5,300"},
      {"street furniture is looked past",
       [](TaxiStreet& s) {
         // The same box with model 243 is passed over.
         s.AddBox({-3, 21.5f, -1}, {3, 22.5f, 5}, 243);
       },
       straight, "road", "40", ""},
      {"a wall behind street furniture",
       [](TaxiStreet& s) {
         s.AddBox({-3, 21.5f, -1}, {3, 22.5f, 5}, 249);
         // The box with model 249 is passed over and the one behind it, model 301 with its face at
         // y 23, is reported; the probed metres still stop at 20.
         s.AddBox({-3, 23, -1}, {3, 23.5f, 5}, 301);
       },
       straight, "static_obstacle", "20", "0.85,23,0.5,301"},
      {"a surface facing up is looked past",
       [](TaxiStreet& s) {
         // The same wall, given a normal (0, 0.6, 0.8) that points mostly up, is not an obstacle.
         s.AddBox({-3, 21.5f, -1}, {3, 22.5f, 5}, 300, taxi::Vec3{0, 0.6f, 0.8f});
       },
       straight, "road", "40", ""},
      {"a hole in the ground", [](TaxiStreet& s) { s.AddHole(-5, 5, 10, 14); }, straight, "ground_unavailable", "8",
       ""},
      {"ground found only from 8 m above", [](TaxiStreet& s) { s.AddRamp(-10, 10, 0.5f, 60, 4, 4); }, straight, "road",
       "40", ""},
      {"beyond 250 m of the player nothing is probed",
       [](TaxiStreet& s) {
         // With the player 300 m from the route, the hole that stops the probe at 8 m in the
         // earlier case goes unseen and the answer says road over all 40 m.
         TaxiStreet::Place(s.player(), {0, -300, 0});
         s.AddHole(-5, 5, 10, 14);
       },
       straight, "road", "40", ""},
      {"an invalid route is not probed", [](TaxiStreet& s) { s.AddHole(-5, 5, 10, 14); }, "QLTW2 5 2 0 0 0 0 102 0 E",
       "invalid_request", "0", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh world per case is needed because every case uses id 5, and a repeated id would not
    // be answered.
    TaxiWorld world;
    c.set(world.street());
    world.WriteStep(c.step);
    world.Frame();
    const std::string answer = world.Answer();
    EXPECT_EQ(Head(answer)[3], c.verdict);
    EXPECT_EQ(Head(answer)[2], c.probed);
    EXPECT_EQ(Part(answer, "hit"), c.hit);
  }
}

TEST(TaxiStep, TheCabNearestTheRoutesStart) {
  struct Case {
    const char* name;
    std::function<void(TaxiWorld&)> set;
    std::string pos;
  } cases[] = {
      {"19.9 m away",
       [](TaxiWorld& w) {
         // 19.9 m from the route's start is found and 20.1 m is not.
         TaxiStreet::Place(w.cab(), {0, -19.9f, 0});
       },
       "0,-19.9,0"},
      {"20.1 m away",
       [](TaxiWorld& w) {
         TaxiStreet::Place(w.cab(), {0, -20.1f, 0});
       },
       ""},
      {"with a driver",
       [](TaxiWorld& w) {
         // A cab with a driver is not taken.
         TaxiStreet::SetDriver(w.cab(), w.street().AddPed(30, {0, 0, 0}));
       },
       ""},
      {"the nearer of two",
       [](TaxiWorld& w) {
         TaxiStreet::Place(w.cab(), {5, 0, 0});
         // The added vehicle, model 188, is about 3 m from the start against the cab's 5 m, and
         // its position is reported.
         w.street().AddVehicle(188, {0, 3, 1});
       },
       "0,3,1"},
      {"the first of two as near",
       [](TaxiWorld& w) {
         TaxiStreet::Place(w.cab(), {3, 0, 0});
         // Both lie 3 m from the start in x and y; the answer names the cab added first.
         w.street().AddVehicle(188, {-3, 0, 1});
       },
       "3,0,0"},
      {"another model is no cab",
       [](TaxiWorld& w) {
         w.street().FreeVehicle(w.cab());
         // A vehicle of model 150 near the start is not taken as a cab.
         w.street().AddVehicle(150, {0, 1, 0});
       },
       ""},
      {"a free slot is no cab", [](TaxiWorld& w) { w.street().FreeVehicle(w.cab()); }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TaxiWorld world;
    c.set(world);
    world.WriteStep(NorthStep(5, 2));
    world.Frame();
    const std::string answer = world.Answer();
    EXPECT_EQ(Part(answer, "pos"), c.pos);
    // With no cab, the speed is -1, the heading -9, vis -1 and no vehicle is kept; with one, the
    // cab is kept with the frame's tick, 1000000 in a fresh world.
    if (c.pos.empty()) {
      EXPECT_EQ(Head(answer)[4], "-1");
      EXPECT_EQ(Head(answer)[7], "-9");
      EXPECT_EQ(Part(answer, "vis"), "-1");
      EXPECT_EQ(taxi::Taxi().localCab.vehicle, 0u);
    } else {
      EXPECT_NE(taxi::Taxi().localCab.vehicle, 0u);
      EXPECT_EQ(taxi::Taxi().localCab.tick, 1000000u);
    }
  }
}

TEST(TaxiStep, WhatTheAnswerSaysOfTheCabAndThePlayer) {
  TaxiWorld world;
  // A forward of (1, 0) gives atan2(-1, 0) = -1.5708 for the heading.
  TaxiStreet::Place(world.cab(), {0, 0, 0}, {1, 0});
  // A move of (0.3, 0.4) has length 0.5, the speed expected in field 4.
  TaxiStreet::SetMoveSpeed(world.cab(), {0.3f, 0.4f});
  TaxiStreet::SetVisible(world.cab(), false);
  TaxiStreet::SetObjective(world.player(), 12);
  TaxiStreet::SetDoor(world.player(), 3);
  world.WriteStep(NorthStep(5, 2));
  world.Frame();
  std::string answer = world.Answer();
  // Speed in game units per 1/50 s, heading atan2(-forward x, forward y).
  EXPECT_EQ(Head(answer)[4], "0.5");
  EXPECT_EQ(Head(answer)[7], "-1.5708");
  // The player starts on foot, so in-cab is 0 while field 6 still reports the ped state.
  EXPECT_EQ(Head(answer)[5], "0");  // on foot
  EXPECT_EQ(Head(answer)[6], "1");
  EXPECT_EQ(Part(answer, "vis"), "0");
  EXPECT_EQ(Part(answer, "obj"), "12");
  EXPECT_EQ(Part(answer, "door"), "3");

  struct Case {
    const char* name;
    int32_t pedState;
    bool inCab;
    const char* want;
  } cases[] = {
      {"seated", 50, true, "1"},
      {"getting in", 58, true, "0"},
      {"getting out", 53, true, "0"},
      {"in another car", 50, false, "0"},
  };
  // Ids start at 6 because 5 has already been answered.
  uint64_t id = 6;
  CVehicle* other = world.street().AddVehicle(150, {40, 0, 0});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // In-cab is 1 only when the player sits in this cab with state 50; the same cab with 58 or 53,
    // or another car with 50, gives 0.
    TaxiStreet::SeatIn(world.player(), c.inCab ? world.cab() : other, c.pedState);
    world.WriteStep(NorthStep(id++, 2));
    world.Frame();
    answer = world.Answer();
    EXPECT_EQ(Head(answer)[5], c.want);
    EXPECT_EQ(Head(answer)[6], std::to_string(c.pedState));
  }
}

TEST(TaxiStep, RequestsAndTheDriveTakeTheirParts) {
  TaxiWorld world;
  // The board and leave deadlines fall 4000 and 5000 ms after the 1000000 tick and the board trace
  // runs to 15000 ms after it; "P 3 0 40" becomes one offset window with offset 3.
  world.WriteStep("QLTW2 5 2 0 0 0 0 200 0 E B 7 L 8 D 12.5 P 3 0 40");
  world.Frame();
  const taxi::TaxiState& t = taxi::Taxi();
  EXPECT_EQ(t.boardRequest.id, 7u);
  EXPECT_EQ(t.boardRequest.deadline, 1004000u);
  EXPECT_EQ(t.boardRequest.traceUntil, 1015000u);
  EXPECT_EQ(t.leaveRequest.id, 8u);
  EXPECT_EQ(t.leaveRequest.deadline, 1005000u);
  // The route is far too long, yet the drive takes it.
  EXPECT_EQ(Head(world.Answer())[3], "invalid_request");
  EXPECT_EQ(t.drive.lastDriveStepTick, 1000000u);
  EXPECT_EQ(t.drive.driveSpeed, 12.5f);
  ASSERT_EQ(t.drive.route.size(), 2u);
  EXPECT_EQ(t.drive.route[1].y, 200.0f);
  ASSERT_EQ(t.drive.offsetWindows.size(), 1u);
  EXPECT_EQ(t.drive.offsetWindows[0].offset, 3.0f);

  // The same requests again open nothing; a drive step without a route
  // changes nothing of the drive.
  world.WriteStep("QLTW2 6 0 B 7 L 8 D 3");
  world.Frame();
  EXPECT_EQ(t.boardRequest.deadline, 1004000u);
  EXPECT_EQ(t.drive.driveSpeed, 12.5f);
  // With a route, D 4 replaces the speed, and a step without P leaves no offset windows.
  world.WriteStep(NorthStep(7, 2, " D 4"));
  world.Frame();
  EXPECT_EQ(t.drive.driveSpeed, 4.0f);
  EXPECT_TRUE(t.drive.offsetWindows.empty());
  // Keeps each request line and the drive's start line; the expected list shows each logged once
  // despite the repeats.
  std::vector<std::string> opened;
  for (const std::string& line : world.Log())
    if (line.find(": request ") != std::string::npos || line.rfind("Taxi drive: native", 0) == 0)
      opened.push_back(line);
  EXPECT_EQ(opened, (std::vector<std::string>{"Taxi board: request 7", "Taxi leave: request 8",
                                              "Taxi drive: native driving of the local cab started"}));
}

TEST(TaxiStep, ThroughTheSession) {
  TaxiWorld world;
  net::BridgeSession& session = net::Net().session;
  session.enabled = true;
  session.state = net::kSessionUp;
  // While the session is up, the step file is left unread even though id 9 is new.
  world.WriteStep(NorthStep(9, 2));  // not read while a session runs
  session.inbound.push_back({net::kTagTaxiStep, NorthStep(5, 2), 0});
  world.Frame();
  EXPECT_EQ(world.Answer(), "");
  // The answer goes into pendingLatest under the ack tag, without the newline that ends the file's
  // line.
  ASSERT_EQ(session.channel.pendingLatest.count(net::kTagTaxiStepAck), 1u);
  const std::string sent = session.channel.pendingLatest[net::kTagTaxiStepAck];
  EXPECT_EQ(sent.substr(0, 8), "QLTA3 5 ");
  EXPECT_EQ(sent.find('\n'), std::string::npos);
  EXPECT_TRUE(session.inbound.empty());

  // In hello the session would drop the answer: the file carries it.
  session.channel.pendingLatest.clear();
  // In hello the session gets nothing and the answer goes to the file instead.
  session.state = net::kSessionHello;
  session.inbound.push_back({net::kTagTaxiStep, NorthStep(6, 2), 0});
  world.Frame();
  EXPECT_TRUE(session.channel.pendingLatest.empty());
  EXPECT_EQ(Head(world.Answer())[1], "6");

  // An empty message is no step; an idle session hands over to the file.
  session.inbound.push_back({net::kTagTaxiStep, "", 0});
  world.Frame();
  EXPECT_EQ(Head(world.Answer())[1], "6");
  session.state = net::kSessionIdle;
  world.Frame();
  EXPECT_EQ(Head(world.Answer())[1], "9");
}

TEST(TaxiStep, AStepFileAboveFourKilobytesIsNotRead) {
  TaxiWorld world;
  const std::string step = NorthStep(5, 2);
  // 4097 bytes in all; two frames pass with no answer.
  world.WriteStep(step + std::string(4097 - step.size(), ' '));
  world.Frame();
  world.Frame();
  EXPECT_EQ(world.Answer(), "");
  // Exactly 4096 bytes is read.
  world.WriteStep(step + std::string(4096 - step.size(), ' '));
  world.Frame();
  EXPECT_EQ(Head(world.Answer())[1], "5");
  // Newlines count toward the size like any other byte.
  world.WriteStep(NorthStep(6, 2) + std::string(5000, '\n'));
  world.Frame();
  world.Frame();
  EXPECT_EQ(Head(world.Answer())[1], "5");
  // Four frames are spent on the two oversized files, yet only two lines are logged, one per file.
  EXPECT_EQ(world.LogLines("Private taxi:"),
            std::vector<std::string>(2, "Private taxi: step file larger than 4096 bytes; not read"));
}

TEST(RequestTaxiExit, AtMostOnePerHalfSecond) {
  TaxiWorld world;
  taxi::RequestTaxiExit();
  EXPECT_EQ(world.ExitRequest(), "1000000\n");
  // 300 and then 500 ms after the last write nothing is written; 600 ms later the new tick is.
  platform::host::SetTickMs(1000300);
  taxi::RequestTaxiExit();
  EXPECT_EQ(world.ExitRequest(), "1000000\n");
  platform::host::SetTickMs(1000500);
  taxi::RequestTaxiExit();
  EXPECT_EQ(world.ExitRequest(), "1000000\n");
  platform::host::SetTickMs(1000600);
  taxi::RequestTaxiExit();
  EXPECT_EQ(world.ExitRequest(), "1000600\n");

  // Through the session, queued to travel reliably, even before it is up.
  net::BridgeSession& session = net::Net().session;
  session.enabled = true;
  session.state = net::kSessionHello;
  platform::host::SetTickMs(1001200);
  // With a session enabled, even in hello, the request is queued as unacked under the exit tag,
  // carrying the bare tick with no newline, and the file is left unchanged.
  taxi::RequestTaxiExit();
  EXPECT_EQ(world.ExitRequest(), "1000600\n");
  ASSERT_EQ(session.channel.unacked.size(), 1u);
  EXPECT_EQ(session.channel.unacked.begin()->second.tag, net::kTagTaxiExit);
  EXPECT_EQ(session.channel.unacked.begin()->second.text, "1001200");
}

// A folder where a file should be: nothing can write that file until it is
// gone.
struct Blocked {
  // A directory at the file's path makes writing that file fail. The destructor's rmdir after Free
  // finds nothing to remove, and its result is ignored.
  explicit Blocked(std::string p) : path(std::move(p)) { ::mkdir(path.c_str(), 0755); }
  ~Blocked() { Free(); }
  void Free() { ::rmdir(path.c_str()); }
  std::string path;
};

TEST(TaxiStep, AnAnswerTheFileDoesNotTakeWaitsForTheNextFrame) {
  TaxiWorld world;
  Blocked blocked(world.folder() + "QuorlatineTaxiStepAck.txt");
  world.WriteStep(NorthStep(5, 3, " B 7"));
  // Three frames with the answer blocked: the step counts as taken (its id is recorded and the
  // board request is opened once), the answer stays pending, and the failure is logged only once.
  world.Frame();
  world.Frame();
  world.Frame();
  EXPECT_EQ(taxi::Taxi().LastTaxiStepId, 5u);
  EXPECT_TRUE(taxi::Taxi().stepAckFile.pending) << "not answered yet";
  EXPECT_EQ(world.LogLines("Taxi board: request"), std::vector<std::string>{"Taxi board: request 7"});
  const std::string failure =
      "Private taxi: cannot write QuorlatineTaxiStepAck.txt; the line is kept and written again next frame";
  EXPECT_EQ(world.LogLines("Private taxi: cannot"), std::vector<std::string>{failure});

  blocked.Free();
  // The kept line is written in the first frame after the path is freed.
  world.Frame();
  EXPECT_EQ(Head(world.Answer())[1], "5");
  EXPECT_FALSE(taxi::Taxi().stepAckFile.pending);
  world.RemoveAnswer();
  world.Frame();
  EXPECT_EQ(world.Answer(), "") << "answered once";

  // Blocked again: said again; a newer answer replaces the one kept.
  Blocked again(world.folder() + "QuorlatineTaxiStepAck.txt");
  world.WriteStep(NorthStep(6, 3));
  // While blocked, the answer to id 6 is kept and then replaced by the one to id 8, so only 8 is
  // written; the failure is logged again for this second blocked stretch.
  world.Frame();
  world.WriteStep(NorthStep(8, 3));
  world.Frame();
  again.Free();
  world.Frame();
  EXPECT_EQ(Head(world.Answer())[1], "8");
  EXPECT_EQ(world.LogLines("Private taxi: cannot"), std::vector<std::string>(2, failure));
}

// A controller that polls the answer back to back while the cab drives and
// every frame brings a new step finds one whole answer each time it reads,
// never an empty file or a part of one, and never an answer older than one it
// has read.
TEST(TaxiStep, AControllerPollingTheAnswerNeverFindsItEmptyOrCut) {
  TaxiWorld world;
  const std::string path = world.folder() + "QuorlatineTaxiStepAck.txt";
  world.WriteStep(NorthStep(1, 3, " D 8"));
  world.Frame();
  ASSERT_EQ(Head(world.Answer())[1], "1");

  std::atomic<bool> stop{false};
  std::atomic<size_t> reads{0};
  size_t strays = 0, backwards = 0;
  std::string firstStray;
  // Reads the answer file as fast as it can on its own thread. Any read that is not one whole line
  // is counted as a stray, the first one kept for the failure message, and an id lower than the
  // last whole one read counts as going backwards.
  std::thread reader([&] {
    uint64_t newest = 0;
    while (!stop.load()) {
      std::string text;
      const bool read = platform::ReadWholeFile(path, text);
      // A missing or empty file fails the magic check and counts as a stray, as does any text with
      // a newline anywhere but at its very end.
      const bool whole = read && text.rfind("QLTA3 ", 0) == 0 && text.find('\n') == text.size() - 1;
      if (!whole) {
        if (strays++ == 0) firstStray = read ? text : "<missing>";
      } else {
        const uint64_t id = std::stoull(Head(text)[1]);
        if (id < newest) ++backwards;
        newest = id;
      }
      ++reads;
    }
  });
  uint64_t id = 2;
  // At least ids 2 to 299 are sent, then more until the reader has made 300 reads, giving up at id
  // 29999.
  for (; id < 300 || (reads.load() < 300 && id < 30000); ++id) {
    world.WriteStep(NorthStep(id, 3, " D 8"));
    world.Frame();
  }
  stop.store(true);
  reader.join();
  // The last answer carries the last id sent, so no step was left waiting for a later frame.
  EXPECT_EQ(Head(world.Answer())[1], std::to_string(id - 1)) << "each step answered in its frame";
  EXPECT_GE(reads.load(), 300u);
  EXPECT_EQ(strays, 0u) << firstStray.size() << " bytes: " << firstStray.substr(0, 40);
  EXPECT_EQ(backwards, 0u);
  EXPECT_EQ(world.LogLines("Private taxi: cannot"), std::vector<std::string>{});
}

TEST(RequestTaxiExit, ARequestTheFileDoesNotTakeWaitsForTheNextFrame) {
  TaxiWorld world;
  Blocked blocked(world.folder() + "QuorlatineTaxiExit.txt");
  taxi::RequestTaxiExit();
  world.Frame();
  // The exit request is kept while the path is blocked and is written once it is free, with its
  // original tick 1000000 and a single failure line.
  EXPECT_EQ(world.ExitRequest(), "");
  blocked.Free();
  world.Frame();
  EXPECT_EQ(world.ExitRequest(), "1000000\n");
  EXPECT_EQ(world.LogLines("Private taxi: cannot").size(), 1u);
}

TEST(PrivateTaxi, RunsOnlyOnRetailUnpausedWithTheLocalCrowd) {
  struct Case {
    const char* name;
    bool retail, paused, crowd, answered;
  } cases[] = {
      {"running", true, false, true, true},
      {"Steam", false, false, true, false},
      {"paused", true, true, true, false},
      {"club layer off", true, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TaxiWorld world;
    // Each case flips one condition: the retail flag, the local crowd count, or the paused flag of
    // the frame.
    profiles::Verified().IsRetailExecutable = c.retail;
    club::Club().LocalCrowd = c.crowd ? 1 : 0;
    world.WriteStep(NorthStep(5, 2));
    // UpdatePrivateTaxi is called directly with a frame built here, so the paused flag and the
    // world's own clock come from this test.
    core::FrameContext frame;
    frame.tickMs = world.Now();
    frame.paused = c.paused;
    taxi::UpdatePrivateTaxi(frame);
    EXPECT_EQ(world.Answer() != "", c.answered);
  }
}

}  // namespace
