#pragma once
// The club room as a box in club-local coordinates, the club door and the
// street in front of it. Every bound is strict: a point on a wall belongs to
// neither side's "inside".
#include "club/club_local_transform.h"
#include "club/club_vec.h"

namespace club {

struct ClubRoomBox {
  float uMin = -3.5f;
  float uMax = 25.5f;
  float vMin = -20.5f;
  float vMax = 21.5f;
  float zMin = 5.0f;
  float zMax = 20.0f;

  constexpr bool Contains(ClubLocalPoint p, float z) const {
    return uMin < p.u && p.u < uMax && vMin < p.v && p.v < vMax && zMin < z && z < zMax;
  }
};

inline constexpr ClubRoomBox kClubRoomBox{};

// The club door, world metres.
inline constexpr Vec2 kClubDoorPoint{496.0f, -84.0f};

bool IsInClubRoom(Vec3 p);

// The ground on the far side of the room's v = 21.5 wall: within 80 m of the
// door horizontally and at a height strictly between -5 and 15 m. Such a
// point is never in the room.
bool IsOnClubStreetSide(Vec3 p);

// Not in the room; with streetSide set, also on the street in front of it.
bool IsOutsideClubRoom(Vec3 p, bool streetSide);

}  // namespace club
