/*
 * Tests world points against the club room box, after mapping x and y into club-local u and v, and
 * against the street area in front of the door.
 */
#include "club/club_room.h"

namespace club {

bool IsInClubRoom(Vec3 p) { return kClubRoomBox.Contains(WorldToClubLocal(p.x, p.y), p.z); }

bool IsOnClubStreetSide(Vec3 p) {
  const float dx = p.x - kClubDoorPoint.x;
  const float dy = p.y - kClubDoorPoint.y;
  // 6400 is 80 squared; the negated test also rejects NaN.
  if (!(dx * dx + dy * dy < 6400.0f)) return false;
  if (!(WorldToClubLocal(p.x, p.y).v >= kClubRoomBox.vMax)) return false;
  return -5.0f < p.z && p.z < 15.0f;
}

bool IsOutsideClubRoom(Vec3 p, bool streetSide) {
  if (IsInClubRoom(p)) return false;
  return !streetSide || IsOnClubStreetSide(p);
}

}  // namespace club
