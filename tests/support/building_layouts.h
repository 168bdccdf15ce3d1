#pragma once
// Layouts of building parts for the grouping code (bounce/building_groups.h):
// the boxes, solid and not-low-detail flags of one scan, as the scan would
// list them.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "bounce/frame_math.h"

namespace testing_support {

struct BuildingLayout {
  std::vector<bounce::BoundsBox> boxes;
  std::vector<uint8_t> solid;
  std::vector<uint8_t> notLod;

  void Add(const bounce::BoundsBox& box, bool isSolid, bool isLod);
  size_t size() const { return boxes.size(); }
};

// A city of `parts` parts: blocks of 60 m on an 80 m pitch, each with a few
// buildings of touching walls, a roof, attachments within a few metres and a
// low-detail part over the whole building; listed in a shuffled order.
BuildingLayout CityLayout(size_t parts, uint32_t seed);

// Boxes of every size at random over a square sized so that many lie within
// a link of each other: corners on a quarter-metre lattice (so that gaps of
// exactly 0.75 m and 2.5 m occur), some flat or a point, a few hundreds of
// metres or kilometres wide, a few with non-finite sides; flags at random.
BuildingLayout RandomLayout(size_t parts, uint32_t seed);

}  // namespace testing_support
