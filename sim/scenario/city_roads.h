#pragma once
// The city's streets as the game's path finder holds them: a grid of
// junctions 100 m apart, east-west streets of two lanes each way and
// north-south streets of one lane each way (one of them one-way, north,
// between the two lowest junctions of the east column), a dead-end spur 60 m
// east of the east column's second junction, a ped node on the pavement at
// each junction's north-east corner linked along the grid, and pavement
// nodes every 10 m along the north and east side of each street. Written
// into the game's tables (path nodes of 20 bytes, the node connections and
// their car-path links of 16 bits each, car-path links of 12 bytes) the way
// the game lays them out; the nearest-node search and the road-system join
// answer from it. Made-up streets, not the game's.
//
// Plain C++ of the scenario world (no project header): it builds for x86-64
// and, with -m32, for the DLL host.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace scenario {

class World;

struct Point3 {
  float x = 0, y = 0, z = 0;
};

class CityRoads {
 public:
  static constexpr int32_t kCarNodes = 0, kPedNodes = 1;
  static constexpr float kSpacing = 100.0f, kSpurLength = 60.0f;

  // At least 2 columns and 2 rows; junction (0, 0) at the origin, columns
  // growing east (+x) and rows north (+y).
  CityRoads(int32_t columns, int32_t rows, Point3 origin);

  int32_t Junction(int32_t column, int32_t row) const { return row * columns_ + column; }
  int32_t NodeCount() const { return static_cast<int32_t>(nodes_.size()); }
  int32_t CarNodeCount() const { return pedBase_; }
  Point3 Position(int32_t node) const { return nodes_[static_cast<size_t>(node)].at; }
  // The car-path link between two car nodes, -1 when they are not linked.
  int32_t LinkBetween(int32_t a, int32_t b) const;
  // The lanes of the link between two car nodes for a car going from the
  // first to the second (lanes A from the lower node up, as the autopilot's
  // direction +1 reads them), 0 when they are not linked; and where a lane's
  // middle lies, in metres right of the link's line: 5 m lanes from the line
  // of a two-way link, about the middle of a one-way one.
  int32_t LanesToward(int32_t from, int32_t to) const;
  float LaneOffset(int32_t from, int32_t to, int32_t lane) const;

  // Into the game's tables, whose addresses the golden list names.
  void Write(World& world) const;
  // The nearest node of the type within `within` metres; -1 when none is.
  int32_t Nearest(Point3 at, int32_t type, float within) const;

 private:
  struct Node {
    Point3 at;
    int32_t type;
    std::vector<int32_t> neighbours, links;
  };
  struct Link {
    int32_t low, high;
    uint8_t lanes;
  };
  void Connect(int32_t a, int32_t b, int32_t lanes);

  int32_t columns_;
  int32_t pedBase_ = 0;
  std::vector<Node> nodes_;
  std::vector<Link> links_;
};

// Metres as the path tables keep them: eighths, in a signed 16-bit word.
int16_t PathEighths(float metres);
// Square root of x*x + y*y (+ z*z), the same on every host.
float Length2(float x, float y);
float Length3(float x, float y, float z);

}  // namespace scenario
