/*
 * Reads the game's road path tables, where links are 12-byte entries, nodes are 20-byte entries,
 * and two parallel arrays give each node's run of connections as a neighbour node and a link.
 * Coordinates are stored as 16-bit integers in eighths of a metre. On these reads sit a dead-end
 * test, a randomised walk along the graph, lane offset arithmetic, a turn classifier, and the
 * city's random generator, whose state is kept in CityState.
 */
#include "city/road_graph.h"

#include <algorithm>
#include <cmath>

#include "city/state.h"
#include "game/addresses.h"
#include "game/binding.h"
#include "game/functions.h"
#include "game/game_addr.h"

namespace city {

namespace {

constexpr uint32_t kLinkEntrySize = 12;
constexpr uint32_t kNodeEntrySize = 20;
constexpr float kEighthMetre = 0.125f;
constexpr float kLaneWidth = 5.0f;
constexpr float kStraightCross = 0.77f;
constexpr float kWalkSearchRadius = 30.0f;
constexpr float kWalkShortest = 0.1f;
constexpr float kWalkAlignment = 0.3f;
constexpr int32_t kWalkMoves = 60;

// The address of entry i of a game table, when the entry is readable.
uintptr_t Entry(game::Sym table, int32_t index, int32_t count, uint32_t size) {
  // Returns 0 for an out-of-range index, an unresolved table or an unreadable entry; callers treat
  // 0 as missing.
  if (index < 0 || index >= count) return 0;
  const uintptr_t base = game::Resolve(table);
  if (!base) return 0;
  const uintptr_t at = base + static_cast<uintptr_t>(index) * size;
  return game::IsReadableMemory(reinterpret_cast<const void*>(at), size) ? at : 0;
}

}  // namespace

CarPathLinkInfo ReadCarPathLink(int32_t link) {
  CarPathLinkInfo info;
  const uintptr_t at = Entry(game::Sym::CarPathLinks, link, kCarPathLinkCount, kLinkEntrySize);
  if (!at) return info;
  // A stored value of 800 gives 100 m.
  info.x = static_cast<float>(game::ReadGame<int16_t>(at + 0)) * kEighthMetre;
  info.node = game::ReadGame<int16_t>(at + 4);
  info.y = static_cast<float>(game::ReadGame<int16_t>(at + 2)) * kEighthMetre;
  const int8_t dx = game::ReadGame<int8_t>(at + 6);
  const int8_t dy = game::ReadGame<int8_t>(at + 7);
  // Direction bytes are hundredths: 100 reads as 1.0.
  info.directionX = static_cast<float>(dx) / 100.0f;
  info.directionY = static_cast<float>(dy) / 100.0f;
  const uint8_t lanes = game::ReadGame<uint8_t>(at + 8);
  // Lane counts share one byte at 3 bits each: 0x1A gives A = 2 and B = 3.
  info.lanesA = lanes & 7;
  info.lanesB = (lanes >> 3) & 7;
  // A valid link needs finite coordinates and a non-zero direction.
  info.valid = std::isfinite(info.x) && std::isfinite(info.y) && (dx != 0 || dy != 0);
  return info;
}

std::optional<CityVec3> PathNodePosition(int32_t node) {
  const uintptr_t at = Entry(game::Sym::PathNodes, node, kPathNodeCount, kNodeEntrySize);
  if (!at) return std::nullopt;
  return CityVec3{static_cast<float>(game::ReadGame<int16_t>(at + 4)) * kEighthMetre,
                  static_cast<float>(game::ReadGame<int16_t>(at + 6)) * kEighthMetre,
                  static_cast<float>(game::ReadGame<int16_t>(at + 8)) * kEighthMetre};
}

PathNodeLinks ReadPathNodeLinks(int32_t node) {
  PathNodeLinks links;
  const uintptr_t at = Entry(game::Sym::PathNodes, node, kPathNodeCount, kNodeEntrySize);
  if (!at) return links;
  links.first = game::ReadGame<int16_t>(at + 12);
  const uint8_t flags = game::ReadGame<uint8_t>(at + 16);
  // The low nibble holds up to 15 connections, and only the two known flag bits are kept.
  links.count = flags & 0x0F;
  links.flags = flags & (kNodeFlagA | kNodeFlagB);
  // A run past the end of the connection table leaves readable at its default.
  if (links.first < 0 || links.first + links.count > kNodeConnectionCount) return links;
  const size_t bytes = static_cast<size_t>(links.count) * 2;
  const uintptr_t neighbours = game::Resolve(game::Sym::NodeConnections);
  const uintptr_t linkIndices = game::Resolve(game::Sym::ConnectionLinks);
  // A node with no connections counts as readable without a memory check.
  links.readable = links.count == 0 ||
                   (neighbours && linkIndices &&
                    game::IsReadableMemory(
                        reinterpret_cast<const void*>(neighbours + static_cast<uintptr_t>(links.first) * 2), bytes) &&
                    game::IsReadableMemory(
                        reinterpret_cast<const void*>(linkIndices + static_cast<uintptr_t>(links.first) * 2), bytes));
  return links;
}

int32_t ConnectionNeighbour(int32_t i) {
  // The low 14 bits hold the neighbour. No readability check is done here; the callers test
  // ReadPathNodeLinks' readable first.
  return game::ReadGame<uint16_t>(game::Resolve(game::Sym::NodeConnections) + static_cast<uintptr_t>(i) * 2) & 0x3FFF;
}

int32_t ConnectionLink(int32_t i) {
  return game::ReadGame<int16_t>(game::Resolve(game::Sym::ConnectionLinks) + static_cast<uintptr_t>(i) * 2);
}

// b is a dead end when seen from a if no connection other than the one back to a has lanes both
// ways. The neighbour it leads to must also carry no flag bit that a lacks. An unreadable b is not
// a dead end, and a b with no connections is.
bool IsDeadEndPair(int32_t a, int32_t b) {
  if (a < 0 || a >= kPathNodeCount || b < 0 || b >= kPathNodeCount) return false;
  const PathNodeLinks from = ReadPathNodeLinks(a);
  const PathNodeLinks at = ReadPathNodeLinks(b);
  if (!at.readable) return false;
  if (at.count == 0) return true;
  for (int32_t i = at.first; i < at.first + at.count; ++i) {
    const int32_t n = ConnectionNeighbour(i);
    const int32_t l = ConnectionLink(i);
    if (n >= kPathNodeCount || l < 0 || l >= kCarPathLinkCount || n == a) continue;
    const CarPathLinkInfo link = ReadCarPathLink(l);
    if (!link.valid) continue;
    const int32_t lanesAway = link.node == b ? link.lanesB : link.lanesA;
    const int32_t lanesUsed = b < n ? link.lanesB : link.lanesA;
    if (lanesAway == 0 || lanesUsed < 1) continue;
    const uint8_t nFlags = ReadPathNodeLinks(n).flags;
    // A neighbour with a flag bit that a lacks does not count as a way on.
    if ((nFlags & ~from.flags) != 0) continue;
    return false;
  }
  return true;
}

// Starts at the nearest node within 30 m of position. It returns the first node whose
// straight-line distance from position reaches distance, or -1 on a read failure, a dead end, or
// after 60 moves.
int32_t WalkRoadGraph(const CityVec3& position, float directionX, float directionY, float distance, int32_t nodeType) {
  int32_t node = game::FindNearestPathNode({position.x, position.y, position.z}, nodeType, kWalkSearchRadius);
  if (node < 0 || node >= kPathNodeCount) return -1;
  int32_t previous = -1;
  float hx = directionX, hy = directionY;
  for (int32_t moves = 0;;) {
    const std::optional<CityVec3> at = PathNodePosition(node);
    if (!at) return -1;
    const float px = at->x - position.x, py = at->y - position.y;
    if (std::sqrt(px * px + py * py) >= distance) return node;
    const PathNodeLinks links = ReadPathNodeLinks(node);
    if (links.count == 0 || !links.readable) return -1;
    float best = -9.0f;
    int32_t chosen = -1;
    float cx = 0.0f, cy = 0.0f;
    for (int32_t k = links.first; k < links.first + links.count; ++k) {
      const int32_t n = ConnectionNeighbour(k);
      // Skipping the previous node stops an immediate U-turn.
      if (n >= kPathNodeCount || n == previous) continue;
      const std::optional<CityVec3> to = PathNodePosition(n);
      if (!to) continue;
      const float dx = to->x - at->x, dy = to->y - at->y;
      const float length = std::sqrt(dx * dx + dy * dy);
      if (!(length > kWalkShortest)) continue;
      const float alignment = (dx * hx + dy * hy) / length;
      // The alignment is a cosine, so 0.3 keeps branches within about 72 degrees of the heading.
      if (!(alignment >= kWalkAlignment)) continue;
      // Random jitter of 0 to 0.396 lets a less aligned branch win by up to that margin.
      const float score = alignment + static_cast<float>(CityRandom() % 100) * 0.004f;
      if (score > best) {
        best = score;
        chosen = n;
        cx = dx / length;
        cy = dy / length;
      }
    }
    if (chosen < 0) return -1;
    hx = cx;
    hy = cy;
    previous = node;
    node = chosen;
    if (++moves >= kWalkMoves) return -1;
  }
}

float LateralOffsetFromRoute(const CVehicle* car) {
  const std::optional<CityVec3> a = PathNodePosition(car->currentNode);
  const std::optional<CityVec3> b = PathNodePosition(car->nextNode);
  if (!a || !b) return 0.0f;
  const float dx = b->x - a->x, dy = b->y - a->y;
  const float length = std::max(std::sqrt(dx * dx + dy * dy), 0.01f);
  const game::RwV3d& p = car->entity.placement.pos;
  // This is the signed perpendicular distance. For a route heading +x, a car 1 m to the +y side
  // gives -1. Identical nodes are floored to 0.01 length, and an unreadable node gives 0.
  return ((p.x - a->x) * dy - (p.y - a->y) * dx) / length;
}

float LaneCentreBase(int32_t lanesA, int32_t lanesB) {
  // A one-way road is centred: with lanesB = 3, lanes 0, 1 and 2 sit at -5, 0 and 5 m. A two-way
  // road puts lane 0 at 2.5 m.
  if (lanesA == 0) return 0.5f - static_cast<float>(lanesB) * 0.5f;
  if (lanesB == 0) return 0.5f - static_cast<float>(lanesA) * 0.5f;
  return 0.5f;
}

float LaneCentreOffset(int32_t lane, int32_t lanesA, int32_t lanesB) {
  return (static_cast<float>(lane) + LaneCentreBase(lanesA, lanesB)) * kLaneWidth;
}

int32_t AdjacentLane(int32_t lane, int32_t count, int32_t step) {
  // A lane beyond the count is clamped to the last lane before stepping; stepping out of range
  // gives -1.
  if (count <= 0 || lane < 0) return -1;
  if (lane > count - 1) lane = count - 1;
  const int32_t next = lane + step;
  return next < 0 || next > count - 1 ? -1 : next;
}

int32_t ClassifyTurn(float ax, float ay, float bx, float by) {
  const float la = std::sqrt(ax * ax + ay * ay);
  const float lb = std::sqrt(bx * bx + by * by);
  if (!std::isfinite(la) || !std::isfinite(lb) || !(la > 0.0f) || !(lb > 0.0f)) return 0;
  // The cross product of unit vectors: a = (1,0) and b = (0,1) give 1, which returns 4, and b =
  // (0,-1) gives -1, which returns 2. Anything within 0.77 either way, including a reversal, is 1,
  // and a zero or non-finite vector is 0.
  const float c = (ax / la) * (by / lb) - (bx / lb) * (ay / la);
  if (c < -kStraightCross) return 2;
  if (c > kStraightCross) return 4;
  return 1;
}

uint32_t CityRandom() {
  uint32_t& x = City().randomState;
  // The state wraps modulo 2^32 through unsigned overflow, and it is shared by every caller
  // through City().
  x = x * 1664525u + 1013904223u;
  return x;
}

}  // namespace city
