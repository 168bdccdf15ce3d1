/*
 * Collects nodes and links in host memory and writes them into the game's path tables only when
 * Write runs, so any edit made after Write needs another Write. Each link stores its lower node
 * first, and each Link call appends a slot at both ends, so link and slot order follow call order.
 * Write lays out the node records, then the link records with lanes packed through LaneBits, and
 * last the node count, which WriteNodeCount can overwrite afterwards.
 */
#include "tests/support/doubles/taxi_roads.h"

#include <cmath>

#include "game/addresses.h"
#include "tests/support/doubles/path_tables.h"

namespace sim {

namespace {

// Keeps a 3-bit two's-complement field: -1 becomes 7, -4 becomes 4, and 3 stays 3.
uint8_t LaneBits(int32_t lanes) { return static_cast<uint8_t>(lanes) & 7; }

}  // namespace

int32_t TaxiRoads::AddNode(core::Vec3 at, bool disabled, bool water) {
  nodes_.push_back({at, disabled, water, {}, {}});
  // Indices are handed out from 0 in insertion order.
  return NodeCount() - 1;
}

int32_t TaxiRoads::Link(int32_t a, int32_t b, int32_t lanesA, int32_t lanesB) {
  const int32_t link = LinkCount();
  // lanesA and lanesB are kept as given; the comparison only decides which node counts as low.
  links_.push_back({a < b ? a : b, a < b ? b : a, lanesA, lanesB});
  nodes_[static_cast<size_t>(a)].neighbours.push_back(b);
  nodes_[static_cast<size_t>(a)].links.push_back(link);
  nodes_[static_cast<size_t>(b)].neighbours.push_back(a);
  nodes_[static_cast<size_t>(b)].links.push_back(link);
  return link;
}

// Takes effect at the next Write; a positive value moves the line to the right of the link's
// direction.
void TaxiRoads::ShiftLink(int32_t link, float metres) { links_[static_cast<size_t>(link)].shift = metres; }

void TaxiRoads::SetLinkDirection(int32_t link, int8_t x, int8_t y) {
  RoadLink& l = links_[static_cast<size_t>(link)];
  l.directionSet = true;
  l.directionX = x;
  l.directionY = y;
}

std::vector<int32_t> TaxiRoads::AddGrid(int32_t columns, int32_t rows, core::Vec3 origin, float spacing) {
  std::vector<int32_t> ids;
  // ids are row-major, so the node at (column, row) is ids[row * columns + column].
  for (int32_t row = 0; row < rows; ++row)
    for (int32_t column = 0; column < columns; ++column)
      ids.push_back(AddNode({origin.x + static_cast<float>(column) * spacing,
                             origin.y + static_cast<float>(row) * spacing, origin.z}));
  for (int32_t row = 0; row < rows; ++row)
    for (int32_t column = 0; column < columns; ++column) {
      const int32_t at = ids[static_cast<size_t>(row * columns + column)];
      if (column + 1 < columns) Link(at, ids[static_cast<size_t>(row * columns + column + 1)]);
      if (row + 1 < rows) Link(at, ids[static_cast<size_t>((row + 1) * columns + column)]);
    }
  return ids;
}

void TaxiRoads::Write() {
  int32_t slot = 0;
  for (int32_t i = 0; i < NodeCount(); ++i) {
    const Node& n = nodes_[static_cast<size_t>(i)];
    WritePathNodePosition(game_, i, {n.at.x, n.at.y, n.at.z});
    // Disabled goes in as 0x20 beside the link count in byte 16, and water as 0x01 in the second
    // flag byte; a node with 32 or more links would run into the disabled bit.
    slot = WritePathNodeLinks(game_, i, slot, n.neighbours, n.links, n.disabled ? 0x20 : 0, n.water ? 0x01 : 0);
  }
  for (size_t i = 0; i < links_.size(); ++i) {
    const RoadLink& l = links_[i];
    const core::Vec3 low = nodes_[static_cast<size_t>(l.low)].at, high = nodes_[static_cast<size_t>(l.high)].at;
    const float dx = low.x - high.x, dy = low.y - high.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    // A link whose two nodes share a position gets the direction (0, 0), and its shift has no
    // effect.
    const float ux = length > 0.0f ? dx / length : 0.0f, uy = length > 0.0f ? dy / length : 0.0f;
    const int8_t directionX = l.directionSet ? l.directionX : static_cast<int8_t>(std::lround(ux * 100.0f));
    const int8_t directionY = l.directionSet ? l.directionY : static_cast<int8_t>(std::lround(uy * 100.0f));
    // The right-hand perpendicular of (ux, uy) is (uy, -ux). For example, a link pointing north
    // (0, 1) with a shift of 2 m has its centre moved 2 m east.
    WriteCarPathLink(game_, static_cast<int32_t>(i), (low.x + high.x) * 0.5f + l.shift * uy,
                     (low.y + high.y) * 0.5f - l.shift * ux, l.low, directionX, directionY,
                     static_cast<uint8_t>(LaneBits(l.lanesA) | (LaneBits(l.lanesB) << 3)));
  }
  // Written last, so a test that forces a different count calls WriteNodeCount after Write.
  WriteNodeCount(NodeCount());
}

void TaxiRoads::WriteNodeCount(int32_t count) {
  game_.WriteU32(game::En10(game::Sym::PathNodeCount), static_cast<uint32_t>(count));
}

}  // namespace sim
