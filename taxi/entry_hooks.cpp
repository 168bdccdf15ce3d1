/*
 * Answers two questions about entering vehicles and logs the game's radar blips.
 * IsTaxiPassengerLocked holds, for 2500 ms after the club's lock stamp, for a living ped that sits
 * in a pooled vehicle it does not drive. ShouldRedirectToPassenger turns the local player's
 * enter-as-driver on the fresh tracked cab with an empty driver seat into a passenger entry. When
 * the key picked another vehicle within 12 m of the cab, it logs that instead. LogRadarBlips reads
 * the blip table at most once a second and logs only changed lists, up to 120 lines, keeping its
 * state in Taxi().entry.
 */
#include "taxi/entry_hooks.h"

#include <cmath>
#include <cstdio>
#include <optional>
#include <string_view>

#include "club/local_player.h"
#include "club/ped_memory.h"
#include "club/state.h"
#include "core/log.h"
#include "game/addresses.h"
#include "game/binding.h"
#include "game/pool.h"
#include "platform/clock.h"
#include "taxi/cab_presentation.h"
#include "taxi/game_layout.h"
#include "taxi/state.h"
#include "taxi/taxi_game.h"

namespace taxi {

namespace {

constexpr uint64_t kLockHoldsMs = 2500;
constexpr uint64_t kCabFreshMs = 3000;
// Only decides whether the pick of another vehicle is logged; it never redirects.
constexpr float kPickedOtherWithin = 12.0f;  // m, horizontal
constexpr uint64_t kPickedOtherSpacingMs = 500;

// The game's radar blip table (1.0 EN).
constexpr uint32_t kBlipCount = 75;
constexpr uint32_t kBlipSize = 56;
// The whole table is checked readable once, before any entry is read.
constexpr uint32_t kBlipTableBytes = kBlipCount * kBlipSize;  // 4200
constexpr uint32_t kBlipType = 0x04;
constexpr uint32_t kBlipHandle = 0x08;
constexpr uint32_t kBlipX = 0x18;
constexpr uint32_t kBlipY = 0x1C;
constexpr uint32_t kBlipInUse = 0x27;
constexpr uint32_t kBlipSprite = 0x34;
constexpr int32_t kBlipVehicle = 1;
constexpr int32_t kBlipPed = 2;
constexpr uint64_t kBlipSpacingMs = 1000;
constexpr int32_t kBlipLineCap = 120;

// The square root of the sum rather than hypot: the DLL's C runtime
// import list stays as it is.
float Length(float x, float y) { return std::sqrt(x * x + y * y); }
float Horizontal(Vec3 a, Vec3 b) { return Length(a.x - b.x, a.y - b.y); }

// The tracked cab when it was found within the last 3 s; 0 otherwise.
uint32_t FreshCab(uint64_t now) {
  const LocalCab& cab = Taxi().localCab;
  // A tick later than now counts as stale, not as fresh.
  return cab.vehicle != 0 && now >= cab.tick && now - cab.tick <= kCabFreshMs ? cab.vehicle : 0;
}

// One blip's text: its numbers, then what it points at.
void AppendBlip(std::string& text, uint32_t entry, const std::optional<game::PoolView>& vehicles,
                const std::optional<game::PoolView>& peds) {
  // Appends " type:handle:sprite" and then a bracket: the raw numbers for other blip types, GONE
  // when the handle no longer resolves, or else the entity's model and position.
  const auto type = game::ReadGame<int32_t>(entry + kBlipType);
  const auto handle = game::ReadGame<int32_t>(entry + kBlipHandle);
  const auto sprite = game::ReadGame<int16_t>(entry + kBlipSprite);
  const auto x = static_cast<double>(game::ReadGame<float>(entry + kBlipX));
  const auto y = static_cast<double>(game::ReadGame<float>(entry + kBlipY));
  char buffer[160];
  std::snprintf(buffer, sizeof(buffer), " %d:%d:%d", static_cast<int>(type), static_cast<int>(handle),
                static_cast<int>(sprite));
  text += buffer;
  if (type != kBlipVehicle && type != kBlipPed) {
    std::snprintf(buffer, sizeof(buffer), " [type=%d sprite=%d at %.0f,%.0f]", static_cast<int>(type),
                  static_cast<int>(sprite), x, y);
    text += buffer;
    return;
  }
  const char* word = type == kBlipVehicle ? "car" : "ped";
  // Resolve checks the index against the pool's size and the slot's flag
  // byte, so a handle the game left stale or garbled reads nothing.
  const std::optional<game::PoolView>& pool = type == kBlipVehicle ? vehicles : peds;
  const uintptr_t entity = pool ? pool->Resolve(handle) : 0;
  if (!entity) {
    std::snprintf(buffer, sizeof(buffer), " [%s handle=%d GONE, blip at %.0f,%.0f]", word, static_cast<int>(handle), x,
                  y);
    text += buffer;
    return;
  }
  const void* e = reinterpret_cast<const void*>(entity);
  const Vec3 at = layout::PositionOf(e);
  // Marks a vehicle blip whose entity is the tracked cab.
  const bool tracked = type == kBlipVehicle && entity == Taxi().localCab.vehicle;
  std::snprintf(buffer, sizeof(buffer), " [%s model=%d at %.0f,%.0f%s]", word, static_cast<int>(layout::ModelOf(e)),
                static_cast<double>(at.x), static_cast<double>(at.y), tracked ? " tracked cab" : "");
  text += buffer;
}

}  // namespace

bool IsTaxiPassengerLocked(CPed* ped) {
  const club::TaxiPassengerLockState& lock = club::Club().TaxiPassengerLock;
  const uint64_t now = platform::TickCount64();
  // The lock holds for 2500 ms after its stamp only, and a stamp later than now counts as not
  // held.
  if (!lock.locked || now < lock.stamp || now - lock.stamp > kLockHoldsMs) return false;
  if (!club::IsPedAlive(ped) || !layout::IsInVehicle(ped)) return false;
  const CVehicle* vehicle = IsVehicleInPool(game::PtrAt<void>(layout::VehicleOf(ped)));
  // The ped must sit in a pooled vehicle whose driver field is not this ped, i.e. it must be a
  // passenger.
  return vehicle && layout::DriverOf(vehicle) != static_cast<uint32_t>(reinterpret_cast<uintptr_t>(ped));
}

bool ShouldRedirectToPassenger(CPed* ped, const void* target) {
  TaxiEntryState& e = Taxi().entry;
  const uint64_t now = platform::TickCount64();
  CPed* player = club::GetLocalPlayerPed();
  // Only the local player's entries are redirected.
  if (!ped || ped != player) return false;
  const uint32_t cab = FreshCab(now);
  if (cab == 0 || !IsLiveCab(game::PtrAt<void>(cab))) return false;
  const auto targetAddress = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(target));

