/*
 * Turns the city traffic's live state into the one-line JSON status file. WriteCityStatusFile
 * walks the actor records and car slots together with the game's ped and vehicle pools and fills a
 * CityStatusSnapshot. It also takes the per-write update timing, resets it, and copies in the
 * counters and the probe verdicts. FormatCityStatus then writes every field in a fixed key order
 * and ends with the vehicle array that FormatVehicle fills. Records and slots are paired by
 * position: the driver of slot i is record kCityWalkerCount + i.
 */
#include "city/city_status.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "city/cab_relation.h"
#include "city/city_actors.h"
#include "city/city_probes.h"
#include "city/state.h"
#include "club/ped_memory.h"
#include "core/status_files.h"
#include "core/text_format.h"
#include "game/functions.h"
#include "platform/input.h"

namespace city {

namespace {

// Peds the game needs free in its pool beyond what the city may take.
constexpr int32_t kPedPoolReserve = 30;

// Appends one vehicle object. Float fields go through DoubleOrZero, and the release reason and
// yield mode are written as their text names rather than numbers.
void FormatVehicle(const CityVehicleStatus& v, std::string& out) {
  out += '{';
  core::JsonFields j(out);
  j.Key("slot").Uint(v.slot);
  j.Key("parked").Bool(v.parked);
  j.Key("finite").Bool(v.finite);
  j.Key("released").Bool(v.released);
  j.Key("reason").Text(ReleaseReasonText(v.reason));
  j.Key("status").Int(v.status);
  j.Key("health").DoubleOrZero(v.health);
  j.Key("x").DoubleOrZero(v.x);
  j.Key("y").DoubleOrZero(v.y);
  j.Key("z").DoubleOrZero(v.z);
  j.Key("speed").DoubleOrZero(v.speed);
  j.Key("up_z").DoubleOrZero(v.upZ);
  j.Key("min_up_z").DoubleOrZero(v.minUpZ);
  j.Key("yield").Text(YieldModeName(v.yieldMode));
  j.Key("yield_offset").DoubleOrZero(v.yieldOffset);
  j.Key("cruise").Int(v.cruise);
  j.Key("follow_cap").Int(v.followCap);
  j.Key("pass").Int(v.pass);
  j.Key("age_ms").Uint(v.ageMs);
  out += '}';
}

bool AllFinite(std::initializer_list<float> values) {
  for (float v : values)
    if (!std::isfinite(v)) return false;
  return true;
}

// Only called for a slot whose handle still resolves to its car, so car is not null here. Position
// and speed stay 0 when any of the six position or move-speed values is not finite.
CityVehicleStatus DescribeSlotCar(uint32_t index, const CitySlot& slot, bool healthKnown, uint64_t now) {
  const CVehicle* car = slot.car;
  const game::RwV3d& p = car->entity.placement.pos;
  const game::RwV3d& m = car->moveSpeed;
  CityVehicleStatus v;
  v.slot = index;
  v.parked = slot.parked;
  v.finite = AllFinite({p.x, p.y, p.z, m.x, m.y, m.z});
  v.released = slot.released;
  v.reason = slot.releaseReason;
  v.status = EntityStatus(&car->entity);
  // -1 also covers the case where the health layout probe has not answered yes, since the health
  // field is then not trusted.
  v.health = healthKnown && std::isfinite(car->health) ? car->health : -1.0f;
  if (v.finite) {
    v.x = p.x;
    v.y = p.y;
    v.z = p.z;
    // The full 3D length of the move speed, in game units per 1/50 s. For example, a move of (0.3,
    // 0.4, 0) gives 0.5.
    v.speed = std::sqrt(m.x * m.x + m.y * m.y + m.z * m.z);
  }
  v.upZ = std::isfinite(car->entity.placement.at.z) ? car->entity.placement.at.z : 0.0f;
  v.minUpZ = slot.minUpZ;
  v.yieldMode = slot.yieldMode;
  v.yieldOffset = slot.yieldOffset;
  v.cruise = car->cruiseSpeed;
  v.followCap = slot.followCap;
  v.pass = slot.passState;
  // An unsigned difference: now must not be earlier than spawnTime, or the age wraps to a huge
  // value.
  v.ageMs = now - slot.spawnTime;
  return v;
}

// Reads one flag byte per pool entry from the game and counts those with the free bit set. A pool
// of size 0 or less gives 0.
uint32_t FreeEntries(const game::PoolView& pool) {
  uint32_t free = 0;
  for (int32_t i = 0; i < pool.size; ++i)
    if (game::ReadGame<uint8_t>(pool.flags + static_cast<uint32_t>(i)) & game::kPoolSlotFree) ++free;
  return free;
}

}  // namespace

// Convenience form that formats into a fresh string.
std::string FormatCityStatus(const CityStatusSnapshot& s) {
  std::string out;
  FormatCityStatus(s, out);
  return out;
}

void FormatCityStatus(const CityStatusSnapshot& s, std::string& out) {
  out += '{';
  const CityCounters& c = s.counters;
  core::JsonFields j(out);
  // These keys and spawns_mid_link, lane_placement and player_locked are written with fixed
  // values, whatever the snapshot holds.
  j.Key("experimental_local_only").Bool(true);
  j.Key("synchronized").Bool(false);
  j.Key("enabled").Bool(s.enabled);
  j.Key("outdoors").Bool(s.outdoors);
  j.Key("walkers").Int(s.walkers);
  j.Key("cars").Int(s.cars);
  j.Key("seated_drivers").Int(s.seatedDrivers);
  j.Key("car_slots_waiting_for_driver").Int(s.parkedSlots);
  j.Key("rollbacks").Uint(c.rollbacks);
  j.Key("released_cars").Int(s.releasedCars);
  j.Key("releases_total").Uint(c.releasesTotal);
  j.Key("driver_ai_restores").Uint(c.driverAiRestores);
  j.Key("driver_extractions").Uint(c.driverExtractions);
  j.Key("burn_outs").Uint(c.burnOuts);
  j.Key("flips").Uint(c.flips);
  j.Key("basis_faults").Uint(c.basisFaults);
  j.Key("launches").Uint(c.launches);
  j.Key("double_control").Uint(c.doubleControl);
  j.Key("spawns_mid_link").Uint(0);
  j.Key("wheel_rejects").Uint(c.wheelRejects);
  j.Key("collision_waits").Uint(c.collisionWaits);
  j.Key("collision_strict_waits").Uint(c.collisionStrictWaits);
  j.Key("lane_skips").Uint(c.laneSkips);
  j.Key("settle_rollbacks").Uint(c.settleRollbacks);
  j.Key("moving_blocks").Uint(c.movingBlocks);
  j.Key("bad_link_pairs").Uint(s.badLinkPairs);
  j.Key("lane_placement").Bool(true);
  j.Key("driver_models").Int(s.driverModels);
  j.Key("walker_models").Int(s.walkerModels);
  j.Key("walker_capacity").Int(kCityWalkerCount);
  j.Key("car_capacity").Int(kCitySlotCount);
  j.Key("zone_density_known").Bool(s.density.known);
  j.Key("zone_car_density").Int(s.density.zoneCarDensity);
  j.Key("zone_ped_density").Int(s.density.zonePedDensity);
  j.Key("road_density").DoubleOrZero(s.density.roadScale);
  j.Key("walker_target").Int(s.density.walkerTarget);
  j.Key("car_target").Int(s.density.carTarget);
  j.Key("player_x").Int(TruncatedCoordinate(s.playerX));
  j.Key("player_y").Int(TruncatedCoordinate(s.playerY));
  j.Key("ped_spawn_headroom").Int(s.pedSpawnHeadroom);
  j.Key("on_screen_walkers").Int(s.onScreenWalkers);
  j.Key("on_screen_cars").Int(s.onScreenCars);
  j.Key("cars_created").Uint(c.carsCreated);
  j.Key("update_us_avg").Int(s.updateUsAvg);
  j.Key("update_us_max_1s").Int(s.updateUsMax1s);
  j.Key("update_us_max").Int(s.updateUsMax);
  j.Key("slow_updates").Uint(s.slowUpdates);
  j.Key("driver_glues").Uint(c.driverGlues);
  j.Key("driver_max_offset").DoubleOrZero(c.driverMaxOffset);
  j.Key("driver_offset_logs").Uint(c.driverOffsetLogs);
  j.Key("driver_orphans").Uint(c.driverOrphans);
  j.Key("driver_reglues").Uint(c.driverReglues);
  j.Key("rail_spawn").Bool(s.railSpawn);
  j.Key("spawn_blocked").Uint(c.spawnBlocked);
  j.Key("near_ped_fixes").Uint(c.nearPedFixes);
  j.Key("dead_city_peds").Int(s.deadCityPeds);
  j.Key("player_locked").Bool(true);
  j.Key("retired_total").Uint(c.retiredTotal);
  j.Key("retired_in_pool").Uint(s.retiredInPool);
  j.Key("vehicle_health_layout_known").Bool(s.vehicleHealthLayoutKnown);
  j.Key("native_control_dispatch").Bool(s.nativeControlDispatch);
  j.Key("native_control_calls").Uint(c.nativeControlCalls);
  j.Key("control_wrapper_calls").Uint(c.controlWrapperCalls);
  j.Key("network_control_calls").Uint(c.networkControlCalls);
  j.Key("foreground").Bool(s.foreground);
  j.Key("process_heartbeat_ms").Uint(s.processHeartbeatMs);
  j.Key("process_pulses").Uint(s.processPulses);
  j.Key("native_control_entered_ms").Uint(c.nativeControlEnteredMs);
  j.Key("native_control_returned_ms").Uint(c.nativeControlReturnedMs);
  j.Key("ped_pool_free").Uint(s.pedPoolFree);
  j.Key("vehicle_pool_free").Uint(s.vehiclePoolFree);
  j.Key("cabs_near").Int(s.cabsNear);
  j.Key("cabs_seen_max").Uint(c.cabsSeenMax);
  j.Key("yields_lane").Uint(c.yieldsLane);
  j.Key("yields_kerb").Uint(c.yieldsKerb);
  j.Key("yields_turn").Uint(c.yieldsTurn);
  j.Key("yields_no_room").Uint(c.yieldsNoRoom);
  j.Key("yield_cut_ins_prevented").Uint(c.yieldCutInsPrevented);
  j.Key("yield_ends").Uint(c.yieldEnds);
  j.Key("yield_active").Int(s.yieldActive);
  j.Key("yield_kerb_active").Int(s.yieldKerbActive);
  j.Key("yield_offset_drops").Uint(c.yieldOffsetDrops);
  j.Key("yield_late_picks").Uint(c.yieldLatePicks);
  j.Key("spawn_cab_route_skips").Uint(c.spawnCabRouteSkips);
  j.Key("guarded_reverses").Uint(c.guardedReverses);
  j.Key("guarded_reverse_stops").Uint(c.guardedReverseStops);
  j.Key("guarded_reverse_aborts").Uint(c.guardedReverseAborts);
  j.Key("guarded_reverse_refusals").Uint(c.guardedReverseRefusals);
  j.Key("contacts_while_reversing").Uint(c.contactsWhileReversing);
  j.Key("reversing_now").Int(s.reversingNow);
  j.Key("guarded_reverse_metres").DoubleOrZero(c.guardedReverseMetres);
  j.Key("guarded_reverse_max_metres").DoubleOrZero(c.guardedReverseMaxMetres);
  j.Key("city_reversing").Uint(c.cityReversing);
  j.Key("reverse_cancels").Uint(c.reverseCancels);
  j.Key("backward_moves").Uint(c.backwardMoves);
  j.Key("city_car_contacts").Uint(c.cityCarContacts);
  j.Key("rail_to_physics").Uint(c.railToPhysics);
  j.Key("cars_in_physics").Int(s.carsInPhysics);
  j.Key("cab_holds").Uint(c.cabHolds);
  j.Key("follow_holds").Uint(c.followHolds);
  j.Key("follow_capped_now").Int(s.followCappedNow);
  j.Key("obstacle_waits").Uint(c.obstacleWaits);
  j.Key("obstacle_passes").Uint(c.obstaclePasses);
  j.Key("pass_aborts").Uint(c.passAborts);
  j.Key("queue_giveups").Uint(c.queueGiveups);
  j.Key("re_rails").Uint(c.reRails);
  j.Key("re_rail_misses").Uint(c.reRailMisses);
  j.Key("spawns_ahead_graph").Uint(c.spawnsAheadGraph);
  j.Key("spawns_visible_far").Uint(c.spawnsVisibleFar);
  j.Key("dead_end_avoids").Uint(c.deadEndAvoids);
  j.Key("dead_end_ahead").Uint(c.deadEndAhead);
  j.Key("dead_end_spawn_skips").Uint(c.deadEndSpawnSkips);
  j.Key("avoid_weaves").Uint(c.avoidWeaves);
  j.Key("cab_wait_giveups").Uint(c.cabWaitGiveups);
  j.Key("cab_wait_spared").Uint(c.cabWaitSpared);
  j.Key("giveup_deferred_on_screen").Uint(c.giveupDeferredOnScreen);
  j.Key("removed_on_screen").Uint(c.removedOnScreen);
  j.Key("still_vehicles").Int(s.stillVehicles);
  j.Key("worn_recycles").Uint(c.wornRecycles);
  j.Key("car_repairs").Uint(c.carRepairs);
  // The vehicles array comes last. Only the first vehicleCount entries are written, separated by
  // commas, so an empty snapshot gives [].
  out += ",\"vehicles\":[";
  for (size_t i = 0; i < s.vehicleCount; ++i) {
    if (i) out += ',';
    FormatVehicle(s.vehicles[i], out);
  }
  out += "]}";
}

void TakeCityUpdateTiming(CityUpdateTiming& timing, CityStatusSnapshot& out) {
  // An integer average that guards against division by zero. For example, totalUs 9000 over count
  // 4 gives 2250.
  out.updateUsAvg = timing.count ? timing.totalUs / timing.count : 0;
  out.updateUsMax1s = timing.maxSinceStatusUs;
  out.updateUsMax = timing.maxUs;
  out.slowUpdates = timing.slowCount;
  // Only the since-write values are cleared. maxUs and slowCount keep growing across the whole
  // run.
  timing.totalUs = 0;
  timing.count = 0;
  timing.maxSinceStatusUs = 0;
}

void WriteCityStatusFile(bool outdoors, const CityVec3& player, const game::PoolView& peds,
                         const game::PoolView& vehicles, uint64_t now) {
  CityState& city = City();
  CityStatusSnapshot s;
  s.enabled = city.ExperimentalLocalTraffic != 0;
  s.outdoors = outdoors;
  const std::vector<club::ActorRecord>& actors = city.CityActors;
  for (size_t j = 0; j < actors.size(); ++j) {
    const club::ActorRecord& a = actors[j];
    // Walkers are counted from the record alone, without checking the pool. Dead and on-screen
    // counts below are taken only for actors whose ped is still valid, which is also what makes
    // the health read safe.
    if (j < kCityWalkerCount && a.ped && !a.removed) ++s.walkers;
    if (!IsValidCityActor(a, peds)) continue;
    if (*club::GetPedHealthPtr(a.ped) <= 0.0f) ++s.deadCityPeds;
    if (j < kCityWalkerCount && game::IsEntityVisible(&a.ped->entity)) ++s.onScreenWalkers;
  }
  for (size_t i = 0; i < city.CitySlots.size(); ++i) {
    const CitySlot& slot = city.CitySlots[i];
    // The yield and reverse counts look at every slot, including slots with no car. Parked slots
    // are left out of the reversing count only.
    if (slot.yieldMode != 0) ++s.yieldActive;
    if (slot.yieldOffset != 0.0f) ++s.yieldKerbActive;
    if (!slot.parked && slot.guard.reverseState == 1) ++s.reversingNow;
    if (!slot.car) continue;
    if (slot.parked) ++s.parkedSlots;
    if (slot.released) ++s.releasedCars;
    // Only a slot whose handle still maps to the same car pointer is described, or checked for
    // on-screen visibility.
    const bool resolves = reinterpret_cast<CVehicle*>(vehicles.Resolve(slot.handle)) == slot.car;
    if (resolves)
      s.AddVehicle(DescribeSlotCar(static_cast<uint32_t>(i), slot, ProbeVehicleHealthLayout(), now));
    // Parked cars count toward parkedSlots and the vehicle list, but not toward cars or any of the
    // counts after this line.
    if (slot.parked) continue;
    ++s.cars;
    // Guards against an actor vector shorter than the walker records plus one per slot.
    const club::ActorRecord* driver = actors.size() > kCityWalkerCount + i ? &actors[kCityWalkerCount + i] : nullptr;
    if (driver && driver->ped && slot.car->driver.get() == driver->ped) ++s.seatedDrivers;
    if (resolves && game::IsEntityVisible(&slot.car->entity)) ++s.onScreenCars;
    if (EntityStatus(&slot.car->entity) == kEntityStatusPhysics) ++s.carsInPhysics;
    if (slot.followCap >= 0) ++s.followCappedNow;
  }
  s.driverModels = CountDistinctActorModels(kCityWalkerCount, kCityActorCount);
  s.walkerModels = CountDistinctActorModels(0, kCityWalkerCount);
  s.density = city.density;
  s.playerX = player.x;
  s.playerY = player.y;
  s.pedPoolFree = FreeEntries(peds);
  s.vehiclePoolFree = FreeEntries(vehicles);
  const int32_t pedsUsed = peds.size - static_cast<int32_t>(s.pedPoolFree);
  // Since used is size minus free, this equals free minus the reserve, floored at 0. For example,
  // size 140 with 50 free gives 140 - 90 - 30 = 20.
  s.pedSpawnHeadroom = std::max(0, peds.size - pedsUsed - kPedPoolReserve);
  // Taking the timing here also resets it, so each file shows the averages and maxima since the
  // previous write.
  TakeCityUpdateTiming(city.timing, s);
  s.railSpawn = ProbeRailSpawnFunctions();
  s.retiredInPool = static_cast<uint32_t>(city.RetiredCars.size());
  s.vehicleHealthLayoutKnown = ProbeVehicleHealthLayout();
  s.nativeControlDispatch = city.CityDispatchInstalled;
  s.foreground = platform::IsOwnWindowInFront();
  s.processHeartbeatMs = city.tick.heartbeat;
  s.processPulses = city.tick.processPulses;
  s.cabsNear = city.cabTrack.count;
  s.stillVehicles = city.standingVehicles.count;
  s.badLinkPairs = static_cast<uint32_t>(city.badLinkPairs.size());
  s.counters = city.counters;
  // Formats into the buffer that core::StatusText returns, then hands it to the status file writer
  // under the city file's name.
  std::string& line = core::StatusText();
  FormatCityStatus(s, line);
  core::WriteStatusFile(kCityStatusFileName, line);
}

}  // namespace city
