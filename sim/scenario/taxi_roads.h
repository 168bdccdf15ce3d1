#pragma once
// The roads round the taxi's street in the game's path tables (1.0 EN), the
// way the taxi's road graph export reads them: path nodes of 20 bytes
// (position in eighths of a metre, first link slot, link count and flags),
// the link slots (neighbour node and car-path link, 16 bits each), the
// car-path links of 12 bytes (centre, node, direction in hundredths, lane
// byte) and the node count. Each link's direction points from its higher
// node to its lower one and its centre lies midway, so that the traffic of
// each way keeps to its right. Made-up roads.
#include <cstdint>
#include <vector>

#include "sim/scenario/world.h"

namespace scenario {

class TaxiRoads {
 public:
  explicit TaxiRoads(World& world) : world_(world) {}

  // Junctions `spacing` metres apart, columns growing east and rows north
  // from (x0, y0), each linked to its east and north neighbours with one
  // lane each way.
  void AddGrid(int32_t columns, int32_t rows, float x0, float y0, float spacing);
  // Writes the tables and the node count into the game's image.
  void Write();
  // The tables' names in the address table.
  static std::vector<const char*> DataNames();

 private:
  struct Node {
    float x, y, z;
    std::vector<int32_t> neighbours, links;
  };
  struct Link {
    int32_t low, high;
  };
  World& world_;
  std::vector<Node> nodes_;
  std::vector<Link> links_;
};

}  // namespace scenario
