#pragma once
// "QuorlatineCity.json": the city traffic's state for outside tools, one
// JSON object on one line, rewritten whole at most once a second by the
// tick's upkeep. Nothing in the plug-in reads it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "city/records.h"
#include "game/pool.h"

namespace city {

constexpr const wchar_t* kCityStatusFileName = L"QuorlatineCity.json";

// One slot whose handle still resolves to its car.
struct CityVehicleStatus {
  uint32_t slot = 0;
  bool parked = false;
  bool finite = true;  // position and move speed
  bool released = false;
  int32_t reason = kReleaseKept;
  int32_t status = 0;
  float health = -1.0f;  // -1: not known
  float x = 0.0f, y = 0.0f, z = 0.0f;
  float speed = 0.0f;  // game units per 1/50 s
  float upZ = 0.0f;
  float minUpZ = 1.0f;
  int32_t yieldMode = 0;
  float yieldOffset = 0.0f;
  int32_t cruise = 0;
  int32_t followCap = -1;
  int32_t pass = 0;
  uint64_t ageMs = 0;
};

// Everything the file shows, taken at one moment.
struct CityStatusSnapshot {
  bool enabled = false;
  bool outdoors = false;
  int32_t walkers = 0;
  int32_t cars = 0;
  int32_t seatedDrivers = 0;
  int32_t parkedSlots = 0;
  int32_t releasedCars = 0;
  int32_t driverModels = 0;
  int32_t walkerModels = 0;
  CityDensity density;
  float playerX = 0.0f;
  float playerY = 0.0f;
  int32_t pedSpawnHeadroom = 0;
  int32_t onScreenWalkers = 0;
  int32_t onScreenCars = 0;
  int64_t updateUsAvg = 0;
  int64_t updateUsMax1s = 0;
  int64_t updateUsMax = 0;
  uint32_t slowUpdates = 0;
  bool railSpawn = false;
  int32_t deadCityPeds = 0;
  uint32_t retiredInPool = 0;
  bool vehicleHealthLayoutKnown = false;
  bool nativeControlDispatch = false;
  bool foreground = false;
  uint64_t processHeartbeatMs = 0;
  uint32_t processPulses = 0;
  uint32_t pedPoolFree = 0;
  uint32_t vehiclePoolFree = 0;
  int32_t cabsNear = 0;
  int32_t yieldActive = 0;
  int32_t yieldKerbActive = 0;
  int32_t reversingNow = 0;
  int32_t carsInPhysics = 0;
  int32_t followCappedNow = 0;
  int32_t stillVehicles = 0;
  uint32_t badLinkPairs = 0;
  CityCounters counters;
  // One per slot at most, in slot order; a fixed array, so that taking the
  // snapshot allocates nothing.
  std::array<CityVehicleStatus, kCitySlotCount> vehicles{};
  size_t vehicleCount = 0;
  void AddVehicle(const CityVehicleStatus& v) {
    if (vehicleCount < vehicles.size()) vehicles[vehicleCount++] = v;
  }
};

// The file's one line (no line end), appended to `out`. A float that is not
// finite is written as 0, so the line always parses.
void FormatCityStatus(const CityStatusSnapshot& s, std::string& out);
std::string FormatCityStatus(const CityStatusSnapshot& s);

// The timing values of the snapshot: average and largest since the last
// write, largest of the run and the slow count; the since-write values are
// reset.
void TakeCityUpdateTiming(CityUpdateTiming& timing, CityStatusSnapshot& out);

// Gathers the snapshot from the city's state and the game (resetting the
// timing values) and hands the file's text to the status file writer.
void WriteCityStatusFile(bool outdoors, const CityVec3& player, const game::PoolView& peds,
                         const game::PoolView& vehicles, uint64_t now);

}  // namespace city
