#include "sim/scenario/club_interior.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace scenario {

namespace {

// The room's centre in world metres and cos 45 degrees: room coordinates are
// u = (dx + dy) k and v = (dx - dy) k from the centre.
constexpr double kCentreX = 471.5617;
constexpr double kCentreY = -70.909485;
constexpr double kAxis = 0.70710677;

// The club's floor grid has a point every 0.4 m along the world axes from
// (459, -88). Seen in room coordinates its points lie on diagonals 0.2828 m
// apart: the point of column c and row r has u = kGridU0 + kDiagonal (c + r)
// and v = kGridV0 + kDiagonal (c - r). The interior is drawn in those
// diagonals, every edge on a half one.
constexpr double kDiagonal = 0.28284271247;
constexpr double kGridU0 = -20.96728671;
constexpr double kGridV0 = 3.20235100;

float U(double diagonal) { return static_cast<float>(kGridU0 + kDiagonal * diagonal); }
float V(double diagonal) { return static_cast<float>(kGridV0 + kDiagonal * diagonal); }

// The floor a ped stands on at a level of the room, from its height in
// centimetres above 8 m.
float Level(int centimetres) { return static_cast<float>(8.0 + centimetres / 100.0); }

// Ramps rise 10 cm from one diagonal to the next.
constexpr double kRampRisePerDiagonal = 0.10;
const float kRampSlope = static_cast<float>(kRampRisePerDiagonal / kDiagonal);

// Walls are 4 m high, well above the surveyed heights; the shelves over the
// back bar reach above where a survey starts looking down, as far as the
// ceiling.
constexpr float kWallTop = 13.0f;
constexpr float kCeiling = 16.0f;
// The lounges are sunk two metres below the dance floor, out of reach of a
// survey's line.
constexpr float kLoungeDepth = 2.0f;
// The bar's glass top lies on a frame a metre above the gallery.
constexpr float kBarTopFrom = 1.0f;
constexpr float kBarTopTo = 1.1f;
// The shelves over the back bar begin a metre above the gallery.
constexpr float kShelvesAbove = 1.0f;
// The booth's desk stands 96 cm above the stage.
constexpr float kDeskHeight = 0.96f;
// The booth's side walls lean: their tops rise 50 cm across one diagonal.
constexpr float kSideWallLow = 0.2f;
const float kSideWallSlope = static_cast<float>(0.5 / kDiagonal);

// Diagonal ranges that reach beyond the grid on one side.
constexpr double kFarOut = 400.0;

// A rectangle of diagonals (half diagonals at the edges).
struct Rect {
  double u0, u1, v0, v1;
};

// Where the lounges are sunk into the floor.
constexpr Rect kLounges[] = {
    {65.5, 87.5, 26.5, 35.5},    {96.5, 102.5, 26.5, 35.5},   {107.5, 137.5, 26.5, 35.5},
    {128.5, 137.5, -57.5, 18.5}, {65.5, 87.5, -57.5, -52.5},  {98.5, 119.5, -57.5, -52.5},
    {119.5, 128.5, -57.5, -53.5},
};

struct Builder {
  std::vector<ClubSolid> solids;

