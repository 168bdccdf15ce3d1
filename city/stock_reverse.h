#pragma once
// The game's own AI backs a car up when it thinks it is stuck; for a city
// car that reverse is taken back unless the city's guarded reverse runs. The
// control step does it before the stock step and the supervision after it.
#include <cstdint>

#include "city/records.h"
#include "game/entity.h"

namespace city {

// phase is "before control" or "after control".
void CancelStockReverse(int32_t slotIndex, CitySlot& slot, CVehicle* car, const char* phase);

}  // namespace city
