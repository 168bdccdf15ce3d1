#include "sim/club_test_room.h"

#include <cstdlib>

#include "club/club_local_transform.h"

namespace sim {

namespace {

using club::kClubFloorCells;
using club::kClubFloorColumns;
using club::kNoFloor;

bool In(int32_t value, int32_t low, int32_t high) { return low <= value && value <= high; }

// The grid's points lie on diagonals of the room: u grows with d = c + r and
// v with e = c - r, 0.2828 m a diagonal. The room's box holds the points with
// d 62..164 and e -83..64.
bool InRoom(int32_t d, int32_t e) { return In(d, 62, 164) && In(e, -83, 64); }

int16_t Ramp(int32_t diagonalsUp) { return static_cast<int16_t>(144 + 10 * diagonalsUp); }

// The room's floor, diagonal by diagonal.
int16_t HeightAt(int32_t d, int32_t e) {
  if (!InRoom(d, e)) {
    if (e >= 65) return 94;                           // the street in front of the door
    if (d == 61 || (d == 60 && e <= 40)) return 94;   // a service corridor behind the near wall
    return kNoFloor;
  }
  const bool passage = In(d, 103, 107);
  if (d <= 62 || d >= 148) return kNoFloor;  // the near wall; the far wall and the store rooms behind it
  if (e >= 51) return passage ? 94 : kNoFloor;  // the street wall and the passage through it
  if (d <= 65) return 94;                       // a walkway behind the stage
  if (In(d, 83, 84) && In(e, -32, 8)) return kNoFloor;  // the DJ booth's desk
  if (e >= 36) return passage ? 94 : 244;               // the gallery along the street wall
  if (e <= -58) {                                       // the gallery along the bar-side wall, with the bar
    const bool bar = In(d, 94, 113) && (In(e, -66, -64) || In(e, -78, -72));
    return bar ? kNoFloor : 244;
  }
  if (d >= 138) return 244;  // the gallery along the far wall
  if (In(d, 88, 96) && In(e, 27, 35)) return Ramp(e - 26);
  if (In(d, 88, 98) && In(e, -57, -49)) return Ramp(-48 - e);
  if (In(e, 19, 26) && In(d, 129, 137)) return Ramp(d - 128);
  if (passage && e >= 27) return 94;
  if (In(d, 74, 82) && (e == 6 || e == -29)) return kNoFloor;  // the booth's side walls
  if (e >= 27 || d >= 129) return kNoFloor;                     // lounges
  if (e <= -49) return e <= -54 || (e == -53 && d <= 119) ? kNoFloor : 94;
  if (In(d, 66, 86) && In(e, -48, 26)) return 144;  // the stage
  if (In(d, 90, 128) && (In(e, 22, 26) || In(e, -48, -44))) return 144;  // the dance floor's raised sides
  return 94;                                                               // the sunken dance floor
}

std::vector<int16_t> Generate() {
  std::vector<int16_t> heights(kClubFloorCells, kNoFloor);
  for (int32_t cell = 0; cell < kClubFloorCells; ++cell) {
    const int32_t column = cell % kClubFloorColumns;
    const int32_t row = cell / kClubFloorColumns;
    heights[static_cast<size_t>(cell)] = HeightAt(column + row, column - row);
  }
  return heights;
}

club::Vec3 LocalPoint(float u, float v, float z) {
  const club::Vec2 w = club::ClubLocalToWorld(u, v);
  return {w.x, w.y, z};
}

}  // namespace

const std::vector<int16_t>& ClubTestRoomHeights() {
  static const std::vector<int16_t> heights = Generate();
  return heights;
}

club::ClubFloorGrid ClubTestRoomGrid() {
  return club::ClubFloorGrid(
      std::span<const int16_t, club::kClubFloorCells>(ClubTestRoomHeights().data(), kClubFloorCells));
}

club::Vec3 ClubTestRoomNearCorner() { return LocalPoint(-2.5f, -2.0f, 9.89f); }
club::Vec3 ClubTestRoomFarCorner() { return LocalPoint(23.0f, 15.0f, 11.39f); }

}  // namespace sim