  // A block over the diagonals u0..u1 and v0..v1 (half diagonals at the
  // edges), from one height to another.
  ClubSolid& Box(const char* name, ClubSolidKind kind, double u0, double u1, double v0, double v1, float zBottom,
                 float zTop) {
    ClubSolid s;
    s.name = name;
    s.kind = kind;
    s.uMin = U(u0);
    s.uMax = U(u1);
    s.vMin = V(v0);
    s.vMax = V(v1);
    s.zBottom = zBottom;
    s.zTop = zTop;
    s.uRef = s.uMin;
    s.vRef = s.vMin;
    solids.push_back(s);
    return solids.back();
  }
  void Building(const char* name, double u0, double u1, double v0, double v1, float zBottom, float zTop) {
    Box(name, ClubSolidKind::kBuilding, u0, u1, v0, v1, zBottom, zTop);
  }
  // A slab over the whole rectangle but for the wells cut into it, laid as
  // boxes band by band of v.
  void SlabWithWells(const char* name, const Rect& whole, const std::vector<Rect>& wells, float zBottom, float zTop) {
    std::vector<double> cuts = {whole.v0, whole.v1};
    for (const Rect& w : wells) {
      cuts.push_back(std::clamp(w.v0, whole.v0, whole.v1));
      cuts.push_back(std::clamp(w.v1, whole.v0, whole.v1));
    }
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    for (size_t band = 0; band + 1 < cuts.size(); ++band) {
      const double v0 = cuts[band], v1 = cuts[band + 1];
      std::vector<Rect> across;
      for (const Rect& w : wells)
        if (w.v0 <= v0 && w.v1 >= v1) across.push_back(w);
      std::sort(across.begin(), across.end(), [](const Rect& a, const Rect& b) { return a.u0 < b.u0; });
      double u = whole.u0;
      for (const Rect& w : across) {
        if (w.u0 > u) Building(name, u, w.u0, v0, v1, zBottom, zTop);
        u = std::max(u, w.u1);
      }
      if (u < whole.u1) Building(name, u, whole.u1, v0, v1, zBottom, zTop);
    }
  }
  void Furniture(const char* name, double u0, double u1, double v0, double v1, float zBottom, float zTop) {
    Box(name, ClubSolidKind::kFurniture, u0, u1, v0, v1, zBottom, zTop);
  }
  // A ramp whose top is at `cm` on the diagonal `at` and rises along u
  // (alongU) or v, upwards towards greater diagonals (rising) or smaller.
  void Ramp(const char* name, double u0, double u1, double v0, double v1, bool alongU, double at, int cm,
            bool rising) {
    ClubSolid& s = Box(name, ClubSolidKind::kBuilding, u0, u1, v0, v1, Level(94), Level(cm));
    const float slope = rising ? kRampSlope : -kRampSlope;
    if (alongU) {
      s.uRef = U(at);
      s.slopeU = slope;
    } else {
      s.vRef = V(at);
      s.slopeV = slope;
    }
  }
};

// The unit normal of the solid's top, turned from room axes into world axes.
void TopNormal(const ClubSolid& s, float (&normal)[3]) {
  const double nu = -s.slopeU, nv = -s.slopeV, nz = 1.0;
  const double length = std::sqrt(nu * nu + nv * nv + nz * nz);
  normal[0] = static_cast<float>((nu + nv) * kAxis / length);
  normal[1] = static_cast<float>((nu - nv) * kAxis / length);
  normal[2] = static_cast<float>(nz / length);
}

struct RoomPoint {
  double u, v, z;
};

RoomPoint ToRoom(double x, double y, double z) {
  const double dx = x - kCentreX, dy = y - kCentreY;
  return {(dx + dy) * kAxis, (dx - dy) * kAxis, z};
}

bool Covers(const ClubSolid& s, double u, double v) { return s.uMin <= u && u <= s.uMax && s.vMin <= v && v <= s.vMax; }

bool Meets(const ClubSolid& s, const ClubSolidFilter& filter) {
  if (filter.ignoreSeeThrough && s.seeThrough) return false;
  return s.kind == ClubSolidKind::kBuilding ? filter.buildings : filter.objects;
}

// Whether the segment p + t d, t in 0..1, enters the solid through one of
// its faces: the solid is the intersection of six half-spaces a . x <= b,
// each of which narrows t. A segment that starts inside meets only faces
// turned away from it and is not stopped.
bool SegmentEnters(const ClubSolid& s, const RoomPoint& p, const RoomPoint& d) {
  struct HalfSpace {
    double au, av, az, b;
  };
  const HalfSpace sides[] = {
      {-1.0, 0.0, 0.0, -static_cast<double>(s.uMin)},
      {1.0, 0.0, 0.0, s.uMax},
      {0.0, -1.0, 0.0, -static_cast<double>(s.vMin)},
      {0.0, 1.0, 0.0, s.vMax},
      {0.0, 0.0, -1.0, -static_cast<double>(s.zBottom)},
      // z <= zTop + slopeU (u - uRef) + slopeV (v - vRef)
      {-static_cast<double>(s.slopeU), -static_cast<double>(s.slopeV), 1.0,
       static_cast<double>(s.zTop) - static_cast<double>(s.slopeU) * s.uRef - static_cast<double>(s.slopeV) * s.vRef},
  };
  double enter = 0.0, leave = 1.0;
  bool startsOutside = false;
  for (const HalfSpace& h : sides) {
    const double along = h.au * d.u + h.av * d.v + h.az * d.z;
    const double room = h.b - (h.au * p.u + h.av * p.v + h.az * p.z);
    if (room < 0.0) startsOutside = true;
    if (along == 0.0) {
      if (room < 0.0) return false;
      continue;
    }
    const double t = room / along;
    if (along > 0.0)
      leave = std::min(leave, t);
    else
      enter = std::max(enter, t);
    if (enter > leave) return false;
  }
  return startsOutside;
}

}  // namespace

