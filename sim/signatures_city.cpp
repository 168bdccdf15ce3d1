// The i386 signatures the plug-in calls the city piece's fakes with
// (sim/scenario/city_world.h), on the simulator's side.
#include "game/entity.h"
#include "game/functions.h"
#include "game/rw_types.h"
#include "sim/scenario_signatures.h"

namespace sim {
namespace {

// The sphere test takes its centre by value: three stack words.
struct SphereTest {
  // Stands in for Typed<Sig>::Register, which cannot take this signature because Word would
  // static_cast the by-value RwV3d to uint32_t. It registers the same kind of lambda but splits
  // the centre into words itself.
  static void Register(SyntheticGame& game, uint32_t address, scenario::World& world, int fake, const char* name) {
    game.RegisterFunction<CEntity*(game::RwV3d, float, const CEntity*, bool, bool, bool, bool, bool, bool)>(
        address,
        [&world, fake](game::RwV3d centre, float radius, const CEntity* ignore, bool buildings, bool vehicles,
                       bool peds, bool objects, bool dummies, bool seeThrough) -> CEntity* {
          // Eleven words in the order the i386 stack holds them: centre x, y and z as float bits,
          // the radius's bits, the ignored entity as a whole pointer, then each of the six flags
          // as 0 or 1. For centre (1, 2, 3) and radius 5, words[0] to words[3] hold the bits of
          // 1.0f, 2.0f, 3.0f and 5.0f.
          const uintptr_t words[] = {Word(centre.x),   Word(centre.y),    Word(centre.z), Word(radius),
                                     Word(ignore),     Word(buildings),   Word(vehicles), Word(peds),
                                     Word(objects),    Word(dummies),     Word(seeThrough)};
          // A plain call: self is 0 and no word is taken off as `this`. The fake's answer word
          // comes back as the entity pointer, zero-extended to the host width.
          return FromWord<CEntity*>(world.Call(fake, 0, words));
        },
        name);
  }
};

}  // namespace

// Names the club adder also writes (CPopulation::AddPed, CWorld::Add, the idle stop routines and
// others) carry the same signature here. So whichever adder writes a shared table last, the
// registrar kept is the same.
void AddCitySignatures(SignatureTable& t) {
  using game::RwV3d;
  t["CPopulation::AddPed"] = R<CPed*(int32_t, int32_t, const RwV3d*, int32_t)>();
  t["ped type offset of a model"] = R<uint8_t(int32_t)>();
  t["CPathFind nearest node search"] =
      R<int32_t(void*, float, float, float, int32_t, float, int32_t, int32_t, int32_t, int32_t)>();
  t["zone info query"] = R<void(RwV3d*, uint8_t*)>();
  t["curve speed-scale function"] = R<float(RwV3d*, RwV3d*, float, float, float, float)>();
  t["curve point function"] = R<void(RwV3d*, RwV3d*, RwV3d*, RwV3d*, float, int32_t, RwV3d*, RwV3d*)>();
  t["join a car with the road system"] = R<void(CVehicle*)>();
  t["vehicle pool allocator"] = R<void*(uint32_t)>();
  t["CAutomobile::CAutomobile"] = R<CVehicle*(void*, int32_t, uint8_t)>();
  // Each name of the list gets the same one-vehicle signature; a name met twice is simply written
  // again.
  for (const char* carCall : {"CAutomobile::Fix", "CAutomobile::PlaceOnRoadProperly",
                              "vehicle routine that puts out its fire", "vehicle routine taking its driver out",
                              "CAutomobile::ProcessControl", "VC:MP vehicle control"})
    t[carCall] = R<void(CVehicle*)>();
  t["switch a vehicle from rail to physics"] = R<void(CVehicle*)>();
  t["CEntity distance from its centre to the model's base"] = R<float(CEntity*)>();
  t["ped in-car animation set-up"] = R<void(CPed*, CVehicle*, int32_t)>();
  t["entity reference registration"] = R<void(CEntity*, CEntity**)>();
  t["ped wander direction routine"] = R<void(CPed*, int32_t)>();
  t["CFire::Extinguish"] = R<void(CFire*)>();
  for (const char* pedCall : {"ped placement on its vehicle seat", "second ped routine of a driver set on its feet",
                              "first ped routine of the idle stop", "second ped routine of the idle stop",
                              "third ped routine of the idle stop"})
    t[pedCall] = R<void(CPed*)>();
  t["CMatrix::UpdateRW"] = R<void(void*)>();
  for (const char* entityCall : {"CEntity::UpdateRwFrame", "entity routine run after its placement changed",
                                 "CWorld::Add", "world removal"})
    t[entityCall] = R<void(CEntity*)>();
  t["vehicle routine taking a passenger out"] = R<void(CVehicle*, CPed*)>();
  t["first ped routine of a driver set on its feet"] = R<void(CPed*, int32_t)>();
  // The sphere test's registrar goes in as it is, not through R<>, because its signature has a
  // struct passed by value.
  t["CWorld sphere test against the world"] = &SphereTest::Register;
  // The camera is passed as a GameAddr word, not as a host pointer.
  t["RwCameraFrustumTestSphere"] = R<int32_t(game::GameAddr, const game::RwSphere*)>();
  t["ground-height probe"] = R<float(float, float, float, bool*)>();
  t["collision-loaded test of a point"] = R<bool(const float*)>();
  t["CStreaming::RequestModel"] = R<void(int32_t, int32_t)>();
  t["CAnimManager::GetAnimationBlockIndex"] = R<int32_t(const char*)>();
  t["entity visibility test"] = R<bool(CEntity*)>();
  t["model info RW object"] = R<void*(CModelInfo*)>();
  t["CAutomobile height above the road"] = R<float(CVehicle*)>();
  t["CAutomobile::BlowUpCar"] = R<void(CVehicle*, CEntity*)>();
}

}  // namespace sim
