/*
 * Writes the log lines about a city car: a one-time line when its matrix rows stop being unit
 * length and perpendicular, a trace line every 100 ms through the first 2000 ms of a car's life,
 * and one-time launch and flip lines, each limited by a flag in the car's slot. TraceCityCar
 * drives all of it once per frame. FormatCityCarTrace, DescribeCityCar, DescribeEntity and
 * FormatSlotModelStatus build the text tails, each later one nested inside the one before. The
 * counters and the traced-car count live in the shared city state, so the 40-car trace limit spans
 * every slot for the whole run.
 */
#include "city/car_trace.h"

#include <cinttypes>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "bounce/vehicle_render_hooks.h"
#include "city/city_probes.h"
#include "city/road_graph.h"
#include "city/state.h"
#include "club/ped_memory.h"
#include "core/log.h"
#include "game/binding.h"

namespace city {

namespace {

// How far a row length may stray from 1, or a dot product from 0, and still count as orthonormal.
constexpr float kBasisTolerance = 0.02f;
constexpr uint64_t kTraceWindowMs = 2000;
constexpr uint64_t kTraceStepMs = 100;
// Counted in the city state's log counts, so the limit is shared by all slots, not kept per slot.
constexpr uint32_t kTracedCarLimit = 40;
// Vertical speed above this logs a launch; it is the same 0.15 per step the settle check uses.
constexpr float kLaunchSpeedZ = 0.15f;
// Up-row z below this logs a flip: about 1 is upright, so 0.3 is a heavy tilt and a negative value
// is upside down.
constexpr float kFlipUpZ = 0.3f;
// The bytes of an entity up to and including its model index; a pointer
// that does not hold them is a car's long-gone hitter.
constexpr size_t kEntityReach = 0x60;

void Append(std::string& out, const char* format, ...) QL_PRINTF_FORMAT(2, 3);
// A huge float prints dozens of digits with "%f"; the text is grown to fit
// rather than cut.
void Append(std::string& out, const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  va_list again;
  // A va_list can be walked only once, so a copy is kept for the second pass that runs when the
  // text overflows the buffer.
  va_copy(again, args);
  // vsnprintf returns the full length even when it truncates, so n tells whether the 256 bytes
  // were enough; a negative n (a format error) appends nothing.
  const int n = std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  if (n > 0 && static_cast<size_t>(n) < sizeof(text)) {
    out.append(text, static_cast<size_t>(n));
  } else if (n > 0) {
    const size_t start = out.size();
    out.resize(start + static_cast<size_t>(n) + 1);
    std::vsnprintf(out.data() + start, static_cast<size_t>(n) + 1, format, again);
    out.resize(start + static_cast<size_t>(n));
  }
  va_end(again);
}

double D(float value) { return static_cast<double>(value); }

float Length(const game::RwV3d& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
float Dot(const game::RwV3d& a, const game::RwV3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// A NaN or infinite value never counts as near, so a corrupt matrix always fails the check.
bool Near(float value, float target) { return std::isfinite(value) && std::fabs(value - target) <= kBasisTolerance; }

// The car's rows: right, forward (the matrix's "up") and up (its "at").
const game::RwV3d& Right(const CVehicle* car) { return car->entity.placement.right; }
const game::RwV3d& Forward(const CVehicle* car) { return car->entity.placement.up; }
const game::RwV3d& Up(const CVehicle* car) { return car->entity.placement.at; }

int Bounce(const CVehicle* car) { return bounce::IsBouncingVehicle(car) ? 1 : 0; }

// The cast reads the wheel count through the automobile layout.
uint8_t WheelsOnGround(const CVehicle* car) { return reinterpret_cast<const CAutomobile*>(car)->wheelsOnGround; }

float PedHealth(const CPed* ped) { return *club::GetPedHealthPtr(const_cast<CPed*>(ped)); }

// The player is tested before the slot's driver, so a ped passed as both reads "player"; a seated
// ped that is neither is "other".
const char* DriverKind(const CVehicle* car, const CPed* driver, const CPed* player) {
  const CPed* seated = car->driver.get();
  if (!seated) return "none";
  if (player && seated == player) return "player";
  if (driver && seated == driver) return "npc";
  return "other";
}

// Unknown type codes fall back to the plain word "entity".
const char* EntityTypeWord(uint8_t type) {
  switch (type) {
    case 1:
      return "building";
    case 2:
      return "vehicle";
    case 3:
      return "ped";
    case 4:
      return "object";
    case 5:
      return "dummy";
    default:
      return "entity";
  }
}

// The matrix's three row lengths and three dot products. The trace checks
// every live car every frame, so the text is only made for a line.
struct BasisMeasure {
  // r, f and u are the row lengths; rf, ur and uf are the dot products of the pairs their letters
  // name.
  float r, f, u, rf, ur, uf;
  bool Orthonormal() const {
    return Near(r, 1.0f) && Near(f, 1.0f) && Near(u, 1.0f) && Near(rf, 0.0f) && Near(ur, 0.0f) && Near(uf, 0.0f);
  }
  std::string Text() const {
    std::string text;
    Append(text, " basis=%f,%f,%f dots=%f,%f,%f", D(r), D(f), D(u), D(rf), D(ur), D(uf));
    return text;
  }
};

BasisMeasure MeasureBasis(const CVehicle* car) {
  const game::RwV3d& right = Right(car);
  const game::RwV3d& forward = Forward(car);
  const game::RwV3d& up = Up(car);
  return {Length(right), Length(forward), Length(up), Dot(right, forward), Dot(up, right), Dot(up, forward)};
}

}  // namespace

// Unlike TraceCityCar, this always builds the text, even when the basis is fine.
CityCarBasis CheckCityCarBasis(const CVehicle* car) {
  const BasisMeasure measure = MeasureBasis(car);
  CityCarBasis basis;
  basis.orthonormal = measure.Orthonormal();
  basis.text = measure.Text();
  return basis;
}

void TraceCityCar(int32_t slotIndex, CitySlot& slot, CVehicle* car, CPed* driver, CPed* player, uint64_t now) {
  if (!car) return;
  CityState& city = City();
  const float upZ = Up(car).z;
  const uint64_t age = now - slot.spawnTime;
  const BasisMeasure basis = MeasureBasis(car);
  // The slot flag limits both the line and the counter to the first faulty frame, so the counter
  // counts cars rather than frames.
  if (!basis.Orthonormal() && !slot.basisFaultLogged) {
    ++city.counters.basisFaults;
    slot.basisFaultLogged = true;
    std::string line;
    Append(line, "City car matrix not orthonormal ageMs=%" PRIu64, age);
    line += basis.Text();
    Append(line, " bounce=%d", Bounce(car));
    line += DescribeCityCar(slotIndex, car, driver, player);
    core::WriteLogLine(line);
  }

  // nextTraceLine starts at 0, so a car's first frame inside the window always passes the time
  // test.
  if (!slot.traceDone && age <= kTraceWindowMs && now >= slot.nextTraceLine) {
    bool traced = true;
    // 0 means the car has had no trace line yet: it takes one of the 40 places now or, when they
    // are gone, is marked done and never traced.
    if (slot.nextTraceLine == 0) {
      if (city.logCounts.tracedCars >= kTracedCarLimit) {
        slot.traceDone = true;
        traced = false;
      } else {
        ++city.logCounts.tracedCars;
      }
    }
    if (traced) {
      // For example, a line at age 1234 ms sets the next for 1334 ms, so a traced car yields about
      // 20 lines.
      slot.nextTraceLine = now + kTraceStepMs;
      const game::RwV3d& v = car->moveSpeed;
      const game::RwV3d& t = car->turnSpeed;
      const game::RwV3d& p = car->entity.placement.pos;
      std::string line;
      Append(line, "City car trace slot=%d ageMs=%" PRIu64 " upZ=%f fwdZ=%f rightZ=%f speed=%f speedZ=%f", slotIndex,
             age, D(upZ), D(Forward(car).z), D(Right(car).z), D(std::sqrt(v.x * v.x + v.y * v.y)), D(v.z));
      Append(line, " turn=%f,%f,%f steer=%f gas=%f brake=%f wheels=%d", D(t.x), D(t.y), D(t.z), D(car->steerAngle),
             D(car->gasPedal), D(car->brakePedal), WheelsOnGround(car));
      Append(line, " offLink=%f pos=%f,%f,%f bounce=%d", D(LateralOffsetFromRoute(car)), D(p.x), D(p.y), D(p.z),
             Bounce(car));
      line += basis.Text();
      core::WriteLogLine(line);
    }
  }
  // Past the window the trace ends for good, even for a car that never got a line.
  if (age > kTraceWindowMs) slot.traceDone = true;

  // Keeps the lowest up z seen over the car's life, skipping non-finite values so a NaN cannot
  // replace a real minimum.
  if (std::isfinite(upZ) && upZ < slot.minUpZ) slot.minUpZ = upZ;
  const float vz = car->moveSpeed.z;
  if (!slot.launchLogged && std::isfinite(vz) && vz > kLaunchSpeedZ) {
    ++city.counters.launches;
    slot.launchLogged = true;
    std::string line = "City car launched";
    line += FormatCityCarTrace(slotIndex, slot, car, driver, player, now, basis.Text());
    core::WriteLogLine(line);
  }
  if (!slot.flipLogged && std::isfinite(upZ) && upZ < kFlipUpZ) {
    ++city.counters.flips;
    slot.flipLogged = true;
    std::string line = "City car flipped";
    line += FormatCityCarTrace(slotIndex, slot, car, driver, player, now, basis.Text());
    core::WriteLogLine(line);
  }
}

std::string FormatCityCarTrace(int32_t slotIndex, const CitySlot& slot, const CVehicle* car, const CPed* driver,
                               const CPed* player, uint64_t now, const std::string& basisText) {
  const game::RwV3d& p = car->entity.placement.pos;
  std::string out;
  // The age is worked out again from now, and turn is the length of the whole turn-speed vector
  // rather than its parts.
  Append(out, " ageMs=%" PRIu64 " upZ=%f speedZ=%f turn=%f wheelsOnGround=%d lastHit=", now - slot.spawnTime,
         D(Up(car).z), D(car->moveSpeed.z), D(Length(car->turnSpeed)), WheelsOnGround(car));
  // The car's last hitter may be long gone, so DescribeEntity tests its memory before reading
  // anything from it.
  out += DescribeEntity(car->lastHitEntity.get());
  Append(out, " released=%d steer=%f offLink=%f", slot.released ? 1 : 0, D(car->steerAngle),
         D(LateralOffsetFromRoute(car)));
  out += basisText;
  Append(out, " bounce=%d pos=%f,%f,%f", Bounce(car), D(p.x), D(p.y), D(p.z));
  out += DescribeCityCar(slotIndex, car, driver, player);
  return out;
}

std::string DescribeCityCar(int32_t slotIndex, const CVehicle* car, const CPed* driver, const CPed* player) {
  std::string out = FormatSlotModelStatus(slotIndex, car);
  Append(out, " driver=%s", DriverKind(car, driver, player));
  Append(out, " hb=%d brake=%f gas=%f speed=%f in=%d/%d out=%d jacked=%d mission=%d",
         (car->flags1F9 & kVehicleHandbrakeFlag) ? 1 : 0, D(car->brakePedal), D(car->gasPedal),
         D(Length(car->moveSpeed)), car->pedsGettingIn, car->gettingInFlags, car->gettingOutFlags,
         (car->flags1FB & kVehicleJackedFlag) ? 1 : 0, car->carMission);
  // Health is printed only when the probe has confirmed the vehicle health field's layout.
  if (ProbeVehicleHealthLayout()) Append(out, " health=%f", D(car->health));
  if (driver) {
    // npcInCar needs both the driver's in-vehicle flag and this very car as its vehicle.
    const bool inThisCar = driver->inVehicle && driver->vehicle.get() == car;
    Append(out, " npcState=%d npcObj=%d npcBy=%d npcInCar=%d npcHp=%f", driver->pedState,
           static_cast<int32_t>(driver->word164), driver->byte160, inThisCar ? 1 : 0, D(PedHealth(driver)));
  }
  if (player)
    Append(out, " playerState=%d playerObj=%d", player->pedState, static_cast<int32_t>(player->word164));
  return out;
}

std::string DescribeEntity(const CEntity* entity) {
  if (!entity) return "none";
  // Only the first 0x60 bytes are read after this test, and they hold the type and the model
  // index.
  if (!game::IsReadableMemory(entity, kEntityReach)) return "stale";
  std::string out = EntityTypeWord(EntityType(entity));
  Append(out, ":%d", entity->modelIndex);
  return out;
}

std::string FormatSlotModelStatus(int32_t slotIndex, const CVehicle* car) {
  std::string out;
  Append(out, " slot=%d model=%d status=%d", slotIndex, car->entity.modelIndex, EntityStatus(&car->entity));
  return out;
}

}  // namespace city
