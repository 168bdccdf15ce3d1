#pragma once
// A synthetic road net written into the game's path tables (path nodes,
// node connections and their car-path links) the way the game lays them
// out: a grid of junctions 100 m apart, east-west streets of two lanes each
// way and north-south streets of one lane each way, one of them one-way
// (north) between the two lowest junctions of the east column, a dead-end
// spur 60 m east from the east column's second junction, and a ped node on
// the pavement at each junction's north-east corner, linked along the grid.
// The nearest path node search of the city's game answers from it. Made-up
// data for the simulator and the tests, never part of the plug-in.
#include <cstdint>
#include <vector>

#include "game/rw_types.h"
#include "tests/support/doubles/city_game.h"
#include "sim/synthetic_game.h"

namespace roadnet {

// The nearest path node search's node types.
inline constexpr int32_t kCarNodes = 0;
inline constexpr int32_t kPedNodes = 1;

class RoadNet {
 public:
  // At least 2 columns and 2 rows; junction (0, 0) at the origin, columns
  // growing east (+x) and rows north (+y).
  RoadNet(sim::CityGame& city, sim::SyntheticGame& game, int32_t columns = 4, int32_t rows = 3,
          game::RwV3d origin = {0.0f, 0.0f, 10.0f});

  static constexpr float kSpacing = 100.0f;
  static constexpr float kSpurLength = 60.0f;

  int32_t Junction(int32_t column, int32_t row) const { return row * columns_ + column; }
  int32_t PedNode(int32_t column, int32_t row) const { return pedBase_ + Junction(column, row); }
  // The spur leaves Junction(columns - 1, 1) eastward and ends here.
  int32_t SpurEnd() const { return spurEnd_; }
  int32_t SpurJunction() const { return Junction(columns_ - 1, 1); }
  // The car-path link between two car nodes, -1 when they are not linked.
  int32_t LinkBetween(int32_t a, int32_t b) const;
  game::RwV3d Position(int32_t node) const { return nodes_[static_cast<size_t>(node)].at; }
  int32_t NodeCount() const { return static_cast<int32_t>(nodes_.size()); }

  // Rewrites a link's lane byte (lanes A in bits 0-2: the lanes from its
  // higher node to its lower one; lanes B in bits 3-5: the other way).
  void SetLanes(int32_t link, uint8_t lanes);

 private:
  struct Node {
    game::RwV3d at;
    int32_t type;
    std::vector<int32_t> neighbours, links;
  };
  struct Link {
    int32_t low, high;
    uint8_t lanes;
  };
  void Connect(int32_t a, int32_t b, int32_t lanes);
  void Write();
  int32_t Nearest(const game::RwV3d& at, int32_t type, float within) const;

  sim::SyntheticGame& game_;
  int32_t columns_;
  int32_t pedBase_ = 0, spurEnd_ = 0;
  std::vector<Node> nodes_;
  std::vector<Link> links_;
};

}  // namespace roadnet
