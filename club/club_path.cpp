/*
 * Finds a walk across the club floor grid. FindClubCellPath runs A* over cell indices and keeps a
 * best cost and a predecessor for each cell; once the goal is popped, it follows the predecessors
 * back to the start. FindClubPath maps both world points to their nearest cells, runs the cell
 * search and turns each cell back into its point.
 */
#include "club/club_path.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <queue>
#include <utility>

namespace club {

std::vector<int32_t> FindClubCellPath(const ClubFloorGrid& grid, int32_t start, int32_t goal) {
  // Checking both ends first skips a full search that could never succeed.
  if (!IsFloorCellWalkable(grid, start) || !IsFloorCellWalkable(grid, goal)) return {};

  // The walkable test costs a transform into room coordinates; a step looks
  // at up to three cells, so each cell is tested once up front.
  std::vector<uint8_t> walkable(kClubFloorCells);
  for (int32_t cell = 0; cell < kClubFloorCells; ++cell) walkable[cell] = IsFloorCellWalkable(grid, cell) ? 1 : 0;

  // 1e10 is above any cost a path on the grid can reach, so it marks a cell as not yet reached.
  std::vector<float> costSoFar(kClubFloorCells, 1e10f);
  std::vector<int32_t> cameFrom(kClubFloorCells, -1);
  using Entry = std::pair<float, int32_t>;
  // std::greater makes this a min-heap on (priority, cell) pairs.
  std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
  costSoFar[start] = 0.0f;
  open.push({0.0f, start});

  const int32_t goalRow = goal / kClubFloorColumns;
  const int32_t goalColumn = goal % kClubFloorColumns;
  bool reached = false;
  while (!open.empty()) {
    // An entry left over from before a cheaper push is not skipped. It is expanded again using
    // costSoFar, the current best, so it improves nothing.
    const int32_t current = open.top().second;
    open.pop();
    // The straight-line estimate never exceeds the true remaining cost (1 per orthogonal step,
    // about 1.414 per diagonal one), so the first time the goal is popped its cost is the least.
    if (current == goal) {
      reached = true;
      break;
    }
    const int32_t row = current / kClubFloorColumns;
    const int32_t column = current % kClubFloorColumns;
    const int32_t height = grid.Height(current);
    for (int32_t dy = -1; dy <= 1; ++dy) {
      for (int32_t dx = -1; dx <= 1; ++dx) {
        if (dx == 0 && dy == 0) continue;
        const int32_t r = row + dy;
        const int32_t c = column + dx;
        // Neighbours past the grid's edge are skipped; rows do not wrap.
        if (c < 0 || c >= kClubFloorColumns || r < 0 || r >= kClubFloorRows) continue;
        const int32_t next = r * kClubFloorColumns + c;
        if (!walkable[next]) continue;
        // A 40 cm rise or drop passes and a 60 cm one does not.
        if (std::abs(grid.Height(next) - height) > kClubPathMaxClimbCm) continue;
        const bool diagonal = dx != 0 && dy != 0;
        // For example, a step from row 2, column 2 to row 3, column 3 needs both (2, 3) and (3, 2)
        // walkable.
        if (diagonal && (!walkable[row * kClubFloorColumns + c] || !walkable[r * kClubFloorColumns + column]))
          continue;
        const float cost = costSoFar[current] + (diagonal ? kClubPathDiagonalCost : 1.0f);
        // The negated test also rejects equal costs, so on a tie the first predecessor found is
        // kept.
        if (!(cost < costSoFar[next])) continue;
        costSoFar[next] = cost;
        cameFrom[next] = current;
        const int32_t rowsLeft = goalRow - r;
        const int32_t columnsLeft = goalColumn - c;
        // The estimate is in cell units: 3 rows and 4 columns left give 5.
        const float estimate = std::sqrt(static_cast<float>(rowsLeft * rowsLeft + columnsLeft * columnsLeft));
        open.push({cost + estimate, next});
      }
    }
  }
  // The open queue ran out without popping the goal, so the goal cannot be reached.
  if (!reached) return {};

  std::vector<int32_t> cells;
  // Costs only fall along came-from links, so the walk back cannot loop; the
  // bound keeps it finite all the same.
  for (int32_t cell = goal; cell >= 0 && static_cast<int32_t>(cells.size()) < kClubFloorCells; cell = cameFrom[cell]) {
    cells.push_back(cell);
    // When start equals goal, the loop adds that one cell and stops.
    if (cell == start) break;
  }
  std::reverse(cells.begin(), cells.end());
  return cells;
}

std::vector<Vec3> FindClubPath(const ClubFloorGrid& grid, Vec3 from, Vec3 to) {
  const int32_t start = NearestFloorCell(grid, from);
  const int32_t goal = NearestFloorCell(grid, to);
  if (start < 0 || goal < 0) return {};
  const std::vector<int32_t> cells = FindClubCellPath(grid, start, goal);
  std::vector<Vec3> path;
  path.reserve(cells.size());
  for (int32_t cell : cells) path.push_back(*FloorCellPoint(grid, cell));
  return path;
}

}  // namespace club
