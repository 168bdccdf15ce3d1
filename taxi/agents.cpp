/*
 * Gathers the vehicles and on-foot peds near the cab from the game's pools into two parallel
 * lists, agents and objects, and writes a diagnostic line for each cab contact. CollectTaxiAgents
 * stamps the time, walks the vehicle pool and then the ped pool, and swaps the velocity samples it
 * made into TaxiState. The next call compares against those samples: each vehicle's sample, looked
 * up by its address, supplies a position for the velocity correction and a held speed for the
 * braking estimate. LogTaxiContact finds a touched entity's agent by its index in objects, which
 * only works because both lists are filled in step.
 */
#include "taxi/agents.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <utility>

#include "club/local_player.h"
#include "core/log.h"
#include "core/text_format.h"
#include "game/binding.h"
#include "game/pool.h"
#include "platform/clock.h"
#include "taxi/game_layout.h"
#include "taxi/route_scan.h"
#include "taxi/state.h"
#include "taxi/taxi_game.h"

namespace taxi {

namespace {

// Reach is compared squared, 110 m giving 12100, so no square root is taken per entity.
constexpr float kReachSquared = kAgentReach * kAgentReach;
constexpr float kGameSpeedScale = 50.0f;                 // game units per 1/50 s to m/s
constexpr float kMaxDisplacementSpeedSquared = 3600.0f;  // 60 m/s
constexpr uint64_t kSampleReferenceMs = 200;
constexpr int32_t kAiPedTypeFirst = 4;
// Ped agent ids start here, apart from vehicle agent ids, which are the vehicles' pool indices.
constexpr int32_t kPedAgentIdBase = 100000;
constexpr int32_t kContactLogLines = 200;

float LengthOf(Vec2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }

// Game figures that are not finite count as no motion and no heading.
Vec2 FiniteOrZero(Vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y) ? v : Vec2{}; }

bool WithinReach(Vec3 from, Vec3 to) {
  const float dx = to.x - from.x;
  const float dy = to.y - from.y;
  // Only the horizontal distance counts, so height differences never exclude an entity.
  return dx * dx + dy * dy <= kReachSquared;
}

// The vehicle's sample of the previous collection. The pool is walked in the
// same order every frame, so the search starts where the last one ended.
const VelocitySample* FindSample(std::span<const VelocitySample> samples, uint32_t vehicle, size_t& cursor) {
  const size_t n = samples.size();
  for (size_t k = 0; k < n; ++k) {
    // The search wraps around the end: with n = 5 and cursor 3, it visits 3, 4, 0, 1, 2.
    const size_t i = cursor + k < n ? cursor + k : cursor + k - n;
    if (samples[i].vehicle == vehicle) {
      // The cursor moves only on a match; when nothing matches, null is returned and the cursor
      // stays where it was.
      cursor = i + 1 < n ? i + 1 : 0;
      return &samples[i];
    }
  }
  return nullptr;
}

// Corrects the agent's velocity and measures its braking from the previous
// sample; returns the sample to keep. The game reports no speed for a car it
// moves by hand, while a teleported car's displacement means nothing.
VelocitySample ApplySample(TaxiAgent& agent, uint32_t vehicle, const VelocitySample* previous, float elapsed,
                           uint64_t now) {
  const float x = agent.position.x;
  const float y = agent.position.y;
  // On first sight there is no displacement to use, so the game's speed becomes the first
  // reference.
  if (!previous) return {vehicle, x, y, LengthOf(agent.velocity), now};
  // Displacement is only trusted over 5 ms to 0.5 s: a shorter interval is too short to measure,
  // and a longer one is too stale.
  if (elapsed >= 0.005f && elapsed <= 0.5f) {
    const Vec2 moved{(x - previous->x) / elapsed, (y - previous->y) / elapsed};
    const float squared = moved.x * moved.x + moved.y * moved.y;
    const float game = agent.velocity.x * agent.velocity.x + agent.velocity.y * agent.velocity.y;
    // Example: a car moved by hand reports 0, but it moved 1 m in 0.1 s, giving 10 m/s; 100 is at
    // most 3600 and above 0, so that velocity is used.
    if (std::isfinite(moved.x) && std::isfinite(moved.y) && squared <= kMaxDisplacementSpeedSquared && squared > game)
      agent.velocity = moved;
  }
  const float speed = LengthOf(agent.velocity);
  const uint64_t ageMs = now >= previous->tick ? now - previous->tick : 0;
  const float age = static_cast<float>(ageMs) / 1000.0f;
  // Example: a reference speed of 20 m/s, 14 m/s now and 0.3 s of age give 20 m/s²; the clamp
  // turns speeding up into 0, and outside the age window the previous braking stays as it was.
  if (age >= 0.15f && age <= 1.0f && std::isfinite(previous->speed)) {
    const float braking = (previous->speed - speed) / age;
    if (std::isfinite(braking)) agent.braking = std::clamp(braking, 0.0f, 50.0f);
  }
  // The speed reference stays until it is 200 ms old, so that braking is
  // measured over a useful stretch of time whatever the frame rate.
  if (ageMs >= kSampleReferenceMs) return {vehicle, x, y, speed, now};
  // The new position is stored with the old speed and tick, so the next displacement is measured
  // from this call while braking is still measured against the older reference.
  return {vehicle, x, y, previous->speed, previous->tick};
}

// Whether a vehicle's driver is a ped of the game's own (type 4 or more),
// not the player. The driver is read only inside the ped pool or where the
// memory says it is readable.
bool IsDrivenByAiPed(uint32_t driver, const CPed* player, const std::optional<game::PoolView>& peds) {
  // A vehicle with no driver, or one driven by the player, is never counted as AI-driven.
  if (driver == 0 || driver == game::AddrOf(player)) return false;
  const uintptr_t at = driver;
  const bool inPool =
      peds && at >= peds->entries && at < peds->entries + static_cast<uintptr_t>(peds->size) * peds->entrySize;
  if (!inPool && !game::IsMemoryRangeReadable(reinterpret_cast<const void*>(at), layout::kPedType + 4)) return false;
  return layout::Field<int32_t>(reinterpret_cast<const void*>(at), layout::kPedType) >= kAiPedTypeFirst;
}

TaxiAgent VehicleAgent(const void* vehicle, int32_t id) {
  TaxiAgent a;
  a.position = layout::PositionOf(vehicle);
  const Vec2 move = FiniteOrZero(layout::MoveSpeedOf(vehicle));
  // Example: a game move speed of 0.4 per 1/50 s becomes 20 m/s.
  a.velocity = {move.x * kGameSpeedScale, move.y * kGameSpeedScale};
  a.model = layout::ModelOf(vehicle);
  a.agentId = id;
  a.forward = FiniteOrZero(layout::ForwardOf(vehicle));
  return a;
}

void CollectVehicles(const void* cab, Vec3 centre, const CPed* player, const std::optional<game::PoolView>& peds,
                     uint64_t now, float elapsed, std::vector<TaxiAgent>& agents, std::vector<CEntity*>& objects,
                     int32_t& vehicleCount) {
  const std::optional<game::PoolView> pool = ReadTaxiVehiclePool();
  if (!pool) return;
  TaxiState& t = Taxi();
  // One cursor serves the whole walk, so that samples kept in pool order are found in about one
  // step each.
  size_t cursor = 0;
  for (int32_t i = 0; i < pool->size; ++i) {
    // A slot whose flag byte has the free bit set holds no vehicle.
    if (game::ReadGame<uint8_t>(pool->flags + static_cast<uint32_t>(i)) & game::kPoolSlotFree) continue;
    const uintptr_t at = pool->entries + static_cast<uintptr_t>(i) * pool->entrySize;
    const auto* vehicle = reinterpret_cast<const void*>(at);
    if (vehicle == cab) continue;
    const bool visible = layout::Field<uint8_t>(vehicle, layout::kFlags52) & layout::kVisibleBit;
    const bool collidable = layout::Field<uint8_t>(vehicle, layout::kFlags51) & layout::kCollisionBit;
    // Only a vehicle that is neither visible nor collidable is skipped.
    if (!visible && !collidable) continue;
    const Vec3 position = layout::PositionOf(vehicle);
    if (!WithinReach(centre, position)) continue;

    TaxiAgent agent = VehicleAgent(vehicle, i);
    agent.drivenByAiPed = IsDrivenByAiPed(layout::DriverOf(vehicle), player, peds);
    const auto address = static_cast<uint32_t>(at);
    const VelocitySample* previous = FindSample(t.previousSamples, address, cursor);
    // A sample is kept for every collected vehicle, including one seen for the first time.
    t.currentSamples.push_back(ApplySample(agent, address, previous, elapsed, now));
    // Bikes get a narrower footprint; every other vehicle keeps TaxiAgent's default size.
    if (layout::Field<int32_t>(vehicle, layout::kVehicleType) == layout::kVehicleTypeBike) {
      agent.halfWidth = 0.5f;
      agent.halfLength = 1.1f;
    }
    agents.push_back(agent);
    objects.push_back(reinterpret_cast<CEntity*>(at));
    ++vehicleCount;
  }
}

void CollectPeds(Vec3 centre, const std::optional<game::PoolView>& pool, std::vector<TaxiAgent>& agents,
                 std::vector<CEntity*>& objects) {
  if (!pool) return;
  const uint32_t cosmeticDriver = Taxi().cosmeticDriver.ped;
  for (int32_t i = 0; i < pool->size; ++i) {
    if (game::ReadGame<uint8_t>(pool->flags + static_cast<uint32_t>(i)) & game::kPoolSlotFree) continue;
    const uintptr_t at = pool->entries + static_cast<uintptr_t>(i) * pool->entrySize;
    const auto* ped = reinterpret_cast<const void*>(at);
    // Peds inside vehicles are left out here, since their vehicles are collected instead.
    if (layout::IsInVehicle(ped) || static_cast<uint32_t>(at) == cosmeticDriver) continue;
    const int32_t state = layout::PedStateOf(ped);
    if (state == kPedStateDie || state == kPedStateDead) continue;
    const Vec3 position = layout::PositionOf(ped);
    if (!WithinReach(centre, position)) continue;
    TaxiAgent agent;
    agent.position = position;
    const Vec2 move = FiniteOrZero(layout::MoveSpeedOf(ped));
    agent.velocity = {move.x * kGameSpeedScale, move.y * kGameSpeedScale};
    agent.halfWidth = agent.halfLength = 0.4f;
    agent.model = layout::ModelOf(ped);
    agent.ped = true;
    agent.agentId = kPedAgentIdBase + i;
    agents.push_back(agent);
    objects.push_back(reinterpret_cast<CEntity*>(at));
  }
}

}  // namespace

