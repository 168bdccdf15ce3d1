/*
 * Builds the road net in host memory as nodes and links, then writes it once into the game's path
 * tables through the path_tables helpers and points the city's nearest-node search at it. Node
 * indices follow build order: junctions row by row, then the spur end, then one ped node per
 * junction, so PedNode is pedBase_ plus the junction index. Connect appends to the slot lists at
 * both ends, so the order of the Connect calls fixes the slot order in the tables. SetLanes
 * changes a single link afterwards, in both the host copy and the game's table.
 */
#include "tests/support/doubles/road_net.h"

#include <cmath>

#include "game/addresses.h"
#include "tests/support/doubles/path_tables.h"

namespace roadnet {

namespace {

// Lanes A go in bits 0-2 and lanes B in bits 3-5, so this is 2 | 16 = 0x12.
constexpr uint8_t kTwoLanesEachWay = 2 | 2 << 3;
constexpr uint8_t kOneLaneEachWay = 1 | 1 << 3;
constexpr uint8_t kNorthOnly = 1 << 3;  // lanes B only: from the lower node (the south end) up
constexpr int32_t kPavement = -1;       // joins two ped nodes; a pavement has no car-path link

}  // namespace

RoadNet::RoadNet(sim::CityGame& city, sim::SyntheticGame& game, int32_t columns, int32_t rows, game::RwV3d origin)
    : game_(game), columns_(columns) {
  for (int32_t row = 0; row < rows; ++row)
    for (int32_t column = 0; column < columns; ++column)
      nodes_.push_back({{origin.x + column * kSpacing, origin.y + row * kSpacing, origin.z}, kCarNodes, {}, {}});
  // The spur end takes the index right after the last junction (12 for the default 4x3 grid); the
  // ped nodes follow it.
  spurEnd_ = NodeCount();
  const game::RwV3d spurFrom = Position(SpurJunction());
  nodes_.push_back({{spurFrom.x + kSpurLength, spurFrom.y, origin.z}, kCarNodes, {}, {}});
  pedBase_ = NodeCount();
  // Only junctions get a ped node; the spur end does not, hence the bound spurEnd_.
  for (int32_t i = 0; i < spurEnd_; ++i) {
    const game::RwV3d& at = nodes_[static_cast<size_t>(i)].at;
    nodes_.push_back({{at.x + 8.0f, at.y + 8.0f, at.z}, kPedNodes, {}, {}});
  }

  for (int32_t row = 0; row < rows; ++row)
    for (int32_t column = 0; column < columns; ++column) {
      if (column + 1 < columns) Connect(Junction(column, row), Junction(column + 1, row), kTwoLanesEachWay);
      // The street between Junction(columns-1, 0) and Junction(columns-1, 1) is the one-way one.
      // Its lower node is the south junction, so lanes B run north.
      if (row + 1 < rows)
        Connect(Junction(column, row), Junction(column, row + 1),
                column == columns - 1 && row == 0 ? kNorthOnly : kOneLaneEachWay);
      if (column + 1 < columns) Connect(PedNode(column, row), PedNode(column + 1, row), kPavement);
      if (row + 1 < rows) Connect(PedNode(column, row), PedNode(column, row + 1), kPavement);
    }
  Connect(SpurJunction(), spurEnd_, kOneLaneEachWay);
  Write();
  // The search captures this, so the RoadNet must stay alive and in place for as long as the city
  // can still search.
  city.nearestSearch = [this](const game::RwV3d& at, int32_t type, float within) { return Nearest(at, type, within); };
}

void RoadNet::Connect(int32_t a, int32_t b, int32_t lanes) {
  // Pavements get no Link entry and put -1 in both nodes' link lists. Car connections take the
  // next link index, with the lower node stored first.
  int32_t link = -1;
  if (lanes != kPavement) {
    link = static_cast<int32_t>(links_.size());
    links_.push_back({a < b ? a : b, a < b ? b : a, static_cast<uint8_t>(lanes)});
  }
  nodes_[static_cast<size_t>(a)].neighbours.push_back(b);
  nodes_[static_cast<size_t>(a)].links.push_back(link);
  nodes_[static_cast<size_t>(b)].neighbours.push_back(a);
  nodes_[static_cast<size_t>(b)].links.push_back(link);
}

void RoadNet::Write() {
  // Slots run on across nodes, so node i's slots start where node i-1's ended. Each connection
  // uses one slot at each end.
  int32_t slot = 0;
  for (int32_t i = 0; i < NodeCount(); ++i) {
    const Node& n = nodes_[static_cast<size_t>(i)];
    sim::WritePathNodePosition(game_, i, n.at);
    slot = sim::WritePathNodeLinks(game_, i, slot, n.neighbours, n.links);
  }
  for (size_t i = 0; i < links_.size(); ++i) {
    const Link& l = links_[i];
    const game::RwV3d a = Position(l.low), b = Position(l.high);
    const float dx = b.x - a.x, dy = b.y - a.y;
    // Every street here is axis-aligned and no two connected nodes share a position, so the length
    // is never 0. The stored direction comes out as (100, 0) for east-west streets and the spur,
    // or (0, 100) for north-south ones.
    const float length = std::sqrt(dx * dx + dy * dy);
    // The link's line runs through the middle of the street, pointing from
    // its node (the lower one) to the other end.
    sim::WriteCarPathLink(game_, static_cast<int32_t>(i), (a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, l.low,
                          static_cast<int8_t>(std::lround(dx / length * 100.0f)),
                          static_cast<int8_t>(std::lround(dy / length * 100.0f)), l.lanes);
  }
}

int32_t RoadNet::LinkBetween(int32_t a, int32_t b) const {
  for (size_t i = 0; i < links_.size(); ++i)
    if ((links_[i].low == a && links_[i].high == b) || (links_[i].low == b && links_[i].high == a))
      return static_cast<int32_t>(i);
  return -1;
}

void RoadNet::SetLanes(int32_t link, uint8_t lanes) {
  links_[static_cast<size_t>(link)].lanes = lanes;
  // Only the lane byte, at offset 8 of the 12-byte link record, is rewritten; link must be a valid
  // index.
  game_.Write(game::En10(game::Sym::CarPathLinks) + static_cast<uintptr_t>(link) * 12 + 8, {lanes});
}

int32_t RoadNet::Nearest(const game::RwV3d& at, int32_t type, float within) const {
  int32_t best = -1;
  // A node counts only within `within`, and ties go to the later index because of <=. With no node
  // of that type in range, the answer is -1.
  float bestDistance = within;
  for (int32_t i = 0; i < NodeCount(); ++i) {
    const Node& n = nodes_[static_cast<size_t>(i)];
    if (n.type != type) continue;
    // Distance is measured in three dimensions, so height differences count too.
    const float d = std::hypot(n.at.x - at.x, n.at.y - at.y, n.at.z - at.z);
    if (d <= bestDistance) {
      best = i;
      bestDistance = d;
    }
  }
  return best;
}

}  // namespace roadnet
