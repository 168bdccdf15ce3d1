// The lights piece's fakes as the plug-in calls them, and the game's own
// calls of the code the plug-in puts at the light call sites and in the
// cutscene object's slots (sim/scenario/lights_world.h,
// sim/scenario/cutscene_world.h).
#include <cstdint>
#include <cstring>
#include <utility>

#include "game/entity.h"
#include "sim/scenario/cutscene_world.h"
#include "sim/scenario/lights_world.h"
#include "sim/scenario_signatures.h"

namespace sim {
namespace {

// A light function takes words only (a reference, a vector by value, a
// float, each as the words the game pushes), as many as its fake shows.
template <size_t, class T>
using Word = T;
template <size_t... I>
std::pair<Registrar, GameCaller> WordsOnly(std::index_sequence<I...>) {
  using Sig = void(Word<I, uint32_t>...);
  return {R<Sig>(), C<Sig>()};
}
std::pair<Registrar, GameCaller> WordsOnly(const scenario::FakeSpec& f) {
  switch (std::strlen(f.args)) {
    case 4: return WordsOnly(std::make_index_sequence<4>{});
    case 12: return WordsOnly(std::make_index_sequence<12>{});
    case 13: return WordsOnly(std::make_index_sequence<13>{});
    default: return WordsOnly(std::make_index_sequence<16>{});
  }
}

}  // namespace

void AddLightSignatures(SignatureTable& t) {
  for (const scenario::FakeSpec& f : scenario::LightsPiece::LightFunctions()) t[f.name] = WordsOnly(f).first;
}

void AddRenderCallers(CallerTable& t) {
  for (const scenario::FakeSpec& f : scenario::LightsPiece::GameCalls()) t[f.name] = WordsOnly(f).second;
  using scenario::CutscenePiece;
  t[CutscenePiece::RenderCall().name] = CThis<void(CCutsceneObject*)>();
  t[CutscenePiece::DeleteRwObjectCall().name] = CThis<void(CCutsceneObject*)>();
  t[CutscenePiece::DestructorCall().name] = CThis<void*(CCutsceneObject*, uint32_t)>();
}

}  // namespace sim
