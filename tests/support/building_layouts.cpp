#include "tests/support/building_layouts.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>

namespace testing_support {

using bounce::BoundsBox;

void BuildingLayout::Add(const BoundsBox& box, bool isSolid, bool isLod) {
  boxes.push_back(box);
  solid.push_back(isSolid ? 1 : 0);
  notLod.push_back(isLod ? 0 : 1);
}

namespace {

BoundsBox Box(float x0, float y0, float z0, float x1, float y1, float z1) { return {x0, y0, z0, x1, y1, z1}; }

// The layout's parts in the order of `order`.
BuildingLayout Reordered(const BuildingLayout& in, const std::vector<size_t>& order) {
  BuildingLayout out;
  for (size_t i : order) {
    out.boxes.push_back(in.boxes[i]);
    out.solid.push_back(in.solid[i]);
    out.notLod.push_back(in.notLod[i]);
  }
  return out;
}

}  // namespace

BuildingLayout CityLayout(size_t parts, uint32_t seed) {
  std::mt19937 rng(seed);
  auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
  auto below = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };

  BuildingLayout city;
  // About seven parts a building and three buildings a block.
  const int blocks = std::max(1, static_cast<int>(parts / 21));
  const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(blocks))));
  for (int block = 0; city.size() < parts; ++block) {
    const float bx = static_cast<float>(block % side) * 80.0f, by = static_cast<float>(block / side % side) * 80.0f;
    const float ground = uniform(0.0f, 8.0f);
    for (int b = 0; b < 3 && city.size() < parts; ++b) {
      // A building in its third of the block.
      const float x0 = bx + static_cast<float>(b) * 20.0f + uniform(0.0f, 3.0f);
      const float y0 = by + uniform(0.0f, 20.0f);
      const float w = uniform(8.0f, 16.5f), d = uniform(10.0f, 38.0f), h = uniform(6.0f, 40.0f);
      // Walls side by side, touching or a little apart.
      const int walls = 2 + below(3);
      float x = x0;
      for (int k = 0; k < walls && city.size() < parts; ++k) {
        const float wall = w / static_cast<float>(walls);
        city.Add(Box(x, y0, ground, x + wall, y0 + d, ground + h * uniform(0.7f, 1.0f)), true, false);
        x += wall + (below(4) == 0 ? uniform(0.0f, 0.7f) : 0.0f);
      }
      if (city.size() < parts) city.Add(Box(x0, y0, ground + h, x0 + w, y0 + d, ground + h + 1.5f), false, false);
      for (int k = below(3); k > 0 && city.size() < parts; --k) {
        const float ax = x0 + uniform(-3.0f, w + 2.0f), ay = y0 + uniform(-3.0f, d + 2.0f);
        const float az = ground + uniform(0.0f, h);
        city.Add(Box(ax, ay, az, ax + 1.0f, ay + 1.0f, az + 1.0f), false, false);
      }
      if (city.size() < parts)
        city.Add(Box(x0 - 0.5f, y0 - 0.5f, ground, x0 + w + 0.5f, y0 + d + 0.5f, ground + h), false, true);
    }
  }
  std::vector<size_t> order(city.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::shuffle(order.begin(), order.end(), rng);
  return Reordered(city, order);
}

BuildingLayout RandomLayout(size_t parts, uint32_t seed) {
  std::mt19937 rng(seed);
  auto below = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
  auto quarters = [&](int n) { return static_cast<float>(below(n)) * 0.25f; };
  // Boxes of 2 m on average with about one neighbour within a link.
  const int span = 4 * std::max(8, static_cast<int>(std::sqrt(static_cast<double>(parts)) * 3.0));

  BuildingLayout out;
  constexpr float kInf = std::numeric_limits<float>::infinity();
  while (out.size() < parts) {
    const float x = quarters(span), y = quarters(span), z = quarters(40) - 4.0f;
    float w, d, h;
    switch (below(20)) {
      case 0: w = d = h = 0.0f; break;                                         // a point
      case 1: w = quarters(40), d = 0.0f, h = quarters(40); break;             // flat
      case 2: w = quarters(1600), d = quarters(800), h = quarters(80); break;  // hundreds of metres
      case 3:
        if (below(8) == 0) {
          w = quarters(40000), d = quarters(40000), h = quarters(40);  // kilometres
          break;
        }
        [[fallthrough]];
      default: w = quarters(24), d = quarters(24), h = quarters(40); break;
    }
    BoundsBox box = Box(x, y, z, x + w, y + d, z + h);
    if (below(400) == 0) {
      // A side that no scan gives, but the grouping takes any box.
      const int side = below(4);
      if (side == 0) box.maxX = kInf;
      if (side == 1) box.minY = -kInf;
      if (side == 2) box.maxY = std::numeric_limits<float>::quiet_NaN();
      if (side == 3) box.minX = box.maxX + 1.0f;  // inverted
    }
    const bool solid = below(3) != 0;
    out.Add(box, solid, !solid && below(3) == 0);
  }
  return out;
}

}  // namespace testing_support
