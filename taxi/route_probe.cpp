/*
 * Tests a route for a drivable road: each segment is cut into equal steps of at most 4 m, the
 * ground is found under every step near the player, and six sight lines are cast between
 * consecutive samples, three across the lane at two heights each. ProbeRoute takes the ground and
 * sight queries as callbacks, so ProbeTaxiRoute only binds them to the game and supplies the
 * player's position. The result changes only when ground is missing or a cast finds a wall, apart
 * from the probed metres.
 */
#include "taxi/route_probe.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "taxi/game_layout.h"
#include "taxi/taxi_game.h"

namespace taxi {

namespace {

constexpr float kSampleSpacing = 4.0f;    // m at most between samples
constexpr float kProbeReach = 250.0f;     // m from the player
constexpr float kSideShift = 0.85f;       // m either side of the lane's centre
constexpr float kSteepNormal = 0.6f;      // |normal z| below: a wall
constexpr int32_t kFurnitureFirst = 240;  // models looked past
constexpr int32_t kFurnitureLast = 249;
constexpr int32_t kCastsPerLine = 3;

Vec3 Lerp(Vec3 a, Vec3 b, float t) { return {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z)}; }

// The ground under a point from `above` metres over it.
std::optional<float> GroundFrom(GroundHeightQuery ground, Vec3 p, float above) {
  return ground({p.x, p.y, p.z + above});
}

// One line across a sample. True when it ended the probe with a wall.
bool CastSide(SightQuery sight, Vec3 start, Vec3 end, RouteProbeResult& result) {
  // At most three casts per line; each floor or furniture hit restarts the line just past it, and
  // a third such hit ends the line with no verdict.
  for (int32_t cast = 0; cast < kCastsPerLine; ++cast) {
    const std::optional<SightHit> hit = sight(start, end);
    if (!hit) return false;
    const bool furniture = hit->model >= kFurnitureFirst && hit->model <= kFurnitureLast;
    if (std::fabs(hit->normal.z) < kSteepNormal && !furniture) {
      result.verdict = "static_obstacle";
      result.hit = true;
      result.hitPoint = hit->point;
      result.hitModel = hit->model;
      return true;
    }
    // A floor or a piece of street furniture: look on from just past it.
    const Vec3 d{end.x - start.x, end.y - start.y, end.z - start.z};
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (!(length >= 0.001f)) return false;
    // The step scales the unnormalised direction d so the restart lies 0.05 m past the hit
    // whatever the line's length.
    const float step = 0.05f / length;
    start = {hit->point.x + step * d.x, hit->point.y + step * d.y, hit->point.z + step * d.z};
    // Positive only while the new start is still short of end; otherwise the hit sat at the end
    // and nothing is left to test.
    const float left = (end.x - start.x) * d.x + (end.y - start.y) * d.y + (end.z - start.z) * d.z;
    if (!(left > 0.0f)) return false;
  }
  return false;
}

}  // namespace

RouteProbeResult ProbeRoute(std::span<const Vec3> route, std::optional<Vec2> player, GroundHeightQuery ground,
                            SightQuery sight) {
  RouteProbeResult result;
  for (size_t i = 1; i < route.size(); ++i) {
    const Vec3 a = route[i - 1];
    const Vec3 b = route[i];
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    if (!(length >= 0.01f)) continue;
    // Equal steps of at most 4 m: a 10 m segment gives n = 3 samples 3.33 m apart.
    const auto n = static_cast<int32_t>(std::max(1.0f, std::ceil(length / kSampleSpacing)));
    const float step = length / static_cast<float>(n);
    const Vec2 left{-dy / length, dx / length};
    bool known = false;  // the ground of the previous sample
    float remembered = 0.0f;
    for (int32_t k = 1; k <= n; ++k) {
      const Vec3 p0 = Lerp(a, b, static_cast<float>(k - 1) / static_cast<float>(n));
      const Vec3 p1 = Lerp(a, b, static_cast<float>(k) / static_cast<float>(n));
      const float px = player ? p1.x - player->x : 0.0f;
      const float py = player ? p1.y - player->y : 0.0f;
      const bool near = player && px * px + py * py <= kProbeReach * kProbeReach;
      // A far sample breaks the remembered ground, so the next near one measures its start height
      // again.
      if (!near) {
        known = false;
        result.probedMetres += step;
        continue;
      }
      // The second query from 8 m above is tried only when the 3 m one finds nothing; with
      // neither, the whole probe stops.
      std::optional<float> g1 = GroundFrom(ground, p1, 3.0f);
      if (!g1) g1 = GroundFrom(ground, p1, 8.0f);
      if (!g1) {
        result.verdict = "ground_unavailable";
        return result;
      }
      // Start height: the previous sample's ground when known, else the ground under p0 from 2 m
      // above, else the end's ground.
      float g0 = *g1;
      if (known)
        g0 = remembered;
      else if (const std::optional<float> under = GroundFrom(ground, p0, 2.0f))
        g0 = *under;
      for (const float shift : {-kSideShift, 0.0f, kSideShift}) {
        for (const float height : {0.5f, 1.2f}) {
          // Each line follows the ground between the two samples, so a slope alone is not taken
          // for a wall.
          const Vec3 start{p0.x + shift * left.x, p0.y + shift * left.y, g0 + height};
          const Vec3 end{p1.x + shift * left.x, p1.y + shift * left.y, *g1 + height};
          if (CastSide(sight, start, end, result)) return result;
        }
      }
      known = true;
      remembered = *g1;
      result.probedMetres += step;
    }
  }
  return result;
}

RouteProbeResult ProbeTaxiRoute(std::span<const Vec3> route, CPed* player) {
  std::optional<Vec2> at;
  if (player) {
    const Vec3 p = layout::PositionOf(player);
    at = Vec2{p.x, p.y};
  }
  auto ground = [](Vec3 from) { return GroundHeightAt(from); };
  auto sight = [](Vec3 from, Vec3 to) { return CastLineOfSight(from, to); };
  return ProbeRoute(route, at, ground, sight);
}

}  // namespace taxi