void CollectTaxiAgents(CVehicle* cab, std::vector<TaxiAgent>& agents, std::vector<CEntity*>& objects,
                       int32_t& vehicleCount) {
  agents.clear();
  objects.clear();
  vehicleCount = 0;
  TaxiState& t = Taxi();
  const uint64_t now = platform::TickCount64();
  // Elapsed is 0 on the first call or when the clock has not advanced, which falls outside
  // ApplySample's window, so no displacement correction happens then.
  const float elapsed = t.lastCollectionTick != 0 && now > t.lastCollectionTick
                            ? static_cast<float>(now - t.lastCollectionTick) / 1000.0f
                            : 0.0f;
  // After the swap, currentSamples holds the older set, which is cleared here at the start of the
  // next call.
  t.currentSamples.clear();
  const Vec3 centre = layout::PositionOf(cab);
  const CPed* player = club::GetLocalPlayerPed();
  const std::optional<game::PoolView> peds = game::ReadPedPool();
  CollectVehicles(cab, centre, player, peds, now, elapsed, agents, objects, vehicleCount);
  CollectPeds(centre, peds, agents, objects);
  // Only vehicles leave samples, so the peds collected after them do not affect the swap.
  std::swap(t.previousSamples, t.currentSamples);
  t.lastCollectionTick = now;
}