ClubInterior ClubInterior::Malibu() {
  Builder b;
  const float slab = Level(94);
  const float stage = Level(144);
  const float gallery = Level(244);

  // Floors at 94 cm: the room's slab, the street in front of the door and a
  // service corridor behind the near wall.
  b.SlabWithWells("floor slab", {61.5, 164.5, -83.5, 64.5}, {std::begin(kLounges), std::end(kLounges)},
                  slab - 1.0f, slab);
  b.Building("street", -kFarOut, kFarOut, 64.5, kFarOut, slab - 1.0f, slab);
  b.Building("service corridor", 59.5, 61.5, -kFarOut, 40.5, slab - 1.0f, slab);
  b.Building("service corridor end", 60.5, 61.5, 40.5, 64.5, slab - 1.0f, slab);

  // Walls. The far one is thick: store rooms behind it. The street wall has
  // the passage out to the street in it.
  b.Building("near wall", 61.5, 62.5, -84.5, 64.5, slab, kWallTop);
  b.Building("far wall", 147.5, 165.5, -84.5, 64.5, slab, kWallTop);
  b.Building("street wall west", 62.5, 102.5, 50.5, 64.5, slab, kWallTop);
  b.Building("street wall east", 107.5, 147.5, 50.5, 64.5, slab, kWallTop);
  b.Building("bar-side wall", 55.0, 170.0, -90.0, -83.5, slab, kWallTop);

  // The stage at the near end, the DJ booth on it, and the raised sides of
  // the sunken dance floor, all at 144 cm.
  b.Building("stage", 65.5, 86.5, -48.5, 26.5, slab, stage);
  b.Building("dance floor side north", 89.5, 128.5, 21.5, 26.5, slab, stage);
  b.Building("dance floor side south", 89.5, 128.5, -48.5, -43.5, slab, stage);
  b.Box("booth desk", ClubSolidKind::kStageProp, 82.5, 84.5, -32.5, 8.5, stage, stage + kDeskHeight);
  for (const double row : {6.0, -29.0}) {
    ClubSolid& side = b.Box("booth side wall", ClubSolidKind::kBuilding, 73.5, 82.5, row - 0.5, row + 0.5, stage,
                            stage + kSideWallLow);
    side.slopeV = kSideWallSlope;
  }

  // The gallery at 244 cm along the street wall, the bar-side wall and the
  // far wall; the passage cuts through its street wing.
  b.Building("gallery street west", 65.5, 102.5, 35.5, 50.5, slab, gallery);
  b.Building("gallery street east", 107.5, 147.5, 35.5, 50.5, slab, gallery);
  b.Building("gallery bar side", 65.5, 147.5, -83.5, -57.5, slab, gallery);
  b.Building("gallery far end", 137.5, 147.5, -57.5, 35.5, slab, gallery);

  // Ramps from the raised sides and the stage's level up to the gallery.
  b.Ramp("ramp street side", 87.5, 96.5, 26.5, 35.5, false, 26.0, 144, true);
  b.Ramp("ramp bar side", 87.5, 98.5, -57.5, -48.5, false, -48.0, 144, false);
  b.Ramp("ramp far end", 128.5, 137.5, 18.5, 26.5, true, 128.0, 144, true);

  // The bar on the gallery: a glass-topped counter, the bartender's aisle
  // and the shelves over the back bar.
  b.Furniture("bar counter", 93.5, 113.5, -66.5, -63.5, gallery + kBarTopFrom, gallery + kBarTopTo);
  b.solids.back().seeThrough = true;
  b.Furniture("back bar shelves", 93.5, 113.5, -78.5, -71.5, gallery + kShelvesAbove, kCeiling);

  // Lounges sunk between the dance floor's sides and the gallery.
  for (const Rect& r : kLounges)
    b.Building("sunken lounge", r.u0, r.u1, r.v0, r.v1, slab - kLoungeDepth - 1.0f, slab - kLoungeDepth);

  ClubInterior interior;
  interior.solids_ = std::move(b.solids);
  return interior;
}

int32_t ClubInterior::Find(const std::string& name) const {
  for (size_t i = 0; i < solids_.size(); ++i)
    if (solids_[i].name == name) return static_cast<int32_t>(i);
  return -1;
}

bool ClubInterior::Remove(const std::string& name) {
  const size_t before = solids_.size();
  solids_.erase(std::remove_if(solids_.begin(), solids_.end(), [&](const ClubSolid& s) { return s.name == name; }),
                solids_.end());
  return solids_.size() != before;
}

ClubVerticalHit ClubInterior::VerticalLine(float x, float y, float zFrom, float zTo,
                                           const ClubSolidFilter& filter) const {
  const RoomPoint p = ToRoom(x, y, 0.0);
  ClubVerticalHit best;
  for (size_t i = 0; i < solids_.size(); ++i) {
    const ClubSolid& s = solids_[i];
    if (!Meets(s, filter) || !Covers(s, p.u, p.v)) continue;
    const float top = s.TopAt(static_cast<float>(p.u), static_cast<float>(p.v));
    if (top > zFrom || top < zTo || (best.hit && top <= best.z)) continue;
    best.hit = true;
    best.z = top;
    best.solid = static_cast<int32_t>(i);
    TopNormal(s, best.normal);
  }
  return best;
}

bool ClubInterior::IsLineBlocked(const float (&from)[3], const float (&to)[3], const ClubSolidFilter& filter) const {
  const RoomPoint p = ToRoom(from[0], from[1], from[2]);
  const RoomPoint q = ToRoom(to[0], to[1], to[2]);
  const RoomPoint d{q.u - p.u, q.v - p.v, q.z - p.z};
  for (const ClubSolid& s : solids_)
    if (Meets(s, filter) && SegmentEnters(s, p, d)) return true;
  return false;
}

}  // namespace scenario
