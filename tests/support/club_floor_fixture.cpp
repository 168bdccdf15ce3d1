/*
 * Builds hand-drawn club floors for tests. Each floor is a flat vector with one height per cell,
 * filled either with the no-floor value or from a picture. The cells of any marks found in the
 * picture are kept, and View shows the floor as the club's grid type.
 */
#include "tests/support/club_floor_fixture.h"

#include <cstdlib>

namespace clubfloor {

using club::kClubFloorCells;
using club::kNoFloor;

HandGrid::HandGrid() : heights_(kClubFloorCells, kNoFloor) {}

HandGrid::HandGrid(std::vector<int16_t> heights) : heights_(std::move(heights)) {
  // Any other size aborts, because View hands the data over as a span of exactly kClubFloorCells
  // heights.
  if (heights_.size() != static_cast<size_t>(kClubFloorCells)) std::abort();
}

HandGrid HandGrid::FromPicture(int32_t row0, int32_t column0, std::initializer_list<std::string_view> rows) {
  HandGrid grid;
  int32_t row = row0;
  for (std::string_view line : rows) {
    for (size_t i = 0; i < line.size(); ++i) {
      const char ch = line[i];
      const int32_t cell = Cell(row, column0 + static_cast<int32_t>(i));
      if (ch == '#') continue;
      // Example: '3' gives 100 + 10 * 3 = 130 cm, while '.' and marks give 100 cm; '#' keeps the
      // no-floor value.
      grid.heights_[cell] = ch >= '0' && ch <= '9' ? static_cast<int16_t>(100 + 10 * (ch - '0')) : int16_t{100};
      // Marks are kept in picture order, so Find returns the first cell of a repeated mark.
      if (ch != '.' && !(ch >= '0' && ch <= '9')) grid.marks_.push_back({ch, cell});
    }
    ++row;
  }
  return grid;
}

int32_t HandGrid::Find(char mark) const {
  for (const auto& [m, cell] : marks_)
    if (m == mark) return cell;
  return -1;
}

club::ClubFloorGrid HandGrid::View() const {
  return club::ClubFloorGrid(std::span<const int16_t, kClubFloorCells>(heights_.data(), kClubFloorCells));
}

}  // namespace clubfloor
