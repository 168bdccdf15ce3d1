#include "sim/club_test_room.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "club/club_local_transform.h"
#include "club/club_room.h"

namespace sim {

namespace {

using club::ClubLocalPoint;
using club::kClubFloorCells;
using club::kNoFloor;

enum class Kind : uint8_t { kOpen, kOutside, kWall, kDesk, kZone, kGallery, kRamp, kDance, kBar };

struct Candidate {
  float key;
  int32_t cell;
};

// The n candidates of smallest key, ties to the lower cell.
std::vector<int32_t> TakeSmallest(std::vector<Candidate> candidates, size_t n) {
  std::sort(candidates.begin(), candidates.end(),
            [](const Candidate& a, const Candidate& b) { return a.key != b.key ? a.key < b.key : a.cell < b.cell; });
  if (candidates.size() < n) std::abort();  // the layout below no longer fits the counts
  std::vector<int32_t> cells;
  for (size_t i = 0; i < n; ++i) cells.push_back(candidates[i].cell);
  return cells;
}

// The counts the surveyed floor is known by.
constexpr size_t kOutsideFloor = 1194;
constexpr size_t kInsideFloor = 5776 - kOutsideFloor;
constexpr size_t kGalleryCells = 1768;
constexpr size_t kDanceCells = 934;
constexpr size_t kExcludedFloor = 92;
// Cells between the levels (5776 - 2949 - 1768 - 934): the ramps.
constexpr size_t kRampCells = 125;

// Distance from the gallery's two walls (the far wall at u = 25.5 and the
// wall at v = -20.5); the gallery is an L of the cells nearest to them.
float GalleryKey(ClubLocalPoint p) { return std::min(25.5f - p.u, p.v + 20.5f); }

std::vector<int16_t> Generate() {
  std::vector<int16_t> heights(kClubFloorCells, kNoFloor);
  std::vector<ClubLocalPoint> local(kClubFloorCells);
  std::vector<Kind> kind(kClubFloorCells, Kind::kOpen);
  std::vector<Candidate> outside;
  const club::ClubFloorGrid noTable;
  for (int32_t cell = 0; cell < kClubFloorCells; ++cell) {
    const club::Vec3 p = *club::FloorCellPoint(noTable, cell);
    const ClubLocalPoint l = club::WorldToClubLocal(p.x, p.y);
    local[cell] = l;
    // Every level's height puts a cell between the room's floor and ceiling
    // bounds, so in or out is decided by u and v alone.
    if (!club::kClubRoomBox.Contains(l, 10.0f)) {
      kind[cell] = Kind::kOutside;
      outside.push_back({std::max({-3.5f - l.u, l.u - 25.5f, -20.5f - l.v, l.v - 21.5f}), cell});
      continue;
    }
    if (l.u < -2.9f || l.u > 23.7f || l.v < -19.9f || l.v > 20.9f)
      kind[cell] = Kind::kWall;
    else if (club::IsInExcludedFloorZone(l))
      kind[cell] = Kind::kZone;
    else if (l.u >= 2.38f && l.u < 3.0f && std::fabs(l.v) < 5.5f)
      kind[cell] = Kind::kDesk;
  }

  // Corridors, lobby and street beyond the walls: the outside cells nearest
  // the room.
  for (int32_t cell : TakeSmallest(outside, kOutsideFloor)) heights[cell] = 94;

  auto open = [&](auto&& accept, auto&& key) {
    std::vector<Candidate> c;
    for (int32_t cell = 0; cell < kClubFloorCells; ++cell)
      if (heights[cell] == kNoFloor && kind[cell] == Kind::kOpen && accept(local[cell]))
        c.push_back({key(local[cell]), cell});
    return c;
  };

  // The gallery, within its known extent.
  const std::vector<int32_t> gallery = TakeSmallest(
      open([](ClubLocalPoint l) { return l.u >= -3.4f && l.u <= 23.7f && l.v >= -20.3f && l.v <= 17.6f; }, GalleryKey),
      kGalleryCells);
  float galleryEdge = 0.0f;
  for (int32_t cell : gallery) {
    kind[cell] = Kind::kGallery;
    heights[cell] = 244;
    galleryEdge = std::max(galleryEdge, GalleryKey(local[cell]));
  }

  // Two ramps of 3 m down from the gallery's inner edge: one across the far
  // wing on the room's axis, one across the side wing at u = 8. Each step
  // between neighbours stays well under the 55 cm a ped can climb.
  constexpr float kRampLength = 3.0f;
  auto rampSide = [](ClubLocalPoint l) { return std::min(std::fabs(l.v), std::fabs(l.u - 8.0f)); };
  const std::vector<int32_t> ramps =
      TakeSmallest(open(
                       [&](ClubLocalPoint l) {
                         const float k = GalleryKey(l);
                         return k > galleryEdge && k <= galleryEdge + kRampLength && rampSide(l) <= 2.4f;
                       },
                       rampSide),
                   kRampCells);
  for (int32_t cell : ramps) {
    kind[cell] = Kind::kRamp;
    const float drop = 150.0f * (GalleryKey(local[cell]) - galleryEdge) / (kRampLength + 0.2f);
    int32_t h = static_cast<int32_t>(std::lround(244.0f - drop));
    h = std::clamp(h, 95, 243);
    if (h == 144) h = 145;  // a ramp cell is no part of the dance floor's level
    heights[cell] = static_cast<int16_t>(h);
  }

  // The dance floor, a square around u = 9 on the room's axis.
  for (int32_t cell :
       TakeSmallest(open([](ClubLocalPoint l) { return l.u >= -2.3f && l.u <= 18.3f && std::fabs(l.v) <= 10.6f; },
                         [](ClubLocalPoint l) { return std::max(std::fabs(l.u - 9.0f), std::fabs(l.v)); }),
                    kDanceCells)) {
    kind[cell] = Kind::kDance;
    heights[cell] = 144;
  }

  // The booth zones keep their floor but for their outer ends, the booth's
  // side walls.
  std::vector<Candidate> zone;
  for (int32_t cell = 0; cell < kClubFloorCells; ++cell)
    if (kind[cell] == Kind::kZone) zone.push_back({-std::fabs(local[cell].v), cell});
  const std::vector<int32_t> zoneFloor = TakeSmallest(zone, zone.size());
  for (size_t i = zoneFloor.size() - kExcludedFloor; i < zoneFloor.size(); ++i) heights[zoneFloor[i]] = 94;

  // The bar and its lounges take the street-side end of the main floor, as
  // much of it as leaves the room its known floor count.
  std::vector<Candidate> rest = open([](ClubLocalPoint) { return true; }, [](ClubLocalPoint l) { return -l.v; });
  size_t insideFloor = kGalleryCells + kRampCells + kDanceCells + kExcludedFloor;
  if (rest.size() + insideFloor < kInsideFloor) std::abort();
  const size_t bar = rest.size() + insideFloor - kInsideFloor;
  const std::vector<int32_t> ordered = TakeSmallest(rest, rest.size());
  for (size_t i = 0; i < ordered.size(); ++i) {
    if (i < bar)
      kind[ordered[i]] = Kind::kBar;
    else
      heights[ordered[i]] = 94;
  }
  return heights;
}

club::Vec3 LocalPoint(float u, float v, float z) {
  const club::Vec2 w = club::ClubLocalToWorld(u, v);
  return {w.x, w.y, z};
}

}  // namespace

const std::vector<int16_t>& ClubTestRoomHeights() {
  static const std::vector<int16_t> heights = Generate();
  return heights;
}

club::ClubFloorGrid ClubTestRoomGrid() {
  return club::ClubFloorGrid(
      std::span<const int16_t, club::kClubFloorCells>(ClubTestRoomHeights().data(), kClubFloorCells));
}

club::Vec3 ClubTestRoomNearCorner() { return LocalPoint(-2.5f, -2.0f, 9.89f); }
club::Vec3 ClubTestRoomFarCorner() { return LocalPoint(23.0f, 15.0f, 11.39f); }

}  // namespace sim