  if (targetAddress != cab) {
    const Vec3 me = layout::PositionOf(player);
    const float cabDistance = Horizontal(me, layout::PositionOf(game::PtrAt<void>(cab)));
    // The first pick is always logged; later ones wait 500 ms.
    const bool spaced = !e.pickedOtherLogged || now - e.lastPickedOtherLogTick > kPickedOtherSpacingMs;
    if (cabDistance < kPickedOtherWithin && spaced) {
      e.pickedOtherLogged = true;
      e.lastPickedOtherLogTick = now;
      const CVehicle* other = IsVehicleInPool(target);
      const int model = other ? static_cast<int>(layout::ModelOf(other)) : -1;
      const double distance = other ? static_cast<double>(Horizontal(me, layout::PositionOf(other))) : -1.0;
      core::LogLine(
          "Taxi entry: the enter key picked another vehicle model=%d at %.1f m (tracked cab %.1f m away): no taxi "
          "boarding",
          model, distance, static_cast<double>(cabDistance));
    }
    return false;
  }
  // A cab whose driver seat is taken is left to the game's normal entry.
  if (layout::DriverOf(game::PtrAt<void>(cab)) != 0) return false;
  core::WriteLogLine("Taxi entry: enter-as-driver on the local cab redirected to ENTER_CAR_AS_PASSENGER");
  return true;
}

void LogRadarBlips() {
  TaxiEntryState& e = Taxi().entry;
  const uint64_t now = platform::TickCount64();
  // Once 120 lines are written, the blips are not read again. The attempt is stamped before the
  // reads, so a failed read also waits a second.
  if (e.blipLines >= kBlipLineCap) return;
  if (e.blipAttempted && now - e.lastBlipAttemptTick < kBlipSpacingMs) return;
  e.blipAttempted = true;
  e.lastBlipAttemptTick = now;

  const uintptr_t table = game::Resolve(game::Sym::RadarBlips);
  if (!table || !game::IsReadableMemory(reinterpret_cast<const void*>(table), kBlipTableBytes)) return;
  const std::optional<game::PoolView> vehicles = ReadTaxiVehiclePool();
  const std::optional<game::PoolView> peds = game::ReadPedPool();
  std::string text;
  int32_t count = 0;
  for (uint32_t i = 0; i < kBlipCount; ++i) {
    const auto entry = static_cast<uint32_t>(table + i * kBlipSize);
    // Entries with a zero in-use byte are skipped and not counted.
    if (game::ReadGame<uint8_t>(entry + kBlipInUse) == 0) continue;
    ++count;
    AppendBlip(text, entry, vehicles, peds);
  }
  // An unchanged list is not logged and does not count toward the 120-line cap.
  if (text == e.lastBlipText) return;
  e.lastBlipText = text;
  ++e.blipLines;
  char head[32];
  std::snprintf(head, sizeof(head), "Radar blips: %d", static_cast<int>(count));
  std::string line(head);
  line.append(count == 0 ? std::string_view(" (none)") : std::string_view(text));
  core::WriteLogLine(line);
}

}  // namespace taxi
