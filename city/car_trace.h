#pragma once
// What the log says about a city car: a trace of its first two seconds, a
// line when its matrix is broken, when it is launched into the air and when
// it flips, and the text tails every city line about a car or an entity
// ends with. Everything reads cars and peds its caller has checked to be
// live, except the entity a car was last hit by, which is tested first.
#include <cstdint>
#include <string>

#include "city/records.h"
#include "game/entity.h"

namespace city {

// The matrix check of a car: lengths of the right, forward and up rows and
// their three dot products, orthonormal when each length is within 0.02 of
// 1 and each dot within 0.02 of 0 (all finite).
struct CityCarBasis {
  bool orthonormal = false;
  std::string text;  // " basis=r,f,u dots=rf,ur,uf"
};
CityCarBasis CheckCityCarBasis(const CVehicle* car);

// Once per frame for each live, unparked slot car: the matrix line (once
// per car), the trace lines of its first 2000 ms (for the first 40 cars of
// the run, one each 100 ms), its lowest up z, and the launch and flip
// lines (once per car each). `driver` is the slot's seated driver or null,
// `player` the player ped or null.
void TraceCityCar(int32_t slotIndex, CitySlot& slot, CVehicle* car, CPed* driver, CPed* player, uint64_t now);

// The tail of the launch and flip lines.
std::string FormatCityCarTrace(int32_t slotIndex, const CitySlot& slot, const CVehicle* car, const CPed* driver,
                               const CPed* player, uint64_t now, const std::string& basisText);

// The descriptive tail many city lines end with; begins with a blank.
std::string DescribeCityCar(int32_t slotIndex, const CVehicle* car, const CPed* driver, const CPed* player);

// "none" for null, "stale" for memory that is no longer readable, else the
// type word and the model ("vehicle:130").
std::string DescribeEntity(const CEntity* entity);

// " slot=" index " model=" model " status=" status.
std::string FormatSlotModelStatus(int32_t slotIndex, const CVehicle* car);

}  // namespace city
