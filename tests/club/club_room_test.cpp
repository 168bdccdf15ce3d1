/*
 * Tests the club's local frame, the room box and the inside/outside checks, all as pure functions
 * of world points. Local() and StreetPoint() build world points from club-local u, v and a
 * distance from the door, so each case can be stated in the room's own axes. The box cases put
 * points exactly on each bound and one float step inside it, which pins every bound as strict. The
 * outside cases run each point twice, with and without the street-side condition, to show where
 * the two answers part.
 */
#include "club/club_room.h"

#include <gtest/gtest.h>

#include <cmath>

#include "club/club_floor_grid.h"
#include "club/club_local_transform.h"

namespace {

using club::Vec3;

// A world point given in club-local coordinates.
Vec3 Local(float u, float v, float z) {
  // Only u and v go through the transform; z is passed on untouched, so cases can give heights
  // directly against the box's z bounds.
  const club::Vec2 w = club::ClubLocalToWorld(u, v);
  return {w.x, w.y, z};
}

TEST(ClubLocalTransform, RoomAxesAndRoundTrip) {
  const club::ClubLocalPoint centre = club::WorldToClubLocal(471.5617f, -70.909485f);
  EXPECT_EQ(centre.u, 0.0f);
  EXPECT_EQ(centre.v, 0.0f);
  // One metre east of the centre is as far along u as along v; one metre
  // north adds to u and takes from v.
  const club::ClubLocalPoint east = club::WorldToClubLocal(472.5617f, -70.909485f);
  // Together with the north probe below, this pins the frame as the world turned 45 degrees: u =
  // (dx + dy)·0.7071 and v = (dx − dy)·0.7071, where dx and dy are metres from the centre.
  EXPECT_NEAR(east.u, 0.70710677f, 1e-5f);
  EXPECT_NEAR(east.v, 0.70710677f, 1e-5f);
  const club::ClubLocalPoint north = club::WorldToClubLocal(471.5617f, -69.909485f);
  EXPECT_NEAR(north.u, 0.70710677f, 1e-5f);
  EXPECT_NEAR(north.v, -0.70710677f, 1e-5f);

  // Points near the DJ spot and toward opposite corners of the box; the 1e-4 tolerance absorbs
  // float rounding over coordinates near 500.
  for (const club::ClubLocalPoint p : {club::ClubLocalPoint{1.16f, 0.0f}, {-3.0f, 20.0f}, {25.0f, -20.0f}}) {
    const club::Vec2 w = club::ClubLocalToWorld(p.u, p.v);
    const club::ClubLocalPoint back = club::WorldToClubLocal(w.x, w.y);
    EXPECT_NEAR(back.u, p.u, 1e-4f);
    EXPECT_NEAR(back.v, p.v, 1e-4f);
  }
}

// Each bound is probed on itself, which must be outside, and one float step inward, which must be
// inside; any case that probes only one axis keeps the other two at values inside the box.
TEST(ClubRoomBox, EveryBoundIsStrict) {
  struct Case {
    const char* name;
    float u, v, z;
    bool inside;
  } cases[] = {
      {"middle", 11.0f, 0.5f, 12.0f, true},
      {"on u min", -3.5f, 0.0f, 10.0f, false},
      {"just above u min", -3.4999998f, 0.0f, 10.0f, true},
      {"on u max", 25.5f, 0.0f, 10.0f, false},
      {"just below u max", 25.499998f, 0.0f, 10.0f, true},
      {"on v min", 0.0f, -20.5f, 10.0f, false},
      {"on v max", 0.0f, 21.5f, 10.0f, false},
      {"just below v max", 0.0f, 21.499998f, 10.0f, true},
      {"on z min", 0.0f, 0.0f, 5.0f, false},
      {"just above z min", 0.0f, 0.0f, 5.0000005f, true},
      {"on z max", 0.0f, 0.0f, 20.0f, false},
      {"not a number", NAN, 0.0f, 10.0f, false},
  };
  // A NaN coordinate fails every comparison, so a strict check of each bound rejects it without a
  // special case.
  for (const Case& c : cases) EXPECT_EQ(club::kClubRoomBox.Contains({c.u, c.v}, c.z), c.inside) << c.name;
}

TEST(IsInClubRoom, WorldPoints) {
  EXPECT_TRUE(club::IsInClubRoom(Local(1.16f, 0.0f, 10.4438f)));  // the DJ's spot
  EXPECT_FALSE(club::IsInClubRoom(Local(1.16f, 0.0f, 5.0f)));
  EXPECT_FALSE(club::IsInClubRoom(Local(1.16f, 0.0f, 20.0f)));
  EXPECT_FALSE(club::IsInClubRoom(Local(-3.6f, 0.0f, 10.0f)));
  EXPECT_FALSE(club::IsInClubRoom(Local(0.0f, 21.6f, 10.0f)));
  // Worked: (496, −84) lies dx 24.44, dy −13.09 from the centre, so v ≈ (24.44 + 13.09)·0.7071 ≈
  // 26.5, past the 21.5 wall, while u ≈ 8.0.
  EXPECT_FALSE(club::IsInClubRoom({496.0f, -84.0f, 10.0f}));  // the door point lies beyond the v wall
}

// A point d metres from the door, straight out into the street (v grows by
// d, u stays).
Vec3 StreetPoint(float d, float z) {
  // With dx = d·a and dy = −d·a, u = 0 and v = 2·d·a², which is exactly d when a is 0.7071.
  return {club::kClubDoorPoint.x + d * club::kClubAxis, club::kClubDoorPoint.y - d * club::kClubAxis, z};
}

TEST(IsOutsideClubRoom, StreetSide) {
  struct Case {
    const char* name;
    Vec3 p;
    bool outside;        // street side not asked for
    bool onStreetSide;   // asked for
  } cases[] = {
      {"the door itself", {496.0f, -84.0f, 10.0f}, true, true},
      {"79 m from the door", StreetPoint(79.0f, 10.0f), true, true},
      {"81 m from the door", StreetPoint(81.0f, 10.0f), true, false},
      {"in the room", Local(10.0f, 0.0f, 10.0f), false, false},
      {"behind the room, not across the v wall", Local(-10.0f, 0.0f, 10.0f), true, false},
      {"across the v wall but on the roof", Local(10.0f, 25.0f, 15.0f), true, false},
      {"across the v wall just under the roof bound", Local(10.0f, 25.0f, 14.9f), true, true},
      {"across the v wall below the street", Local(10.0f, 25.0f, -5.0f), true, false},
      {"just across the v wall, under the room's floor bound", Local(10.0f, 21.6f, 3.0f), true, true},
  };
  // The cases put the street-side limits between 79 and 81 m from the door and between 14.9 and 15
  // in height, and rule out −5; a point must also lie across the v wall.
  for (const Case& c : cases) {
    EXPECT_EQ(club::IsOutsideClubRoom(c.p, false), c.outside) << c.name;
    EXPECT_EQ(club::IsOutsideClubRoom(c.p, true), c.onStreetSide) << c.name;
  }
}

}  // namespace
