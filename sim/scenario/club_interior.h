#pragma once
// The collision of a made-up Malibu interior: the solids a vertical line or a
// line of sight meets in the club room and around it. It stands in for the
// game's collision world, so that the plug-in can survey a floor and walk its
// peds over it; it is not the game's interior and holds none of its numbers.
//
// The room is the simulator's test room (sim/club_test_room.h) built as it
// would be built: a floor slab, walls too high to be floor, a raised stage
// with the DJ booth's desk on it, raised sides of a sunken dance floor, a
// gallery round three walls reached by ramps, a glass-topped bar with
// shelves above the back bar, sunken lounges, a passage out through the
// street wall to the street, and a service corridor behind the near wall.
// Every edge runs halfway between two diagonals of the club's 0.4 m floor
// grid, so a surveyed cell never lands on one.
//
// Both synthetic games build it (the DLL host with -m32): it includes nothing
// of the project, only the standard library.
#include <cstdint>
#include <string>
#include <vector>

namespace scenario {

// What a solid is in the game's collision world.
enum class ClubSolidKind : uint8_t {
  kBuilding,   // walls, floors, ramps
  kFurniture,  // an object: the bar and the shelves over the back bar
  kStageProp,  // an object the club moves itself (the DJ booth's desk)
};

// A block standing on a rectangle of the room's own coordinates (u towards
// world north-east, v towards world south-east, from the room's centre). Its
// top is a plane: zTop at (uRef, vRef), rising by slopeU a metre of u and
// slopeV a metre of v; a box has no slope.
struct ClubSolid {
  std::string name;
  ClubSolidKind kind = ClubSolidKind::kBuilding;
  bool seeThrough = false;  // glass: a test that ignores see-through surfaces passes it
  float uMin = 0.0f, uMax = 0.0f, vMin = 0.0f, vMax = 0.0f;
  float zBottom = 0.0f;
  float zTop = 0.0f;
  float uRef = 0.0f, vRef = 0.0f;
  float slopeU = 0.0f, slopeV = 0.0f;

  float TopAt(float u, float v) const { return zTop + slopeU * (u - uRef) + slopeV * (v - vRef); }
};

// What a test may meet: building solids, the others (objects), and whether
// it passes through see-through ones.
struct ClubSolidFilter {
  bool buildings = true;
  bool objects = true;
  bool ignoreSeeThrough = false;
};

// Where a vertical line met the first solid on its way down: the height of
// that solid's top there, the top's unit normal in world axes, and the
// solid's index.
struct ClubVerticalHit {
  bool hit = false;
  float z = 0.0f;
  float normal[3] = {0.0f, 0.0f, 1.0f};
  int32_t solid = -1;
};

class ClubInterior {
 public:
  // The whole interior.
  static ClubInterior Malibu();

  const std::vector<ClubSolid>& Solids() const { return solids_; }
  std::vector<ClubSolid>& Solids() { return solids_; }
  // The index of the solid of that name; -1 when there is none.
  int32_t Find(const std::string& name) const;
  // Takes every solid of that name out; false when there was none.
  bool Remove(const std::string& name);
  void Add(const ClubSolid& solid) { solids_.push_back(solid); }

  // A vertical line at world (x, y) from zFrom down to zTo. It meets the
  // top faces only (faces turned away from it are not seen, as in the
  // game), so a line that starts inside a solid passes out through its
  // bottom; the highest top between the two heights is the hit.
  ClubVerticalHit VerticalLine(float x, float y, float zFrom, float zTo, const ClubSolidFilter& filter) const;
  // Whether the segment between two world points runs into a solid. Faces
  // turned away are not seen here either: a segment that starts inside a
  // solid is not stopped by it.
  bool IsLineBlocked(const float (&from)[3], const float (&to)[3], const ClubSolidFilter& filter) const;

 private:
  std::vector<ClubSolid> solids_;
};

}  // namespace scenario
