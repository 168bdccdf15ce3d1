/*
 * Builds a road graph of junction nodes and two-way links and lays it into the game's path tables.
 * AddGrid appends a row-major block of nodes and records each link once, by its lower and higher
 * node index; both end nodes list the neighbour and the link index in matching order. Write then
 * fills the node, slot and car-path link tables and the node count, at addresses looked up by
 * name, from whatever the vectors hold at that moment.
 */
#include "sim/scenario/taxi_roads.h"

#include <cmath>
#include <cstring>
#include <string>

namespace scenario {
namespace {

// The path tables, by the address table's names.
constexpr const char* kPathNodes = "path nodes (start of the path finder)";
constexpr const char* kCarPathLinks = "car-path links";
constexpr const char* kNodeConnections = "path node connections";
constexpr const char* kConnectionLinks = "car-path link of each node connection";
constexpr const char* kPathNodeCount = "path finder's node count";
constexpr uint32_t kNodeSize = 20, kLinkSize = 12;
constexpr uint8_t kOneLaneEachWay = 1 | 1 << 3;

// Metres as the tables keep them: eighths in a signed 16-bit word.
int16_t Eighths(float metres) { return static_cast<int16_t>(std::lround(metres * 8.0f)); }

}  // namespace

void TaxiRoads::AddGrid(int32_t columns, int32_t rows, float x0, float y0, float spacing) {
  const auto first = static_cast<int32_t>(nodes_.size());
  for (int32_t row = 0; row < rows; ++row)
    for (int32_t column = 0; column < columns; ++column)
      nodes_.push_back(
          {x0 + static_cast<float>(column) * spacing, y0 + static_cast<float>(row) * spacing, 0.0f, {}, {}});
  auto link = [&](int32_t a, int32_t b) {
    const auto index = static_cast<int32_t>(links_.size());
    // The smaller index always comes first, so the link's node field and direction do not depend
    // on the order a and b arrive in.
    links_.push_back({a < b ? a : b, a < b ? b : a});
    nodes_[static_cast<size_t>(a)].neighbours.push_back(b);
    nodes_[static_cast<size_t>(a)].links.push_back(index);
    nodes_[static_cast<size_t>(b)].neighbours.push_back(a);
    nodes_[static_cast<size_t>(b)].links.push_back(index);
  };
  for (int32_t row = 0; row < rows; ++row)
    for (int32_t column = 0; column < columns; ++column) {
      // Row-major index past the nodes already present: in an 8-wide grid, column 2 of row 1 is
      // first + 10, linked east to first + 11 and north to first + 18.
      const int32_t at = first + row * columns + column;
      if (column + 1 < columns) link(at, at + 1);
      if (row + 1 < rows) link(at, at + columns);
    }
}

std::vector<const char*> TaxiRoads::DataNames() {
  return {kPathNodes, kCarPathLinks, kNodeConnections, kConnectionLinks, kPathNodeCount};
}

void TaxiRoads::Write() {
  Host& host = world_.host();
  const uint32_t nodes = world_.DataAddress(kPathNodes), carLinks = world_.DataAddress(kCarPathLinks),
                 neighbours = world_.DataAddress(kNodeConnections), linkOf = world_.DataAddress(kConnectionLinks);
  auto put16 = [&](uint32_t at, int32_t v) {
    const auto word = static_cast<uint16_t>(v);
    host.WriteImage(at, &word, 2);
  };
  // Slots run on across nodes in node order; each node stores where its run starts, and the two
  // slot tables are filled in parallel.
  int32_t slot = 0;
  for (size_t i = 0; i < nodes_.size(); ++i) {
    const Node& n = nodes_[i];
    const uint32_t at = nodes + static_cast<uint32_t>(i) * kNodeSize;
    put16(at + 4, Eighths(n.x));
    put16(at + 6, Eighths(n.y));
    put16(at + 8, Eighths(n.z));
    put16(at + 12, slot);
    // Neighbour count in one byte, at most 4 for a grid node; the second byte is written as zero.
    const uint8_t flags[2] = {static_cast<uint8_t>(n.neighbours.size()), 0};
    host.WriteImage(at + 16, flags, 2);
    for (size_t k = 0; k < n.neighbours.size(); ++k, ++slot) {
      put16(neighbours + static_cast<uint32_t>(slot) * 2, n.neighbours[k]);
      put16(linkOf + static_cast<uint32_t>(slot) * 2, n.links[k]);
    }
  }
  for (size_t i = 0; i < links_.size(); ++i) {
    const Node& low = nodes_[static_cast<size_t>(links_[i].low)];
    const Node& high = nodes_[static_cast<size_t>(links_[i].high)];
    const float dx = low.x - high.x, dy = low.y - high.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    // Two nodes at one spot give a zero direction instead of a division by zero.
    const float ux = length > 0.0f ? dx / length : 0.0f, uy = length > 0.0f ? dy / length : 0.0f;
    const uint32_t at = carLinks + static_cast<uint32_t>(i) * kLinkSize;
    put16(at, Eighths((low.x + high.x) * 0.5f));
    put16(at + 2, Eighths((low.y + high.y) * 0.5f));
    put16(at + 4, links_[i].low);
    // Signed hundredths: from node 0 at x = -300 to node 1 at x = -200, dx = -100, so ux = -1 and
    // the byte is -100.
    const uint8_t tail[3] = {static_cast<uint8_t>(static_cast<int8_t>(std::lround(ux * 100.0f))),
                             static_cast<uint8_t>(static_cast<int8_t>(std::lround(uy * 100.0f))), kOneLaneEachWay};
    host.WriteImage(at + 6, tail, 3);
  }
  const auto count = static_cast<int32_t>(nodes_.size());
  host.WriteImage(world_.DataAddress(kPathNodeCount), &count, 4);
}

}  // namespace scenario
