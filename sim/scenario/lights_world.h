#pragma once
// The game's light and corona calls at the call sites the plug-in rewrites,
// each made by the game code the site lies in:
//
//   lights
//
// A vehicle light call site lies in the render code of a vehicle class:
// the PreRender or Render entry of the list closest below it. Whenever the
// game draws a vehicle through that entry, each of its sites calls what it
// calls now (the plug-in's hook, once the start-up has rewritten it) with the
// game's argument words for the light function the site called before the
// start-up. The scenery light call sites are made the same way by the stock
// PreRender (CEntity::PreRender) of every scenery object. The piece puts a
// helicopter and a plane of its own into the scene (models 133 and 134), as
// the render code of their classes holds sites too.
//
// Each light stands 2 in front of its vehicle and 0.5 up, facing forward
// (a scenery object's 1.8 above it, facing down); a position passed by
// reference lies in the piece's own memory. The words no light hook reads
// carry their own place in the argument list (1 to 16), the first of them
// the site's address, so that a word moved or dropped on its way to the
// game's function shows in the trace.
//
// Plain C++ of the scenario world: it includes nothing of the project
// outside sim/scenario/.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "sim/scenario/world.h"

namespace scenario {

class LightsPiece : public Piece {
 public:
  explicit LightsPiece(World& world) : Piece(world) {}
  static const PieceKind& Kind();
  // The game's call at a site of each light function, by the form the game
  // makes it in (the simulator picks their signatures by name), in the order
  // of LightFunctions().
  static const std::vector<FakeSpec>& GameCalls();
  // The six light functions, named as the address table names them.
  static const std::vector<FakeSpec>& LightFunctions();

  void Prepare() override;
  void Build() override;
  uint32_t Answer(int, uintptr_t, const uintptr_t*) override { return 0; }
  // The render code of a vehicle class or a scenery object's stock
  // PreRender: its light calls.
  bool AnswerShared(std::string_view name, uintptr_t self, const uintptr_t* args, uint32_t& result) override;

 private:
  struct Site {
    uint32_t address;
    size_t function;  // an index of LightFunctions()
  };
  uint32_t Aircraft(const char* name, ObjectKind kind, const float (&pos)[3]);
  void Play(const Site& site, uint32_t entity, bool vehicle);
  // The sites of each render code, by the name of its fake.
  std::map<std::string, std::vector<Site>, std::less<>> sites_;
  uint32_t position_ = 0;  // where a position passed by reference lies
};

}  // namespace scenario
