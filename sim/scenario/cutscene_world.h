#pragma once
// A cutscene with its objects in the game's cutscene object list, drawn and
// destroyed by the game through the slots of the CCutsceneObject vtable:
//
//   cutscene-objects
//
// From the start four objects stand in the list (the count 4, the running
// flag set): an actor (model 111, a skinned clump of 20 bones standing at
// its placement), a prop the actor holds by the attachment pointer (112), a
// prop held only by its attach frame, a hand frame under the actor's body
// frame (113), and a crate that nobody holds (114, a box mesh). Each drawing
// pass the game draws every object of the list through slot 13 (Render).
// After the HUD of frame 0 the game takes the crate off the list and
// destroys it through slot 2 (the destructor, its one stack word the delete
// flag 1); after the HUD of frame 1 the cutscene ends: for each object
// left the game deletes its RW object (slot 6, DeleteRwObject) and destroys
// it, then empties the list and clears the flag. The stock DeleteRwObject and
// destructor take the RW object away (the destructor answers the object),
// and each notes in the trace whether the object's frame then stands as the
// game placed it.
//
// Plain C++ of the scenario world: it includes nothing of the project
// outside sim/scenario/.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sim/scenario/world.h"

namespace scenario {

class CutscenePiece : public Piece {
 public:
  explicit CutscenePiece(World& world) : Piece(world) {}
  static const PieceKind& Kind();
  // The game's calls of the three slots, by the form the game makes them in
  // (the simulator picks their signatures by name).
  static const FakeSpec& RenderCall();
  static const FakeSpec& DeleteRwObjectCall();
  static const FakeSpec& DestructorCall();

  void Build() override;
  void Draw() override;
  void AfterFrame(uint64_t frame, float seconds) override;
  uint32_t Answer(int, uintptr_t, const uintptr_t*) override { return 0; }
  // The stock DeleteRwObject and destructor.
  bool AnswerShared(std::string_view name, uintptr_t self, const uintptr_t* args, uint32_t& result) override;

 private:
  struct Object {
    uint32_t entity = 0, frame = 0;
    std::array<uint8_t, 64> placed{};  // the frame's modelling matrix as the game placed it
  };
  uint32_t Slot(uint32_t entity, uint32_t slot) const;
  Object NewObject(const std::string& name, int32_t model, const float (&pos)[3]);
  void Destroy(uint32_t entity, bool deleteRwObjectFirst);
  void WriteList();
  std::vector<Object> made_;    // every object the cutscene made
  std::vector<uint32_t> list_;  // the game's list, in its order
};

}  // namespace scenario
