#pragma once
// Floors for the club's grid engine. Test data only: none of it reaches the
// plug-in, whose own table holds the surveyed heights or nothing.
//
// RoomGrid() is a made-up room that meets every known count and extent of the
// surveyed floor (so the facts check passes on it) and has the shape such a
// floor has: a 94 cm main floor, a 144 cm dance floor a step above it, a 244 cm
// gallery along two walls reached by ramps, no-floor walls, a booth desk, a
// bar along the street-side wall, and floor outside the room's walls. It is
// not the club's floor and must never be shipped as one.
//
// HandGrid is a grid without floor that a test draws on.
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

#include "club/club_floor_grid.h"
#include "club/club_vec.h"

namespace clubfloor {

constexpr int32_t Cell(int32_t row, int32_t column) { return row * club::kClubFloorColumns + column; }

// The generated room, built once.
const std::vector<int16_t>& RoomHeights();
club::ClubFloorGrid RoomGrid();

// Points of the generated room: two opposite corners of its walkable floor,
// with a path between them over the main floor, a ramp and the gallery.
club::Vec3 RoomNearCorner();
club::Vec3 RoomFarCorner();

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
