// The transport pre-render hook calls the taxi's steering for every vehicle
// it draws, and all but one of them are not the cab: for those the call must
// cost next to nothing. Measured with a cosmetic driver seated in a fresh
// cab (so that every test the call makes is armed) on another car of the
// street, against a call through a function pointer to a function that does
// nothing; the ratio is printed at the end.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/ratio_reporter.h"
#include "game/binding.h"
#include "taxi/cab_presentation.h"
#include "taxi/state.h"
#include "tests/support/taxi_world.h"

namespace {

struct Street {
  std::unique_ptr<taxiworld::TaxiWorld> world;
  CVehicle* other = nullptr;
};

// Built once and never torn down: the world's state lives in a plug-in object
// that is gone before static destruction.
Street& TheStreet() {
  static Street& street = *[] {
    auto* made = new Street;
    made->world = std::make_unique<taxiworld::TaxiWorld>();
    made->other = made->world->street().AddVehicle(150, {4, 10, 0});
    taxi::Taxi().localCab = {game::AddrOf(made->world->cab()), made->world->Now()};
    made->world->Frame(0);
    return made;
  }();
  return street;
}

void EmptyHandler(CVehicle* vehicle) { benchmark::DoNotOptimize(vehicle); }

void BM_EmptyCallBaseline(benchmark::State& state) {
  Street& s = TheStreet();
  void (*volatile handler)(CVehicle*) = &EmptyHandler;
  for (auto _ : state) handler(s.other);
}
BENCHMARK(BM_EmptyCallBaseline);

void BM_WriteTaxiSteeringOtherVehicle(benchmark::State& state) {
  Street& s = TheStreet();
  if (!taxi::IsCosmeticDriverValid()) state.SkipWithError("no cosmetic driver in the cab");
  void (*volatile handler)(CVehicle*) = &taxi::WriteTaxiSteering;
  for (auto _ : state) handler(s.other);
}
BENCHMARK(BM_WriteTaxiSteeringOtherVehicle);

}  // namespace

int main(int argc, char** argv) { return bench::RunWithRatios(argc, argv, "BM_EmptyCallBaseline"); }