void LogTaxiContact(const char* kind, CVehicle* cab, const void* entity, float gap, std::span<const Vec3> route,
                    std::span<const TaxiAgent> agents, std::span<CEntity* const> objects) {
  TaxiDriveState& drive = Taxi().drive;
  ++drive.contacts;
  // Contacts are still counted after the 200-line limit is reached; only the writing of lines
  // stops.
  if (drive.contactLogLines >= kContactLogLines) return;
  ++drive.contactLogLines;

  const Vec3 cabPosition = layout::PositionOf(cab);
  Vec2 f = FiniteOrZero(layout::ForwardOf(cab));
  // The 0.01 floor prevents a division by zero: a zero forward vector stays zero instead of
  // turning into NaN.
  const float length = std::max(LengthOf(f), 0.01f);
  f = {f.x / length, f.y / length};

  char header[256];
  TaxiAgent agent;
  const auto listed = std::find(objects.begin(), objects.end(), entity);
  const auto index = static_cast<size_t>(listed - objects.begin());
  // The index must also fall inside agents, because the two spans arrive separately and may differ
  // in length.
  if (listed != objects.end() && index < agents.size()) {
    agent = agents[index];
    std::snprintf(header, sizeof(header), "Taxi contact: %s %s model=%d agent=%d ", kind, agent.ped ? "ped" : "vehicle",
                  static_cast<int>(agent.model), static_cast<int>(index));
  } else if (const CVehicle* vehicle = IsVehicleInPool(entity)) {
    agent = VehicleAgent(vehicle, -1);
    const int visible = (layout::Field<uint8_t>(vehicle, layout::kFlags52) & layout::kVisibleBit) ? 1 : 0;
    const int collision = (layout::Field<uint8_t>(vehicle, layout::kFlags51) & layout::kCollisionBit) ? 1 : 0;
    const float dx = agent.position.x - cabPosition.x;
    const float dy = agent.position.y - cabPosition.y;
    std::snprintf(header, sizeof(header),
                  "Taxi contact: %s vehicle model=%d NOT in the agent list (visible=%d collision=%d dist=%.1f "
                  "dz=%.1f) ",
                  kind, static_cast<int>(agent.model), visible, collision,
                  static_cast<double>(std::sqrt(dx * dx + dy * dy)),
                  static_cast<double>(agent.position.z - cabPosition.z));
  } else {
    // The pointer's own 32 bits, the same text from the DLL and the host.
    core::LogLine("Taxi contact: %s with a non-vehicle or unlisted entity %s speed=%.1f", kind,
                  core::FormatHex32(game::AddrOf(entity)).c_str(), static_cast<double>(drive.currentSpeed));
    return;
  }

  const RouteRelation r = RelateEntityToRoute(route, cabPosition, drive.currentSpeed, agent, f.x, f.y);
  core::LogLine(
      "%sgap=%.2f ahead=%.1f lateral=%.1f dz=%.1f v=%.1f,%.1f inCorridor=%d yieldAlone=%d predicted=%d limit=%.1f "
      "speed=%.1f target=%.1f yielding=%d pass=%s",
      header, static_cast<double>(gap), static_cast<double>(r.ahead), static_cast<double>(r.lateral),
      static_cast<double>(r.heightDifference), static_cast<double>(agent.velocity.x),
      static_cast<double>(agent.velocity.y), r.inCorridor ? 1 : 0, r.limited ? 1 : 0, r.predicted ? 1 : 0,
      static_cast<double>(r.cap < 1e8f ? r.cap : -1.0f), static_cast<double>(drive.currentSpeed),
      static_cast<double>(drive.driveSpeed), drive.yielding ? 1 : 0, TaxiPassStateName(drive.pass.state).data());
}

}  // namespace taxi
