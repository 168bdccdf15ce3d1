#pragma once
// The game's road network as the city traffic reads it: car-path links and
// path nodes from the game's tables, the lanes on a link, the class of a
// turn, and the city's one shared random sequence.
#include <cstdint>
#include <optional>

#include "city/records.h"
#include "game/entity.h"

namespace city {

// The game's table sizes; an index is used only when 0 <= i < size (the
// game stores -1 for "none").
constexpr int32_t kPathNodeCount = 9650;
constexpr int32_t kCarPathLinkCount = 3500;

// One car-path link: where its line lies (metres), its direction and the
// lane counts of its two sides.
struct CarPathLinkInfo {
  float x = 0.0f, y = 0.0f;
  int32_t node = -1;  // the path node the link belongs to
  float directionX = 0.0f, directionY = 0.0f;
  int32_t lanesA = 0, lanesB = 0;
  bool valid = false;
};

// Not valid for an index outside the table, an entry that is not readable,
// a position that is not finite or a zero direction.
CarPathLinkInfo ReadCarPathLink(int32_t link);
// A path node's position in metres; nothing for an index outside the table
// or an entry that is not readable.
std::optional<CityVec3> PathNodePosition(int32_t node);

// Where the centre of lane 0 lies from the link line, in lanes: one-way
// links count from their centre line, two-way ones from the link line.
float LaneCentreBase(int32_t lanesA, int32_t lanesB);
// A path node's connections: entries first .. first + count - 1 of the
// connection arrays, and its two flags compared by the dead-end rules.
constexpr int32_t kNodeConnectionCount = 20400;
constexpr uint8_t kNodeFlagA = 0x20;
constexpr uint8_t kNodeFlagB = 0x40;
struct PathNodeLinks {
  int32_t first = -1;
  int32_t count = 0;
  uint8_t flags = 0;
  bool readable = false;  // the whole range lies in both arrays and can be read
};
PathNodeLinks ReadPathNodeLinks(int32_t node);
// Connection i's neighbour node and car-path link.
int32_t ConnectionNeighbour(int32_t i);
int32_t ConnectionLink(int32_t i);

// True when node b, reached from a, offers no usable way on; false when it
// has one or when that cannot be told.
bool IsDeadEndPair(int32_t a, int32_t b);

// From the node nearest the position (within 30 m), along the heading:
// the first node at least `distance` metres away, choosing at each node
// the neighbour best aligned with the heading (with a little of the city's
// randomness); -1 when the walk ends first or takes 60 moves.
int32_t WalkRoadGraph(const CityVec3& position, float directionX, float directionY, float distance, int32_t nodeType);

// How far (m) the car stands right of the line from its current route node
// to its next; 0 without both nodes.
float LateralOffsetFromRoute(const CVehicle* car);

// The lateral position of a lane's centre in metres (5 m lanes).
float LaneCentreOffset(int32_t lane, int32_t lanesA, int32_t lanesB);
// The lane `step` lanes over (the lane first brought within the count);
// -1 when there is none.
int32_t AdjacentLane(int32_t lane, int32_t count, int32_t step);

// The turn from direction (ax, ay) into (bx, by): 1 straight on, 2 right,
// 4 left, 0 when either has no finite length above 0.
int32_t ClassifyTurn(float ax, float ay, float bx, float by);

// The next value of the city's random sequence (x <- x * 1664525 +
// 1013904223 mod 2^32, seeded 93751); every city piece draws from it in
// call order.
uint32_t CityRandom();

}  // namespace city
