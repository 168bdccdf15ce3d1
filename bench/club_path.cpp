// Club paths are asked for on state changes and on a stuck ped's rebuild, up
// to one per actor every few seconds, each over the whole floor. Measured
// corner to corner across the generated test room (main floor, a ramp, the
// gallery) against a plain breadth-first search of the same floor with the
// same stepping rules, the same nearest-cell lookups at both ends and the
// same fresh arrays per call; the ratio is printed at the end.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "bench/ratio_reporter.h"
#include "club/club_floor_grid.h"
#include "club/club_path.h"
#include "tests/support/club_floor_fixture.h"

namespace {

constexpr int32_t kColumns = club::kClubFloorColumns;

std::vector<club::Vec3> BreadthFirstPath(const club::ClubFloorGrid& grid, club::Vec3 from, club::Vec3 to) {
  const int32_t start = club::NearestFloorCell(grid, from);
  const int32_t goal = club::NearestFloorCell(grid, to);
  if (start < 0 || goal < 0) return {};
  std::vector<uint8_t> walkable(club::kClubFloorCells);
  for (int32_t cell = 0; cell < club::kClubFloorCells; ++cell) walkable[cell] = club::IsFloorCellWalkable(grid, cell);
  std::vector<int32_t> cameFrom(club::kClubFloorCells, -1);
  std::vector<int32_t> queue;
  queue.reserve(club::kClubFloorCells);
  queue.push_back(start);
  cameFrom[start] = start;
  for (size_t head = 0; head < queue.size() && cameFrom[goal] < 0; ++head) {
    const int32_t current = queue[head];
    const int32_t row = current / kColumns, column = current % kColumns;
    const int32_t height = grid.Height(current);
    for (int32_t dy = -1; dy <= 1; ++dy) {
      for (int32_t dx = -1; dx <= 1; ++dx) {
        const int32_t r = row + dy, c = column + dx;
        if ((dx == 0 && dy == 0) || c < 0 || c >= kColumns || r < 0 || r >= club::kClubFloorRows) continue;
        const int32_t next = r * kColumns + c;
        if (!walkable[next] || cameFrom[next] >= 0 || std::abs(grid.Height(next) - height) > 55) continue;
        if (dx != 0 && dy != 0 && (!walkable[row * kColumns + c] || !walkable[r * kColumns + column])) continue;
        cameFrom[next] = current;
        queue.push_back(next);
      }
    }
  }
  if (cameFrom[goal] < 0) return {};
  std::vector<club::Vec3> path;
  for (int32_t cell = goal;; cell = cameFrom[cell]) {
    path.push_back(*club::FloorCellPoint(grid, cell));
    if (cell == start) break;
  }
  std::reverse(path.begin(), path.end());
  return path;
}

void BM_BreadthFirstBaseline(benchmark::State& state) {
  const club::ClubFloorGrid grid = clubfloor::RoomGrid();
  club::Vec3 from = clubfloor::RoomNearCorner();
  std::vector<club::Vec3> path;
  for (auto _ : state) {
    benchmark::DoNotOptimize(from);
    path = BreadthFirstPath(grid, from, clubfloor::RoomFarCorner());
    benchmark::DoNotOptimize(path.data());
    benchmark::ClobberMemory();
  }
  if (path.empty()) state.SkipWithError("no way across the room");
}
BENCHMARK(BM_BreadthFirstBaseline);

void BM_FindClubPath(benchmark::State& state) {
  const club::ClubFloorGrid grid = clubfloor::RoomGrid();
  club::Vec3 from = clubfloor::RoomNearCorner();
  std::vector<club::Vec3> path;
  for (auto _ : state) {
    benchmark::DoNotOptimize(from);
    path = club::FindClubPath(grid, from, clubfloor::RoomFarCorner());
    benchmark::DoNotOptimize(path.data());
    benchmark::ClobberMemory();
  }
  if (path.empty()) state.SkipWithError("no way across the room");
}
BENCHMARK(BM_FindClubPath);

}  // namespace

int main(int argc, char** argv) { return bench::RunWithRatios(argc, argv, "BM_BreadthFirstBaseline"); }
