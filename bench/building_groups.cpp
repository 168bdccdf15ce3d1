// Building groups, rebuilt every 500 ms while buildings bounce: the parts of
// a city of 1000, 3000 and 6000 loaded parts linked into groups, small parts
// joined to them (MergeRoomBoxes), and each group's ground found once
// (GroupSceneryParts, with a probe that answers at once and finds no ground
// under one group in four, so that their parts are probed one by one). The
// pairwise linking, kept as the test oracle, beside the grid-indexed one.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/ratio_reporter.h"
#include "bounce/building_groups.h"
#include "tests/support/building_layouts.h"

namespace {

using bounce::BoundsBox;
using testing_support::BuildingLayout;

const BuildingLayout& City(int64_t parts) {
  static std::vector<std::pair<int64_t, BuildingLayout>> made;
  for (const auto& [n, layout] : made)
    if (n == parts) return layout;
  made.emplace_back(parts, testing_support::CityLayout(static_cast<size_t>(parts), 16));
  return made.back().second;
}

bool QuickProbe(const BoundsBox& box, float& ground) {
  // No ground under one box in four, by its bits.
  if ((static_cast<int>(box.maxX * 4.0f) & 3) == 0) return false;
  ground = box.minZ - 0.25f;
  return true;
}

void BM_Merge(benchmark::State& state) {
  const BuildingLayout& city = City(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(bounce::FindRoomGroups(city.boxes, city.solid, city.notLod));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Merge)->Arg(1000)->Arg(3000)->Arg(6000)->Unit(benchmark::kMicrosecond);

void BM_MergePairwise(benchmark::State& state) {
  const BuildingLayout& city = City(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(bounce::FindRoomGroupsPairwise(city.boxes, city.solid, city.notLod));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MergePairwise)->Arg(1000)->Arg(3000)->Arg(6000)->Unit(benchmark::kMicrosecond);

void BM_Grounds(benchmark::State& state) {
  const BuildingLayout& city = City(state.range(0));
  const std::vector<BoundsBox> merged = bounce::MergeRoomBoxes(city.boxes, city.solid, city.notLod);
  for (auto _ : state) benchmark::DoNotOptimize(bounce::GroupSceneryParts(city.boxes, merged, city.solid, &QuickProbe));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Grounds)->Arg(1000)->Arg(3000)->Arg(6000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithRatios(argc, argv,
                              {{"BM_Merge/1000", "BM_MergePairwise/1000"},
                               {"BM_Merge/3000", "BM_MergePairwise/3000"},
                               {"BM_Merge/6000", "BM_MergePairwise/6000"}});
}
