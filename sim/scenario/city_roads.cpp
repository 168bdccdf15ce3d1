/*
 * Builds the street grid as node and link lists and copies them into the game's path tables. The
 * constructor lays nodes out in a fixed order: junctions row by row, then the spur end, then one
 * ped node per junction starting at pedBase_, then the unlinked pavement nodes. Connect records
 * each pairing in both nodes' neighbour lists and adds a car-path link unless the pairing is a
 * pavement. LinkBetween, LanesToward and LaneOffset read links_, and Write walks nodes_ in index
 * order handing out consecutive connection slots, so a node's index in nodes_ is its index in the
 * game's table.
 */
#include "sim/scenario/city_roads.h"

#include <cmath>
#include <cstring>
#include <string>

#include "sim/scenario/world.h"

namespace scenario {
namespace {

// The game's tables, by their offsets.
constexpr uint32_t kNodeSize = 20, kNodeX = 4, kNodeFirstSlot = 12, kNodeCount = 16;
constexpr uint32_t kLinkSize = 12, kLinkNode = 4, kLinkDirection = 6, kLinkLanes = 8;

// The lanes byte keeps lanes A in bits 0-2 and lanes B in bits 3-5, as LanesToward and LaneOffset
// unpack it, so 2 | 2 << 3 is 0x12.
constexpr uint8_t kTwoLanesEachWay = 2 | 2 << 3;
constexpr uint8_t kOneLaneEachWay = 1 | 1 << 3;
constexpr uint8_t kNorthOnly = 1 << 3;  // lanes B only: from the lower node (the south end) up
// For a pavement, Connect stores -1 in both nodes' link lists, and Write puts that into the game's
// table as 0xFFFF.
constexpr int32_t kPavement = -1;       // joins two ped nodes; a pavement has no car-path link
constexpr float kPedCorner = 8.0f, kPavementStep = 10.0f;
constexpr float kLaneWidth = 5.0f;

void Write16(World& world, uint32_t at, uint16_t v) { world.host().WriteImage(at, &v, 2); }

}  // namespace

// Rounds to the nearest eighth: 12.3 m gives 98.4, stored as 98.
int16_t PathEighths(float metres) { return static_cast<int16_t>(std::lround(metres * 8.0f)); }
float Length2(float x, float y) { return std::sqrt(x * x + y * y); }
float Length3(float x, float y, float z) { return std::sqrt(x * x + y * y + z * z); }

CityRoads::CityRoads(int32_t columns, int32_t rows, Point3 origin) : columns_(columns) {
  for (int32_t row = 0; row < rows; ++row)
    for (int32_t column = 0; column < columns; ++column)
      nodes_.push_back({{origin.x + float(column) * kSpacing, origin.y + float(row) * kSpacing, origin.z},
                        kCarNodes, {}, {}});
  // The spur hangs off the east column's second row, and its node takes the index right after the
  // last junction, rows * columns.
  const int32_t spurJunction = Junction(columns - 1, 1);
  const int32_t spurEnd = NodeCount();
  const Point3 spurFrom = Position(spurJunction);
  nodes_.push_back({{spurFrom.x + kSpurLength, spurFrom.y, origin.z}, kCarNodes, {}, {}});
  pedBase_ = NodeCount();
  // Only the junctions get a corner ped node, so pedBase_ + Junction(c, r) is the ped node of
  // junction (c, r); the spur has none.
  for (int32_t i = 0; i < spurEnd; ++i) {
    const Point3 at = nodes_[static_cast<size_t>(i)].at;
    nodes_.push_back({{at.x + kPedCorner, at.y + kPedCorner, at.z}, kPedNodes, {}, {}});
  }
  const auto pedNode = [&](int32_t column, int32_t row) { return pedBase_ + Junction(column, row); };
  for (int32_t row = 0; row < rows; ++row)
    for (int32_t column = 0; column < columns; ++column) {
      if (column + 1 < columns) Connect(Junction(column, row), Junction(column + 1, row), kTwoLanesEachWay);
      if (row + 1 < rows)
        Connect(Junction(column, row), Junction(column, row + 1),
                column == columns - 1 && row == 0 ? kNorthOnly : kOneLaneEachWay);
      if (column + 1 < columns) Connect(pedNode(column, row), pedNode(column + 1, row), kPavement);
      if (row + 1 < rows) Connect(pedNode(column, row), pedNode(column, row + 1), kPavement);
    }
  Connect(spurJunction, spurEnd, kOneLaneEachWay);
  // The pavements between the junctions: nodes of their own, unlinked.
  for (int32_t row = 0; row < rows; ++row)
    for (int32_t column = 0; column < columns; ++column) {
      const Point3 a = Position(Junction(column, row));
      // With 100 m spacing d runs from 10 to 90, giving nine nodes per street; they have no
      // neighbours, so Write gives each a count of 0.
      for (float d = kPavementStep; d < kSpacing; d += kPavementStep) {
        if (column + 1 < columns) nodes_.push_back({{a.x + d, a.y + kPedCorner, a.z}, kPedNodes, {}, {}});
        if (row + 1 < rows) nodes_.push_back({{a.x + kPedCorner, a.y + d, a.z}, kPedNodes, {}, {}});
      }
    }
}

void CityRoads::Connect(int32_t a, int32_t b, int32_t lanes) {
  int32_t link = -1;
  if (lanes != kPavement) {
    link = static_cast<int32_t>(links_.size());
    // A link keeps its lower node first whatever order Connect gets them in, so LinkBetween and
    // the from < to direction test read it the same both ways.
    links_.push_back({a < b ? a : b, a < b ? b : a, static_cast<uint8_t>(lanes)});
  }
  nodes_[static_cast<size_t>(a)].neighbours.push_back(b);
  nodes_[static_cast<size_t>(a)].links.push_back(link);
  nodes_[static_cast<size_t>(b)].neighbours.push_back(a);
  nodes_[static_cast<size_t>(b)].links.push_back(link);
}

int32_t CityRoads::LinkBetween(int32_t a, int32_t b) const {
  for (size_t i = 0; i < links_.size(); ++i)
    if ((links_[i].low == a && links_[i].high == b) || (links_[i].low == b && links_[i].high == a))
      return static_cast<int32_t>(i);
  return -1;
}

int32_t CityRoads::LanesToward(int32_t from, int32_t to) const {
  const int32_t link = LinkBetween(from, to);
  if (link < 0) return 0;
  const uint8_t lanes = links_[static_cast<size_t>(link)].lanes;
  // Going from the lower node to the higher reads bits 0-2, and the other way reads bits 3-5; on
  // an east-west street both give 2.
  return from < to ? lanes & 7 : (lanes >> 3) & 7;
}

float CityRoads::LaneOffset(int32_t from, int32_t to, int32_t lane) const {
  const int32_t link = LinkBetween(from, to);
  if (link < 0) return 0.0f;
  const uint8_t lanes = links_[static_cast<size_t>(link)].lanes;
  const int32_t a = lanes & 7, b = (lanes >> 3) & 7;
  // On a two-way link lane n lies at (n + 0.5) * 5 m, so lane 1 is 7.5 m right of the line. A
  // one-way link with b lanes shifts by b/2 lanes, so its single lane sits on the line at 0 m. The
  // offset is the same whichever way the car goes.
  float base = 0.5f;
  if (a == 0)
    base = 0.5f - static_cast<float>(b) * 0.5f;
  else if (b == 0)
    base = 0.5f - static_cast<float>(a) * 0.5f;
  return (static_cast<float>(lane) + base) * kLaneWidth;
}

void CityRoads::Write(World& world) const {
  const uint32_t nodes = world.AddressOf("data.path nodes (start of the path finder)");
  const uint32_t neighbours = world.AddressOf("data.path node connections");
  const uint32_t linkOf = world.AddressOf("data.car-path link of each node connection");
  const uint32_t links = world.AddressOf("data.car-path links");
  // If any of the four tables has no address, none of them is written.
  if (!nodes || !neighbours || !linkOf || !links) return;
  // slot counts connections across all nodes in index order, so each node's first slot and count
  // mark its run in the neighbour and link arrays.
  int32_t slot = 0;
  for (int32_t i = 0; i < NodeCount(); ++i) {
    const Node& n = nodes_[static_cast<size_t>(i)];
    const uint32_t base = nodes + static_cast<uint32_t>(i) * kNodeSize;
    const int16_t xyz[3] = {PathEighths(n.at.x), PathEighths(n.at.y), PathEighths(n.at.z)};
    world.host().WriteImage(base + kNodeX, xyz, sizeof xyz);
    Write16(world, base + kNodeFirstSlot, static_cast<uint16_t>(slot));
    // The neighbour count is one byte, followed by a zero byte.
    const uint8_t count[2] = {static_cast<uint8_t>(n.neighbours.size()), 0};
    world.host().WriteImage(base + kNodeCount, count, 2);
    for (size_t k = 0; k < n.neighbours.size(); ++k, ++slot) {
      Write16(world, neighbours + static_cast<uint32_t>(slot) * 2, static_cast<uint16_t>(n.neighbours[k]));
      Write16(world, linkOf + static_cast<uint32_t>(slot) * 2, static_cast<uint16_t>(n.links[k]));
    }
  }
  for (size_t i = 0; i < links_.size(); ++i) {
    const Link& l = links_[i];
    const Point3 a = Position(l.low), b = Position(l.high);
    const float dx = b.x - a.x, dy = b.y - a.y, length = Length2(dx, dy);
    // The link's line runs through the middle of the street, pointing from
    // its node (the lower one) to the other end.
    const uint32_t base = links + static_cast<uint32_t>(i) * kLinkSize;
    const int16_t centre[2] = {PathEighths((a.x + b.x) * 0.5f), PathEighths((a.y + b.y) * 0.5f)};
    world.host().WriteImage(base, centre, sizeof centre);
    Write16(world, base + kLinkNode, static_cast<uint16_t>(l.low));
    // The unit direction is scaled to ±100, so an east-west link, pointing from its lower (west)
    // node, gives (100, 0).
    const int8_t direction[2] = {static_cast<int8_t>(std::lround(dx / length * 100.0f)),
                                 static_cast<int8_t>(std::lround(dy / length * 100.0f))};
    world.host().WriteImage(base + kLinkDirection, direction, 2);
    world.host().WriteImage(base + kLinkLanes, &l.lanes, 1);
  }
}

int32_t CityRoads::Nearest(Point3 at, int32_t type, float within) const {
  int32_t best = -1;
  float bestDistance = within;
  for (int32_t i = 0; i < NodeCount(); ++i) {
    const Node& n = nodes_[static_cast<size_t>(i)];
    if (n.type != type) continue;
    const float d = Length3(n.at.x - at.x, n.at.y - at.y, n.at.z - at.z);
    // The <= keeps a node exactly `within` away, and it lets the later of two equally near nodes
    // win.
    if (d <= bestDistance) {
      best = i;
      bestDistance = d;
    }
  }
  return best;
}

}  // namespace scenario
