// The lights piece's fakes as the plug-in calls them, and the game's own
// calls of the code the plug-in puts at the light call sites and in the
// cutscene object's slots (sim/scenario/lights_world.h,
// sim/scenario/cutscene_world.h).
#include <cstdint>

#include "game/entity.h"
#include "sim/scenario_signatures.h"

namespace sim {
namespace {

using W = uint32_t;
// The light functions take words only: a reference, a vector by value, a
// float, each as the words the game pushes.
using Words16 = void(W, W, W, W, W, W, W, W, W, W, W, W, W, W, W, W);
using Words13 = void(W, W, W, W, W, W, W, W, W, W, W, W, W);
using Words12 = void(W, W, W, W, W, W, W, W, W, W, W, W);
using Words4 = void(W, W, W, W);

}  // namespace

void AddLightSignatures(SignatureTable& t) {
  for (const char* corona : {"scaled corona", "moved corona"}) t[corona] = R<Words16>();
  t["light position remap"] = R<Words4>();
  t["scaled light"] = R<Words13>();
  t["light frame"] = R<Words16>();
  t["projected light"] = R<Words12>();
}

void AddRenderCallers(CallerTable& t) {
  for (const char* corona : {"the game's scaled corona call", "the game's moved corona call"}) t[corona] = C<Words16>();
  t["the game's light position remap call"] = C<Words4>();
  t["the game's scaled light call"] = C<Words13>();
  t["the game's light frame call"] = C<Words16>();
  t["the game's projected light call"] = C<Words12>();
  t["the game's cutscene object Render call"] = CThis<void(CCutsceneObject*)>();
  t["the game's cutscene object DeleteRwObject call"] = CThis<void(CCutsceneObject*)>();
  t["the game's cutscene object destructor call"] = CThis<void*(CCutsceneObject*, uint32_t)>();
}

}  // namespace sim
