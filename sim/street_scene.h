#pragma once
// A busy street for whole-frame measurements: cars with four wheels, bikes
// and boats, people with 20-bone skeletons, and scenery (plants, building
// parts and street objects with their model names), drawn every frame the way
// the game draws them: vehicles and scenery through their vtable slots, peds
// through the ped render event. Behind the slots sit fakes of the game's own
// Render and PreRender that only count; they are found whether the plug-in
// patched the slots (its saved entries) or not (the slots themselves), so the
// same scene draws with the plug-in running and with it inert.
#include <cstdint>
#include <memory>
#include <vector>

#include "game/entity.h"
#include "sim/synthetic_game.h"

namespace render_test {
class RwWorld;
}

namespace sim {

struct StreetSceneSize {
  int vehicles = 40;  // five in seven cars, the rest bikes and boats
  int peds = 60;
  int scenery = 300;  // two in five plants, two in five building parts, one in five street objects
};

class StreetScene {
 public:
  StreetScene(SyntheticGame& game, StreetSceneSize size);
  ~StreetScene();

  void Draw();
  const std::vector<void*>& Peds() const { return peds_; }
  // Stops the fake RenderWare from noting each frame update, so that a long
  // run keeps no growing record of its own.
  void ForgetUpdates();

  uint64_t gameRenders = 0;
  uint64_t gamePreRenders = 0;

 private:
  struct Drawn {
    void* object;
    uintptr_t preRenderSlot;  // the slots' addresses
    uintptr_t renderSlot;     // 0 for scenery, which has only its PreRender hooked
  };

  SyntheticGame& game_;
  std::unique_ptr<render_test::RwWorld> rw_;
  std::vector<Drawn> drawn_;
  std::vector<void*> peds_;
};

}  // namespace sim
