// The i386 signatures of the taxi street's fakes (sim/scenario/taxi_world.h).
#include "game/entity.h"
#include "game/pad.h"
#include "game/rw_types.h"
#include "sim/scenario_signatures.h"

namespace sim {

void AddTaxiSignatures(SignatureTable& t) {
  t["clump animation update"] = R<void(game::RwObjectHeader*, float, bool)>();
  t["taxi model info RW object"] = R<void*(CModelInfo*)>();
  t["taxi ped deleting destructor"] = R<void*(CEntity*, uint32_t)>();
}

// The game's player code calls the pad's exit-button queries and the ped
// objective setter, which the taxi's hooks may stand in front of.
void AddTaxiCallers(CallerTable& t) {
  for (const char* query : {"pad exit-button press query", "pad exit-button state query"})
    t[query] = CThis<uint32_t(CPad*)>();
  t["ped objective setter"] = CThis<uint32_t(CPed*, uint32_t, void*)>();
}

}  // namespace sim
