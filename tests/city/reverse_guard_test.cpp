// The guarded reverse: the decision over time (start after 3 s, two per
// spell, the spell's reset, the ends and the one refusal), the blockers in
// front and the space behind as the game shows them, the 2 m/s cap and the
// abort on release.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "city/car_supervision.h"
#include "city/reverse_guard.h"
#include "city/state.h"
#include "tests/city/city_supervision_fixture.h"

namespace {

using citytest::SupervisionFixture;
using ReverseGuardGame = SupervisionFixture;

// Used for non-finite inputs, which each check below expects to be rejected.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Inputs for a car standing blocked in front at `now` ms, 20 ms per step, with reversing allowed;
// clearBehind false means something is behind. Fields left unset keep ReverseInputs' own defaults.
city::ReverseInputs Blocked(uint64_t now, bool clearBehind = true) {
  city::ReverseInputs in;
  in.now = now;
  in.timeStep = 0.02f;
  in.allowed = true;
  in.blockedInFront = true;
  in.clearBehind = clearBehind;
  return in;
}

// Inputs for a car already reversing that has covered `distance` m; a negative distance, as used
// further down, leaves the guard to sum the metres itself.
city::ReverseInputs Reversing(uint64_t now, float distance) {
  city::ReverseInputs in = Blocked(now);
  in.distance = distance;
  return in;
}

TEST(ReverseGuardVerdict, StartsAfterThreeSecondsTwicePerSpell) {
  city::ReverseGuard g;
  struct Step {
    city::ReverseInputs in;
    int32_t verdict;
    const char* reason;
  };
  // Blocked since 1000, the start waits the full 3 s: 3900 is too early and 4000 starts. 3.9 m
  // ends the first reverse by distance; the stop at 4200 puts the next try 3000 ms later, so 7199
  // waits and 7300 starts. That reverse runs 5000 ms (12299 still runs on) and ends by time. With
  // both tries spent, no third one starts however long the car stays blocked.
  const Step steps[] = {
      {Blocked(1000), city::kReverseNothing, ""},
      {Blocked(3900), city::kReverseNothing, ""},  // 2.9 s
      {Blocked(4000), city::kReverseStart, "blocked in front"},
      {Reversing(4100, 1.0f), city::kReverseNothing, "blocked in front"},
      {Reversing(4200, 3.9f), city::kReverseStop, "distance"},
      // Blocked again at once: the next try waits 3 s from the end.
      {Blocked(4300), city::kReverseNothing, "distance"},
      {Blocked(7199), city::kReverseNothing, "distance"},
      {Blocked(7300), city::kReverseStart, "blocked in front"},
      {Reversing(12299, 0.5f), city::kReverseNothing, "blocked in front"},
      {Reversing(12300, 0.5f), city::kReverseStop, "time"},
      // A third waits for the spell to end.
      {Blocked(12400), city::kReverseNothing, "time"},
      {Blocked(30000), city::kReverseNothing, "time"},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(city::ReverseGuardVerdict(g, s.in), s.verdict) << s.in.now;
    // The reason stays set after the verdict, so between reverses it still names what ended the
    // last one.
    EXPECT_STREQ(g.reverseReason, s.reason) << s.in.now;
  }
  EXPECT_EQ(g.reverseTries, 2);

  // Ten seconds without a blocker end the spell.
  city::ReverseInputs free = Blocked(30100);
  // Counting starts at the first step that sees no blocker, at 30100: the spell ends 10 000 ms
  // later, at 40100 and not at 40099.
  free.blockedInFront = false;
  EXPECT_EQ(city::ReverseGuardVerdict(g, free), city::kReverseNothing);
  free.now = 40099;
  city::ReverseGuardVerdict(g, free);
  EXPECT_EQ(g.reverseTries, 2);
  free.now = 40100;
  city::ReverseGuardVerdict(g, free);
  EXPECT_EQ(g.reverseTries, 0);
  // A new spell starts its own 3 s wait from the first blocked step at 40200.
  EXPECT_EQ(city::ReverseGuardVerdict(g, Blocked(40200)), city::kReverseNothing);
  EXPECT_EQ(city::ReverseGuardVerdict(g, Blocked(43200)), city::kReverseStart);
  EXPECT_EQ(g.reverseTries, 1);
}

// Each call adds 1 m forward (10 m/s for 0.1 s). The eighth call reaches 8 m and clears the tries,
// the refusal flag, the metres and the blocked start time.
TEST(ReverseGuardVerdict, EightMetresForwardEndTheSpell) {
  city::ReverseGuard g;
  g.reverseTries = 2;
  g.refusalReported = true;
  city::ReverseInputs in = Blocked(1000);
  in.along = 10.0f;
  in.timeStep = 0.1f;
  in.speed = 10.0f;
  for (int k = 0; k < 7; ++k) city::ReverseGuardVerdict(g, in);
  EXPECT_EQ(g.reverseTries, 2);
  EXPECT_NEAR(g.forwardMetres, 7.0f, 1e-4f);
  city::ReverseGuardVerdict(g, in);
  EXPECT_EQ(g.reverseTries, 0);
  EXPECT_FALSE(g.refusalReported);
  EXPECT_EQ(g.forwardMetres, 0.0f);
  EXPECT_EQ(g.blockedSince, 0u) << "moving is not standing blocked";
}

TEST(ReverseGuardVerdict, EndsOfAReverse) {
  struct Case {
    const char* what;
    bool allowed, contact, clearBehind;
    float distance;
    uint64_t elapsed;
    int32_t verdict;
    const char* reason;
  };
  // Every case starts a reverse at 10000 with 3 forward metres and a blocked start of 7000. The
  // reasons show which end wins: not allowed beats contact and something behind, and contact beats
  // something behind. 3.8 m and 4999 ms run on, 3.9 m stops by distance and 5000 ms stops by time.
  const Case cases[] = {
      {"runs on", true, false, true, 3.8f, 4999, city::kReverseNothing, "blocked in front"},
      {"not allowed", false, true, false, 4.0f, 6000, city::kReverseAbort, "not allowed"},
      {"hit", true, true, false, 4.0f, 6000, city::kReverseAbort, "contact"},
      {"ped behind", true, false, false, 4.0f, 6000, city::kReverseAbort, "something behind"},
      {"far enough", true, false, true, 3.9f, 6000, city::kReverseStop, "distance"},
      {"long enough", true, false, true, 1.0f, 5000, city::kReverseStop, "time"},
  };
  for (const Case& c : cases) {
    city::ReverseGuard g;
    g.reverseState = 1;
    g.reverseStart = 10000;
    g.reverseReason = "blocked in front";
    g.forwardMetres = 3.0f;
    g.blockedSince = 7000;
    city::ReverseInputs in = Reversing(10000 + c.elapsed, c.distance);
    in.allowed = c.allowed;
    in.contact = c.contact;
    in.clearBehind = c.clearBehind;
    EXPECT_EQ(city::ReverseGuardVerdict(g, in), c.verdict) << c.what;
    EXPECT_STREQ(g.reverseReason, c.reason) << c.what;
    if (c.verdict != city::kReverseNothing) {
      EXPECT_EQ(g.reverseState, 0) << c.what;
      // Every end, stop or abort, puts the next try 3000 ms after it and clears the blocked time
      // and the forward metres.
      EXPECT_EQ(g.nextReverseAt, in.now + 3000) << c.what;
      EXPECT_EQ(g.blockedSince, 0u) << c.what;
      EXPECT_EQ(g.forwardMetres, 0.0f) << c.what;
    }
  }
  // Without a distance the metres come from the speed and the time step.
  city::ReverseGuard g;
  g.reverseState = 1;
  g.reverseStart = 10000;
  // With no distance given, the guard sums |along| × time step: 19 calls of 2 × 0.1 = 0.2 m give
  // 3.8 m, still short of a stop. The twentieth call, whose NaN distance is read like none, brings
  // 4.0 m and stops.
  city::ReverseInputs in = Reversing(10100, -1.0f);
  in.along = -2.0f;
  in.timeStep = 0.1f;
  for (int k = 0; k < 19; ++k) EXPECT_EQ(city::ReverseGuardVerdict(g, in), city::kReverseNothing);
  EXPECT_NEAR(g.reversedMetres, 3.8f, 1e-4f);
  in.distance = kNaN;
  EXPECT_EQ(city::ReverseGuardVerdict(g, in), city::kReverseStop);
}

// Blocked 3 s with something behind gives one Refused verdict with its reason, then Nothing on
// every later call while the car stays blocked. Once the space behind is clear the reverse starts,
// and the refusal flag is cleared for the next spell.
TEST(ReverseGuardVerdict, OneRefusalPerSpell) {
  city::ReverseGuard g;
  EXPECT_EQ(city::ReverseGuardVerdict(g, Blocked(1000, false)), city::kReverseNothing);
  EXPECT_EQ(city::ReverseGuardVerdict(g, Blocked(4000, false)), city::kReverseRefused);
  EXPECT_STREQ(g.reverseReason, "something behind");
  for (uint64_t t = 4100; t < 20000; t += 500)
    EXPECT_EQ(city::ReverseGuardVerdict(g, Blocked(t, false)), city::kReverseNothing);
  EXPECT_EQ(city::ReverseGuardVerdict(g, Blocked(20000, true)), city::kReverseStart);
  EXPECT_FALSE(g.refusalReported);
}

// Boundaries with these arguments: ahead from above 0 up to 11.0 m (11.1 is out, 0 is out) and
// sideways below 2.5 (2.4 is in, 2.5 is out); a NaN third argument leaves the point outside.
TEST(ReverseGuardGeometry, Corridors) {
  EXPECT_TRUE(city::IsInFrontCorridor(11.0f, 2.4f, 2.5f, 1.1f));
  EXPECT_FALSE(city::IsInFrontCorridor(11.1f, 0.0f, 2.5f, 1.1f));
  EXPECT_FALSE(city::IsInFrontCorridor(10.0f, 2.5f, 2.5f, 1.1f));
  EXPECT_FALSE(city::IsInFrontCorridor(0.0f, 0.0f, 2.5f, 1.1f));
  EXPECT_FALSE(city::IsInFrontCorridor(5.0f, 0.0f, kNaN, 1.1f));

  // The corridor behind is wider than the one ahead, so 2.7 m sideways is still in. Its length
  // grows with the reach: with 4 m it ends between 11.0 and 11.1 m back, and a reach of -3 is read
  // as 0 yet still covers 7 m. A NaN reach leaves the point outside.
  EXPECT_TRUE(city::IsInReverseCorridor(-11.0f, 2.7f, 2.5f, 1.1f, 4.0f));
  EXPECT_FALSE(city::IsInReverseCorridor(-11.1f, 0.0f, 2.5f, 1.1f, 4.0f));
  EXPECT_TRUE(city::IsInReverseCorridor(-7.0f, 0.0f, 2.5f, 1.1f, -3.0f)) << "a negative reach counts as 0";
  EXPECT_FALSE(city::IsInReverseCorridor(-5.0f, 0.0f, 2.5f, 1.1f, kNaN));

  // Walking in from the side at 1.5 m/s: in the path within 2 s, not when
  // it walks away or stands.
  EXPECT_TRUE(city::IsInReversePath(-5.0f, 4.5f, 0.0f, -1.5f, 0.4f, 0.4f, 4.0f));
  EXPECT_FALSE(city::IsInReversePath(-5.0f, 4.5f, 0.0f, 1.5f, 0.4f, 0.4f, 4.0f));
  EXPECT_FALSE(city::IsInReversePath(-5.0f, 4.5f, 0.0f, 0.0f, 0.4f, 0.4f, 4.0f));
  // A NaN argument gives false rather than a hit.
  EXPECT_FALSE(city::IsInReversePath(-5.0f, 4.5f, kNaN, -1.5f, 0.4f, 0.4f, 4.0f));
}

TEST_F(ReverseGuardGame, BlockersInFront) {
  CVehicle* car = Vehicle(0.0f, 10.0f);
  std::string text = "before";
  bool isVehicle = true;
  // With nothing ahead, the call returns false and leaves both out parameters as they were.
  EXPECT_FALSE(city::ClassifyBlockerAhead(car, text, isVehicle));
  EXPECT_EQ(text, "before");

  // A parked car 8 m ahead counts once it has stood 3 s.
  CVehicle* parked = Vehicle(0.0f, 18.0f);
  // The parked car is 8 m ahead centre to centre; 2900 ms standing is not enough, and 3000 ms is.
  StandFor(2900);
  EXPECT_FALSE(city::ClassifyBlockerAhead(car, text, isVehicle));
  AdvanceGame(100);
  EXPECT_TRUE(city::ClassifyBlockerAhead(car, text, isVehicle));
  EXPECT_EQ(text, "parked vehicle model=130 gap=3.000000");
  EXPECT_TRUE(isVehicle);

  // A tracked cab or another city car on its rails moves on by itself.
  City().cabTrack.cabs[0].vehicle = parked;
  City().cabTrack.count = 1;
  EXPECT_FALSE(city::ClassifyBlockerAhead(car, text, isVehicle));
  // With the cab list emptied again, the same car counts as a blocker for the checks that follow.
  City().cabTrack.count = 0;
  PlaceActor(city::kCityWalkerCount + 3, Near(0.0f, 18.0f));
  world.city.SeatDriver(parked, Actor(city::kCityWalkerCount + 3).ped);
  Slot(3).car = parked;
  EXPECT_FALSE(city::ClassifyBlockerAhead(car, text, isVehicle));
  // Once slot 3 is marked released, its car counts again and is named a standing vehicle.
  Slot(3).released = true;
  EXPECT_TRUE(city::ClassifyBlockerAhead(car, text, isVehicle));
  EXPECT_EQ(text, "standing vehicle model=130 gap=3.000000");

  // The player's own car.
  world.city.SeatDriver(parked, world.player);
  // With the player in the driver's seat, it is named the player's vehicle.
  EXPECT_TRUE(city::ClassifyBlockerAhead(car, text, isVehicle));
  EXPECT_EQ(text, "player's vehicle model=130 gap=3.000000");

  // A ped standing in front, then a wall.
  world.city.FreeCar(parked);
  Track();
  CPed* ped = world.AddPed(33);
  // Half a metre aside and 4 m ahead; the ped counts only with its collision and visible flags
  // set.
  ped->entity.placement.pos = Near(0.5f, 14.0f);
  ped->entity.flags51 |= kEntityCollisionFlag;
  ped->entity.flags52 |= kEntityVisibleFlag;
  EXPECT_TRUE(city::ClassifyBlockerAhead(car, text, isVehicle));
  EXPECT_EQ(text, "ped model=33 gap=1.100000");
  EXPECT_FALSE(isVehicle);
  // A dead ped is passed over.
  ped->pedState = kPedStateDead;
  EXPECT_FALSE(city::ClassifyBlockerAhead(car, text, isVehicle));

  const game::RwV3d p = car->entity.placement.pos;
  // A block from 3.5 to 10 m ahead, reaching 5 m either side of the car, counts as an object or
  // wall.
  sup.blocks.push_back({p.x - 5.0f, p.y + 3.5f, p.x + 5.0f, p.y + 10.0f});
  EXPECT_TRUE(city::ClassifyBlockerAhead(car, text, isVehicle));
  EXPECT_EQ(text, "object/wall");
  // The game's small street objects are no wall.
  auto* post = static_cast<CEntity*>(world.game().Allocate(sizeof(CEntity)));
  // Once the block carries an entity of model 245, it is passed over.
  post->modelIndex = 245;
  sup.blocks.back().entity = post;
  EXPECT_FALSE(city::ClassifyBlockerAhead(car, text, isVehicle));
}

// True means the space behind is clear for a reverse of the given length; 11 m back matches the
// reverse corridor's length for a 4 m reach.
TEST_F(ReverseGuardGame, SpaceBehind) {
  CVehicle* car = Vehicle(0.0f, 20.0f);
  EXPECT_TRUE(city::ScanBehindCityCar(car, 4.0f));
  // A car 11 m behind is in the way of a 4 m reverse, not of a 1 m one.
  CVehicle* behind = Vehicle(0.0f, 9.0f);
  EXPECT_FALSE(city::ScanBehindCityCar(car, 4.0f));
  EXPECT_TRUE(city::ScanBehindCityCar(car, 0.5f));
  // One driving up from 30 m behind at 10 m/s will be there within 2 s.
  world.city.FreeCar(behind);
  CVehicle* coming = Vehicle(0.0f, -10.0f);
  EXPECT_TRUE(city::ScanBehindCityCar(car, 4.0f));
  SetVelocity(coming, 0.0f, 10.0f);
  EXPECT_FALSE(city::ScanBehindCityCar(car, 4.0f));
  world.city.FreeCar(coming);
  const game::RwV3d p = car->entity.placement.pos;
  // A block 7 to 12 m behind the car also closes the space.
  sup.blocks.push_back({p.x - 5.0f, p.y - 12.0f, p.x + 5.0f, p.y - 7.0f});
  EXPECT_FALSE(city::ScanBehindCityCar(car, 4.0f));
}

// Slot 0's car stands 8 m behind a parked car. The first call notes the blocked time; 2900 ms
// later nothing starts, and 3000 ms later the reverse does.
TEST_F(ReverseGuardGame, BacksOffAParkedCarAndAbortsForAPedBehind) {
  CVehicle* car = PlaceCar(0, Near(0.0f, 10.0f));
  city::CitySlot& slot = Slot(0);
  Vehicle(0.0f, 18.0f);
  StandFor(3000);
  city::GuardedReverse(0, slot, car);
  AdvanceGame(2900);
  Track();
  city::GuardedReverse(0, slot, car);
  EXPECT_EQ(slot.guard.reverseState, 0);
  AdvanceGame(100);
  Track();
  city::GuardedReverse(0, slot, car);
  ASSERT_EQ(slot.guard.reverseState, 1);
  // Starting switches the car to physics status through one recorded switch. It also sets
  // tempAction 2 to end 300 ms on and the slot's cooldown to 11 000 ms on, with one log line and
  // one counted start.
  EXPECT_EQ(EntityStatus(&car->entity), kEntityStatusPhysics);
  ASSERT_EQ(sup.PhysicsSwitches().size(), 1u);
  EXPECT_EQ(sup.PhysicsSwitches()[0], car);
  EXPECT_EQ(car->tempAction, 2);
  EXPECT_EQ(car->tempActionEnd, GameMs() + 300);
  EXPECT_EQ(slot.reverseCooldownUntil, GameMs() + 11000u);
  EXPECT_EQ(LogCount("City car reverse start (blocked 3 s by parked vehicle model=130 gap=3.000000, clear behind) "
                     "slot=0 model=130 status=3 spell#1"),
            1u);
  EXPECT_EQ(City().counters.guardedReverses, 1u);

  // Backing faster than 2 m/s is slowed along the axis; sideways stays.
  SetVelocity(car, 1.0f, -3.0f);
  AdvanceGame(100);
  city::GuardedReverse(0, slot, car);
  // moveSpeed × 50 is compared in m/s: the -3 backwards is cut to -2, and the 1 m/s sideways is
  // kept.
  EXPECT_NEAR(car->moveSpeed.y * 50.0f, -2.0f, 1e-4f);
  EXPECT_NEAR(car->moveSpeed.x * 50.0f, 1.0f, 1e-4f);

  // A ped steps in behind.
  car->entity.placement.pos.y -= 1.0f;
  // The car now stands 1 m back from where the reverse started, which the abort reports as metres
  // reversed; the ped placed 5 m behind blocks it.
  CPed* ped = world.AddPed(33);
  ped->entity.placement.pos = Near(0.0f, 5.0f);
  ped->entity.flags51 |= kEntityCollisionFlag;
  ped->entity.flags52 |= kEntityVisibleFlag;
  AdvanceGame(100);
  // The abort sets tempAction 1 for 700 ms, drops the backward speed and sets a 6000 ms cooldown,
  // shorter than the 11 000 ms after a start.
  city::GuardedReverse(0, slot, car);
  EXPECT_EQ(slot.guard.reverseState, 0);
  EXPECT_STREQ(slot.guard.reverseReason, "something behind");
  EXPECT_EQ(car->tempAction, 1);
  EXPECT_EQ(car->tempActionEnd, GameMs() + 700);
  EXPECT_EQ(car->moveSpeed.y, 0.0f) << "the backward speed is dropped";
  EXPECT_EQ(slot.reverseCooldownUntil, GameMs() + 6000u);
  EXPECT_EQ(City().counters.guardedReverseAborts, 1u);
  EXPECT_FLOAT_EQ(City().counters.guardedReverseMetres, 1.0f);
  EXPECT_EQ(LogCount("City car reverse abort (something behind) after 1.000000 m slot=0 model=130 status=3 "
                     "speed="),
            1u);

  // Blocked on: the second try is refused once while the ped stays.
  SetVelocity(car, 0.0f, 0.0f);
  // Eight seconds of 100 ms ticks with the ped still behind: the second try is refused and logged
  // exactly once. The gap now reads 4.0 because the car stands 1 m further back.
  for (int k = 0; k < 80; ++k) {
    AdvanceGame(100);
    Track();
    city::GuardedReverse(0, slot, car);
  }
  EXPECT_EQ(LogCount("City car reverse refused (something behind; waits) blocked by parked vehicle model=130 "
                     "gap=4.000000 slot=0 model=130 status=3"),
            1u);
  EXPECT_EQ(City().counters.guardedReverseRefusals, 1u);
}

TEST_F(ReverseGuardGame, ContactAbortsAndAStopStartsAWeave) {
  CVehicle* car = PlaceCar(0, Near(0.0f, 10.0f));
  SetStatus(car, kEntityStatusPhysics);
  city::CitySlot& slot = Slot(0);
  slot.guard.reverseState = 1;
  slot.guard.reverseStart = GameMs();
  slot.reverseStartPosition = {car->entity.placement.pos.x, car->entity.placement.pos.y, 0.0f};
  // A reverse already under way with the contact flag set: the call aborts for contact and clears
  // the flag.
  slot.contactWhileReversing = true;
  city::GuardedReverse(0, slot, car);
  EXPECT_STREQ(slot.guard.reverseReason, "contact");
  EXPECT_FALSE(slot.contactWhileReversing);

  // A second reverse ends by distance after 3.9 m. Because the blocker was a vehicle, the stop
  // starts a 4000 ms weave with drivingStyle 2, and 3.9 m is counted as the longest reverse.
  slot.guard.reverseState = 1;
  slot.guard.reverseStart = GameMs();
  slot.blockerIsVehicle = true;
  car->entity.placement.pos.y -= 3.9f;
  city::GuardedReverse(0, slot, car);
  EXPECT_STREQ(slot.guard.reverseReason, "distance");
  EXPECT_EQ(car->tempActionEnd, GameMs() + 300);
  EXPECT_EQ(slot.weaveUntil, GameMs() + 4000u);
  EXPECT_EQ(car->drivingStyle, 2);
  EXPECT_EQ(City().counters.guardedReverseStops, 1u);
  EXPECT_NEAR(City().counters.guardedReverseMaxMetres, 3.9f, 1e-4f);
}

TEST_F(ReverseGuardGame, ReleaseAbortsWithoutCooldown) {
  CVehicle* car = PlaceCar(0, Near(0.0f, 10.0f));
  city::CitySlot& slot = Slot(0);
  // With no reverse running, a release does nothing and counts no abort.
  city::AbortReverseOnRelease(0, slot, car);
  EXPECT_EQ(City().counters.guardedReverseAborts, 0u);

  slot.guard.reverseState = 1;
  car->tempAction = 2;
  SetVelocity(car, 0.5f, -1.5f);
  // A running reverse ends as released: tempAction is cleared, the backward speed is dropped and
  // the sideways speed kept. Unlike the other ends, it sets no next-try time and no cooldown.
  city::AbortReverseOnRelease(0, slot, car);
  EXPECT_EQ(slot.guard.reverseState, 0);
  EXPECT_STREQ(slot.guard.reverseReason, "released");
  EXPECT_EQ(car->tempAction, 0);
  EXPECT_EQ(car->moveSpeed.y, 0.0f);
  EXPECT_NEAR(car->moveSpeed.x * 50.0f, 0.5f, 1e-5f);
  EXPECT_EQ(slot.guard.nextReverseAt, 0u);
  EXPECT_EQ(slot.reverseCooldownUntil, 0u);
  EXPECT_EQ(City().counters.guardedReverseAborts, 1u);
  EXPECT_EQ(LogCount("City car reverse abort (released) slot=0 model=130"), 1u);
}

}  // namespace
