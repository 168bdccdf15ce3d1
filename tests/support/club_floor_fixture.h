#pragma once
// Floors for the club's grid engine. Test data only: none of it reaches the
// plug-in, whose own table holds the surveyed heights or nothing.
//
// RoomGrid() is the simulator's made-up room (sim/club_test_room.h), which
// meets every known count and extent of the surveyed floor. HandGrid is a
// grid without floor that a test draws on.
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

#include "club/club_floor_grid.h"
#include "club/club_vec.h"
#include "sim/club_test_room.h"

namespace clubfloor {

constexpr int32_t Cell(int32_t row, int32_t column) { return row * club::kClubFloorColumns + column; }

// The generated room, built once.
inline const std::vector<int16_t>& RoomHeights() { return sim::ClubTestRoomHeights(); }
inline club::ClubFloorGrid RoomGrid() { return sim::ClubTestRoomGrid(); }

// Points of the generated room: two opposite corners of its walkable floor,
// with a path between them over the main floor, a ramp and the gallery.
inline club::Vec3 RoomNearCorner() { return sim::ClubTestRoomNearCorner(); }
inline club::Vec3 RoomFarCorner() { return sim::ClubTestRoomFarCorner(); }

class HandGrid {
 public:
  HandGrid();  // no floor anywhere
  explicit HandGrid(std::vector<int16_t> heights);

  // Rows of a picture drawn with its top-left character at (row0, column0):
  // '#' no floor, '.' floor at 100 cm, a digit d floor at 100 + 10 * d cm.
  // Other characters are floor at 100 cm too (marks such as 'S' and 'G');
  // Find gives their cell.
  static HandGrid FromPicture(int32_t row0, int32_t column0, std::initializer_list<std::string_view> rows);
  int32_t Find(char mark) const;  // -1 when the picture has no such mark

  void Set(int32_t cell, int16_t height) { heights_[cell] = height; }
  int16_t At(int32_t cell) const { return heights_[cell]; }
  const std::vector<int16_t>& Heights() const { return heights_; }
  club::ClubFloorGrid View() const;

 private:
  std::vector<int16_t> heights_;
  std::vector<std::pair<char, int32_t>> marks_;
};

}  // namespace clubfloor
