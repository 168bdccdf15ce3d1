#pragma once
// Roads for the private taxi's street: path nodes, their link slots and car
// path links written into the game's path tables at their 1.0 EN addresses,
// with the node count beside them, the way the taxi's road graph export
// reads them. Each link's direction points from its higher node to its
// lower one and its centre lies midway, so that the traffic of each way
// keeps to its right. Made-up data for the simulator and the tests.
#include <cstdint>
#include <vector>

#include "core/vec.h"
#include "sim/synthetic_game.h"

namespace sim {

class TaxiRoads {
 public:
  explicit TaxiRoads(SyntheticGame& game) : game_(game) {}
  TaxiRoads(const TaxiRoads&) = delete;
  TaxiRoads& operator=(const TaxiRoads&) = delete;

  // A node at the position (metres, stored in eighths); a switched-off or
  // watery node is one no car may use.
  int32_t AddNode(core::Vec3 at, bool disabled = false, bool water = false);
  // Links two nodes. Lanes A carry the traffic from the higher node to the
  // lower one, lanes B the other way; -4..3 as the game's 3-bit fields.
  int32_t Link(int32_t a, int32_t b, int32_t lanesA = 1, int32_t lanesB = 1);
  // A link's line moved sideways from midway (metres, to the right of its
  // direction) or its direction replaced (hundredths, as the game stores it).
  void ShiftLink(int32_t link, float metres);
  void SetLinkDirection(int32_t link, int8_t x, int8_t y);

  // Junctions `spacing` metres apart, columns growing east and rows north
  // from `origin`, each linked to its east and north neighbours with one
  // lane each way; their node indices row by row.
  std::vector<int32_t> AddGrid(int32_t columns, int32_t rows, core::Vec3 origin, float spacing);

  int32_t NodeCount() const { return static_cast<int32_t>(nodes_.size()); }
  int32_t LinkCount() const { return static_cast<int32_t>(links_.size()); }

  // Writes the tables and the node count (the number of nodes unless one is
  // forced).
  void Write();
  void WriteNodeCount(int32_t count);

 private:
  struct Node {
    core::Vec3 at;
    bool disabled, water;
    std::vector<int32_t> neighbours, links;
  };
  struct RoadLink {
    int32_t low, high;
    int32_t lanesA, lanesB;
    float shift = 0.0f;
    bool directionSet = false;
    int8_t directionX = 0, directionY = 0;
  };

  SyntheticGame& game_;
  std::vector<Node> nodes_;
  std::vector<RoadLink> links_;
};

}  // namespace sim
