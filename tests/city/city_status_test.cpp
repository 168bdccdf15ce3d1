// "QuorlatineCity.json": its exact line, that it parses whatever the floats
// hold, which slots it lists, the timing values it takes and resets, and
// the file a city run of the simulator leaves.
#include "city/city_status.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include "city/state.h"
#include "core/state.h"
#include "platform/files.h"
#include "tests/city/city_fixture.h"
#include "tests/support/allocation_count.h"
#include "tests/support/city_world.h"
#include "tests/support/json/json_reader.h"

namespace {

using citytest::CityFixture;

// A quiet NaN, used wherever a test needs a float that is not finite.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Every test reads the status text through this one helper, so each line is checked against the
// same strict reader and its is_discarded() check.
testing_support::Json Parse(const std::string& text) {
  // Strict: no comments, no NaN or Infinity, nothing after the object.
  return testing_support::Json::parse(text);
}

TEST(CityStatusLine, GoldenLine) {
  city::CityStatusSnapshot s;
  s.enabled = true;
  s.outdoors = true;
  s.walkers = 3;
  s.cars = 2;
  s.seatedDrivers = 1;
  s.parkedSlots = 1;
  s.counters.rollbacks = 4;
  s.driverModels = 1;
  s.walkerModels = 2;
  s.density.roadScale = 1000000.0f;
  s.playerX = -12.7f;
  s.playerY = 100.9f;
  s.pedSpawnHeadroom = 20;
  s.updateUsAvg = 7;
  s.updateUsMax1s = 40;
  s.updateUsMax = 4100;
  s.slowUpdates = 1;
  s.counters.driverMaxOffset = 0.5f;
  s.counters.nearPedFixes = 5000000000ull;
  s.retiredInPool = 2;
  s.counters.retiredTotal = 3;
  s.foreground = true;
  s.processHeartbeatMs = 2000000;
  s.processPulses = 9;
  s.pedPoolFree = 50;
  s.vehiclePoolFree = 39;
  s.counters.guardedReverseMetres = 12.25f;
  s.counters.carRepairs = 6;
  city::CityVehicleStatus v;
  v.slot = 3;
  v.parked = true;
  v.status = 2;
  v.x = 12.25f;
  v.y = -1.0f;
  v.z = 0.5f;
  v.upZ = 1.0f;
  v.cruise = 12;
  v.ageMs = 1500;
  s.AddVehicle(v);
  // The second car reuses the first one's struct, so its x, y, z, status, upZ, cruise and ageMs
  // repeat in the expected second entry, and only the fields changed below differ.
  v.slot = 7;
  v.parked = false;
  v.released = true;
  // kReleaseDriverDead is written as "driver-dead". The first car, whose reason is left at its
  // default, reads "kept".
  v.reason = city::kReleaseDriverDead;
  v.health = 999.5f;
  // A yieldMode of 2 is written as "pull over", and the default is written as "none".
  v.yieldMode = 2;
  v.yieldOffset = -1.5f;
  v.followCap = 8;
  v.pass = 1;
  s.AddVehicle(v);

  // The key order is fixed. The line opens with experimental_local_only true and synchronized
  // false, neither of which the snapshot sets here. parkedSlots is written as
  // car_slots_waiting_for_driver.
  const std::string expected =
      "{\"experimental_local_only\":true,\"synchronized\":false,\"enabled\":true,\"outdoors\":true,\"walkers\":3,"
      "\"cars\":2,\"seated_drivers\":1,\"car_slots_waiting_for_driver\":1,\"rollbacks\":4,\"released_cars\":0,"
      "\"releases_total\":0,\"driver_ai_restores\":0,\"driver_extractions\":0,\"burn_outs\":0,\"flips\":0,"
      "\"basis_faults\":0,\"launches\":0,\"double_control\":0,\"spawns_mid_link\":0,\"wheel_rejects\":0,"
      "\"collision_waits\":0,\"collision_strict_waits\":0,\"lane_skips\":0,\"settle_rollbacks\":0,"
      "\"moving_blocks\":0,\"bad_link_pairs\":0,\"lane_placement\":true,\"driver_models\":1,\"walker_models\":2,"
      "\"walker_capacity\":25,\"car_capacity\":12,\"zone_density_known\":false,\"zone_car_density\":-1,"
      "\"zone_ped_density\":-1,\"road_density\":1e+06,\"walker_target\":25,\"car_target\":12,\"player_x\":-12,"
      "\"player_y\":100,\"ped_spawn_headroom\":20,\"on_screen_walkers\":0,\"on_screen_cars\":0,"
      "\"cars_created\":0,\"update_us_avg\":7,\"update_us_max_1s\":40,\"update_us_max\":4100,"
      "\"slow_updates\":1,\"driver_glues\":0,\"driver_max_offset\":0.5,\"driver_offset_logs\":0,"
      "\"driver_orphans\":0,\"driver_reglues\":0,\"rail_spawn\":false,\"spawn_blocked\":0,"
      "\"near_ped_fixes\":5000000000,\"dead_city_peds\":0,\"player_locked\":true,\"retired_total\":3,"
      "\"retired_in_pool\":2,\"vehicle_health_layout_known\":false,\"native_control_dispatch\":false,"
      "\"native_control_calls\":0,\"control_wrapper_calls\":0,\"network_control_calls\":0,\"foreground\":true,"
      "\"process_heartbeat_ms\":2000000,\"process_pulses\":9,\"native_control_entered_ms\":0,"
      "\"native_control_returned_ms\":0,\"ped_pool_free\":50,\"vehicle_pool_free\":39,\"cabs_near\":0,"
      "\"cabs_seen_max\":0,\"yields_lane\":0,\"yields_kerb\":0,\"yields_turn\":0,\"yields_no_room\":0,"
      "\"yield_cut_ins_prevented\":0,\"yield_ends\":0,\"yield_active\":0,\"yield_kerb_active\":0,"
      "\"yield_offset_drops\":0,\"yield_late_picks\":0,\"spawn_cab_route_skips\":0,\"guarded_reverses\":0,"
      "\"guarded_reverse_stops\":0,\"guarded_reverse_aborts\":0,\"guarded_reverse_refusals\":0,"
      "\"contacts_while_reversing\":0,\"reversing_now\":0,\"guarded_reverse_metres\":12.25,"
      "\"guarded_reverse_max_metres\":0,\"city_reversing\":0,\"reverse_cancels\":0,\"backward_moves\":0,"
      "\"city_car_contacts\":0,\"rail_to_physics\":0,\"cars_in_physics\":0,\"cab_holds\":0,\"follow_holds\":0,"
      "\"follow_capped_now\":0,\"obstacle_waits\":0,\"obstacle_passes\":0,\"pass_aborts\":0,"
      "\"queue_giveups\":0,\"re_rails\":0,\"re_rail_misses\":0,\"spawns_ahead_graph\":0,"
      "\"spawns_visible_far\":0,\"dead_end_avoids\":0,\"dead_end_ahead\":0,\"dead_end_spawn_skips\":0,"
      "\"avoid_weaves\":0,\"cab_wait_giveups\":0,\"cab_wait_spared\":0,\"giveup_deferred_on_screen\":0,"
      "\"removed_on_screen\":0,\"still_vehicles\":0,\"worn_recycles\":0,\"car_repairs\":6,\"vehicles\":["
      "{\"slot\":3,\"parked\":true,\"finite\":true,\"released\":false,\"reason\":\"kept\",\"status\":2,"
      "\"health\":-1,\"x\":12.25,\"y\":-1,\"z\":0.5,\"speed\":0,\"up_z\":1,\"min_up_z\":1,\"yield\":\"none\","
      "\"yield_offset\":0,\"cruise\":12,\"follow_cap\":-1,\"pass\":0,\"age_ms\":1500},"
      "{\"slot\":7,\"parked\":false,\"finite\":true,\"released\":true,\"reason\":\"driver-dead\",\"status\":2,"
      "\"health\":999.5,\"x\":12.25,\"y\":-1,\"z\":0.5,\"speed\":0,\"up_z\":1,\"min_up_z\":1,"
      "\"yield\":\"pull over\",\"yield_offset\":-1.5,\"cruise\":12,\"follow_cap\":8,\"pass\":1,\"age_ms\":1500}]}";
  // The comparison is byte for byte, so any change of key order, key name or number format makes
  // this test fail.
  EXPECT_EQ(city::FormatCityStatus(s), expected);
  // The expected text must itself pass the strict reader, so the golden line cannot drift into
  // text that is not JSON.
  EXPECT_FALSE(Parse(expected).is_discarded());
}

// Every float of the line not finite: still strict JSON, the values 0.
TEST(CityStatusLine, NonFiniteFloatsWriteZero) {
  // All other fields stay at their defaults. Only the floats vary here, covering NaN, positive
  // infinity and negative infinity.
  city::CityStatusSnapshot s;
  s.density.roadScale = kNaN;
  s.playerX = kNaN;
  s.playerY = std::numeric_limits<float>::infinity();
  s.counters.driverMaxOffset = kNaN;
  s.counters.guardedReverseMetres = -std::numeric_limits<float>::infinity();
  s.counters.guardedReverseMaxMetres = kNaN;
  city::CityVehicleStatus v;
  // A chained assignment sets all eight float fields of the car to NaN in one line.
  v.health = v.x = v.y = v.z = v.speed = v.upZ = v.minUpZ = v.yieldOffset = kNaN;
  s.AddVehicle(v);
  const testing_support::Json j = Parse(city::FormatCityStatus(s));
  ASSERT_FALSE(j.is_discarded()) << city::FormatCityStatus(s);
  // Each top-level float must come out as the number 0, whichever kind of non-finite value it
  // held.
  for (const char* key : {"road_density", "player_x", "player_y", "driver_max_offset", "guarded_reverse_metres",
                          "guarded_reverse_max_metres"})
    EXPECT_EQ(j[key], 0) << key;
  for (const char* key : {"health", "x", "y", "z", "speed", "up_z", "min_up_z", "yield_offset"})
    EXPECT_EQ(j["vehicles"][0][key], 0) << key;
}

// TakeCityUpdateTiming copies a timing record into the snapshot and resets the fields that cover
// one status period. The run's largest value, maxUs, is carried into updateUsMax and kept.
TEST(CityStatusLine, TimingAverageAndReset) {
  city::CityUpdateTiming t;
  t.maxUs = 900;
  t.slowCount = 2;
  city::CityStatusSnapshot s;
  city::TakeCityUpdateTiming(t, s);
  // With count 0, the average comes out as 0 instead of coming from a division by zero.
  EXPECT_EQ(s.updateUsAvg, 0) << "no tick since the last write";
  EXPECT_EQ(s.updateUsMax, 900);
  t.totalUs = 1000;
  t.count = 3;
  t.maxSinceStatusUs = 700;
  city::TakeCityUpdateTiming(t, s);
  // A total of 1000 us over 3 ticks gives 333, because the average is truncated.
  EXPECT_EQ(s.updateUsAvg, 333);
  EXPECT_EQ(s.updateUsMax1s, 700);
  EXPECT_EQ(s.updateUsMax, 900);
  EXPECT_EQ(s.slowUpdates, 2u);
  // After it has been taken, the per-period sum, count and maximum start again from zero, ready
  // for the next status.
  EXPECT_EQ(t.totalUs, 0);
  EXPECT_EQ(t.count, 0);
  EXPECT_EQ(t.maxSinceStatusUs, 0);
  EXPECT_EQ(t.maxUs, 900) << "the run's largest stays";
}

using CityStatusFile = CityFixture;

// Slots whose car the game deleted are left out, parked ones listed, a car
// somewhere not finite written with zeros.
TEST_F(CityStatusFile, VehiclesListTheSlotsWhoseCarsResolve) {
  // With the health layout probe at yes, health is written from the car, and
  // vehicle_health_layout_known reads true.
  City().probes.vehicleHealthLayout = city::kProbeYes;
  CVehicle* live = PlaceCar(0, Near(20.0f));
  live->health = 640.0f;
  // A move speed of (0.3, 0.4, 0) has length 0.5, which is the value written as speed.
  live->moveSpeed = {0.3f, 0.4f, 0.0f};
  CVehicle* parked = PlaceCar(1, Near(30.0f), false);
  Slot(1).parked = true;
  CVehicle* deleted = PlaceCar(2, Near(30.0f), false);
  // Freeing the car in the game's pool leaves slot 2 still pointing at it. The writer skips a slot
  // whose car no longer resolves, so only three cars are listed.
  world.city.FreeCar(deleted);
  CVehicle* lost = PlaceCar(3, Near(30.0f), false);
  // A NaN y makes the car's position not finite. The entry then reads finite false, health -1
  // despite the known layout, and 0 for x, y, z and speed.
  lost->entity.placement.pos.y = kNaN;
  lost->health = kNaN;
  (void)parked;
  // 2500 ms after placement, age_ms reads 2500 for the live car.
  now += 2500;
  const city::CityVec3 player{520.0f, -110.0f, 10.0f};
  city::WriteCityStatusFile(true, player, *game::ReadPedPool(), *game::ReadVehiclePool(), now);
  const testing_support::Json j = Parse(StatusText());
  ASSERT_FALSE(j.is_discarded()) << StatusText();
  const testing_support::Json& v = j["vehicles"];
  ASSERT_EQ(v.size(), 3u);
  EXPECT_EQ(v[0]["slot"], 0);
  EXPECT_EQ(v[0]["health"], 640);
  EXPECT_NEAR(v[0]["speed"].get<double>(), 0.5, 1e-6);
  EXPECT_EQ(v[0]["age_ms"], 2500);
  EXPECT_EQ(v[1]["slot"], 1);
  EXPECT_EQ(v[1]["parked"], true);
  EXPECT_EQ(v[2]["slot"], 3);
  EXPECT_EQ(v[2]["finite"], false);
  EXPECT_EQ(v[2]["health"], -1);
  for (const char* key : {"x", "y", "z", "speed"}) EXPECT_EQ(v[2][key], 0) << key;
  // cars counts the unparked slots still holding a car, including slot 2, whose car is gone. The
  // parked slot counts under car_slots_waiting_for_driver instead.
  EXPECT_EQ(j["cars"], 3) << "the deleted car's slot is emptied by the upkeep, not here";
  EXPECT_EQ(j["seated_drivers"], 1);
  EXPECT_EQ(j["car_slots_waiting_for_driver"], 1);
  // Four cars were placed and one was freed, which leaves three of the pool's 40 in use.
  EXPECT_EQ(j["vehicle_pool_free"], 40 - 3);
  EXPECT_EQ(j["vehicle_health_layout_known"], true);
  EXPECT_EQ(j["player_x"], 520);
}

// The text is formatted into a buffer that is kept, and handed to the writer
// into buffers that are kept too: once they have grown, a status of the same
// cars costs the frame no allocation.
TEST_F(CityStatusFile, ASteadyStatusAllocatesNothingInTheFrame) {
  // Three full writes, each flushed by WritePendingStatusFiles, let every kept buffer grow to the
  // size four cars need before counting starts.
  City().probes.vehicleHealthLayout = city::kProbeYes;
  for (int i = 0; i < 4; ++i) PlaceCar(i, Near(20.0f + 5.0f * static_cast<float>(i)));
  const city::CityVec3 player{520.0f, -110.0f, 10.0f};
  for (int i = 0; i < 3; ++i) {
    city::WriteCityStatusFile(true, player, *game::ReadPedPool(), *game::ReadVehiclePool(), now);
    core::WritePendingStatusFiles();
  }
  testing_support::StartCountingAllocations();
  // The counted loop only formats and hands over the text. It never flushes, so allocations made
  // by the file write are not measured here.
  for (int i = 0; i < 10; ++i) city::WriteCityStatusFile(true, player, *game::ReadPedPool(), *game::ReadVehiclePool(), now);
  EXPECT_EQ(testing_support::StopCountingAllocations(), 0);
  // StatusText still shows the last flushed write, and it must list all four cars.
  EXPECT_EQ(Parse(StatusText())["vehicles"].size(), 4u);
}

// Timing values are set so that the reset can be seen after a write that cannot succeed.
TEST_F(CityStatusFile, UnwritableFileStillResetsTheTiming) {
  City().timing.totalUs = 5000;
  City().timing.count = 2;
  City().timing.maxSinceStatusUs = 4000;
  const std::wstring folder = core::Core().PluginFolder;
  // Pointing the plugin folder at a subfolder that does not exist makes the later flush fail.
  core::Core().PluginFolder = folder + L"missing/";
  city::WriteCityStatusFile(true, {}, *game::ReadPedPool(), *game::ReadVehiclePool(), now);
  // The timing is reset while the text is formatted, whether or not the file is ever written.
  EXPECT_EQ(City().timing.count, 0);
  EXPECT_EQ(City().timing.totalUs, 0);
  EXPECT_EQ(City().timing.maxSinceStatusUs, 0);
  // The flush attempts the write, and no file may appear in the folder that does not exist.
  core::WritePendingStatusFiles();
  EXPECT_FALSE(platform::FileExists(core::Core().PluginFolder + L"QuorlatineCity.json"));
  // The real folder is restored before StatusText reads from it, and that folder must have stayed
  // empty.
  core::Core().PluginFolder = folder;
  EXPECT_TRUE(StatusText().empty()) << "nothing written anywhere else";
}

// The simulator's city street, with the club's crowd and the traffic
// switched on, leaves a file that parses each second; the player stands on
// the pavement outside the club.
TEST(CitySimulation, CitySceneWritesTheStatusFile) {
  // A run of 75 frames. The file it leaves is read from the run's output folder.
  const cityworld::CityRun run = cityworld::RunCityScene(75, 30, false);
  ASSERT_TRUE(run.ok) << run.errors;
  const std::string& folder = run.folder;
  const std::string text = testing_support::ReadText(folder + "QuorlatineCity.json");
  const testing_support::Json j = Parse(text);
  ASSERT_FALSE(j.is_discarded()) << text;
  EXPECT_EQ(j["enabled"], true);
  EXPECT_EQ(j["outdoors"], true);
  // The player's position is written as whole metres.
  EXPECT_EQ(j["player_x"], 520);
  EXPECT_EQ(j["player_y"], -102);
  // The process pulses must outnumber 30 over the 75 frames.
  EXPECT_GT(j["process_pulses"].get<uint32_t>(), 30u);
  // By the last write of this short run, no city car is listed yet.
  EXPECT_EQ(j["vehicles"].size(), 0u);
}

}  // namespace
