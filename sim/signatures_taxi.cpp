// The i386 signatures of the taxi street's fakes (sim/scenario/taxi_world.h).
#include "game/entity.h"
#include "game/rw_types.h"
#include "sim/scenario_signatures.h"

namespace sim {

void AddTaxiSignatures(SignatureTable& t) {
  t["clump animation update"] = R<void(game::RwObjectHeader*, float, bool)>();
  t["taxi model info RW object"] = R<void*(CModelInfo*)>();
  t["taxi ped deleting destructor"] = R<void*(CEntity*, uint32_t)>();
}

}  // namespace sim
