#include "city/road_graph.h"

#include <cmath>

#include "city/state.h"
#include "game/addresses.h"
#include "game/binding.h"
#include "game/game_addr.h"

namespace city {

namespace {

constexpr uint32_t kLinkEntrySize = 12;
constexpr uint32_t kNodeEntrySize = 20;
constexpr float kEighthMetre = 0.125f;
constexpr float kLaneWidth = 5.0f;
constexpr float kStraightCross = 0.77f;

// The address of entry i of a game table, when the entry is readable.
uintptr_t Entry(game::Sym table, int32_t index, int32_t count, uint32_t size) {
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
  info.x = static_cast<float>(game::ReadGame<int16_t>(at + 0)) * kEighthMetre;
  info.y = static_cast<float>(game::ReadGame<int16_t>(at + 2)) * kEighthMetre;
  const int8_t dx = game::ReadGame<int8_t>(at + 6);
  const int8_t dy = game::ReadGame<int8_t>(at + 7);
  info.directionX = static_cast<float>(dx) / 100.0f;
  info.directionY = static_cast<float>(dy) / 100.0f;
  const uint8_t lanes = game::ReadGame<uint8_t>(at + 8);
  info.lanesA = lanes & 7;
  info.lanesB = (lanes >> 3) & 7;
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

float LaneCentreBase(int32_t lanesA, int32_t lanesB) {
  if (lanesA == 0) return 0.5f - static_cast<float>(lanesB) * 0.5f;
  if (lanesB == 0) return 0.5f - static_cast<float>(lanesA) * 0.5f;
  return 0.5f;
}

float LaneCentreOffset(int32_t lane, int32_t lanesA, int32_t lanesB) {
  return (static_cast<float>(lane) + LaneCentreBase(lanesA, lanesB)) * kLaneWidth;
}

int32_t AdjacentLane(int32_t lane, int32_t count, int32_t step) {
  if (count <= 0 || lane < 0) return -1;
  if (lane > count - 1) lane = count - 1;
  const int32_t next = lane + step;
  return next < 0 || next > count - 1 ? -1 : next;
}

int32_t ClassifyTurn(float ax, float ay, float bx, float by) {
  const float la = std::sqrt(ax * ax + ay * ay);
  const float lb = std::sqrt(bx * bx + by * by);
  if (!std::isfinite(la) || !std::isfinite(lb) || !(la > 0.0f) || !(lb > 0.0f)) return 0;
  const float c = (ax / la) * (by / lb) - (bx / lb) * (ay / la);
  if (c < -kStraightCross) return 2;
  if (c > kStraightCross) return 4;
  return 1;
}

uint32_t CityRandom() {
  uint32_t& x = City().randomState;
  x = x * 1664525u + 1013904223u;
  return x;
}

}  // namespace city
