#pragma once
// The game as the club's ped code meets it, on the synthetic 1.0 EN game:
// the ped pool at its address (1752-byte slots, flag bytes, handles), peds
// with clumps and their health and fire fields at either layout, the three
// code operands that name those fields, recording fakes of the idle
// routines, of the world removal and of a deleting destructor in vtable
// slot 2, and animation association chains behind the blend and
// first-association fakes. Test data only.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "game/entity.h"
#include "game/pool.h"
#include "game/rw_types.h"
#include "platform/diagnostics.h"
#include "sim/synthetic_game.h"

namespace clubworld {

// One blend the club asked the game for.
struct BlendCall {
  const game::RwObjectHeader* clump;
  int32_t group;
  int32_t anim;
  float blendSpeed;
};

class ClubWorld {
 public:
  // A retail (1.0 EN) game, verified, with an empty ped pool of `slots`
  // slots, the stock layout in its code and the log in a fresh folder.
  explicit ClubWorld(int32_t slots = 8);
  ~ClubWorld();
  ClubWorld(const ClubWorld&) = delete;
  ClubWorld& operator=(const ClubWorld&) = delete;

  sim::SyntheticGame& game() { return game_; }

  // ---- the ped pool
  // A ped in the first free slot, whose flag byte counts one more reuse: a
  // clump, the model, health 100 at the world's layout, no fire, the
  // world's vtable. Null when the pool is full.
  CPed* AddPed(int16_t model = 7);
  int32_t HandleOf(const CPed* ped) const;
  int32_t IndexOf(const CPed* ped) const;
  CPed* PedAt(int32_t index) const;
  // The slot becomes free; its ped's handle no longer resolves.
  void FreeSlot(const CPed* ped);
  // The slot is taken again by a new ped (the old handle goes stale).
  void ReuseSlot(const CPed* ped);
  game::Pool& pool() { return *pool_; }
  // The game's pool pointer is null.
  void RemovePool();

  // ---- the layout
  // Writes the three operands of the game's code.
  void SetOperands(int32_t health, int32_t fire, int32_t fire2);
  // The operands and the field offsets the world writes health and fire at:
  // the stock (852, 1316) or the multiplayer client's (1316, 852).
  void UseMovedLayout(bool moved);
  // vcmp-game.dll is loaded (or not).
  void LoadVcmp(bool loaded);
  int32_t healthOffset() const { return healthOffset_; }
  int32_t fireOffset() const { return fireOffset_; }
  void SetHealth(CPed* ped, float health);
  float Health(const CPed* ped) const;
  void SetFire(CPed* ped, uint32_t fire);
  uint32_t Fire(const CPed* ped) const;
  // A fire object burning the entity.
  CFire* AddFire(const void* burning);
  // The page of the game image holding the address becomes reserved, not
  // committed (the image is laid out afresh for the next world).
  void MakeUnreadable(uintptr_t address);

  // ---- game calls
  // "idle 1", "idle 2", "idle 3", "remove", "delete <flags>", in order.
  const std::vector<std::string>& Calls() const { return calls_; }
  // Runs inside each recorded call, with its name and object.
  std::function<void(const std::string& call, const void* object)> onCall;
  // The next world removal or destructor call faults with these facts.
  void FailWorldRemoval(const platform::ExceptionFacts& facts) { removalFault_ = facts; }
  void FailDestructor(const platform::ExceptionFacts& facts) { destructorFault_ = facts; }
  game::GameAddr DestructorAddress() const { return destructor_; }
  uint32_t PedVtable() const { return game::AddrOf(vtable_); }

  // ---- animations
  // Appends an association to the ped's clump's chain.
  CAnimBlendAssociation* AddAssociation(CPed* ped, uint16_t group, int16_t anim, uint16_t flags = 0,
                                        float blendAmount = 0.0f, float blendDelta = 0.0f);
  std::vector<CAnimBlendAssociation*> Chain(const CPed* ped) const;
  // A hierarchy of the given length, for an association to point at.
  CAnimBlendHierarchy* AddHierarchy(float length);
  // The length new associations made by the blend fake get; nothing by
  // default.
  std::optional<float> blendLength;
  // The blend fake answers null.
  bool blendAnswersNull = false;
  const std::vector<BlendCall>& Blends() const { return blends_; }

  // The log's texts after their tick.
  std::vector<std::string> Log() const;

 private:
  void Record(const std::string& call, const void* object);
  void Relink(const game::RwObjectHeader* clump);
  CAnimBlendAssociation* Blend(game::RwObjectHeader* clump, int32_t group, int32_t anim, float blendSpeed);

  sim::SyntheticGame game_;
  std::string folder_;
  game::Pool* pool_ = nullptr;
  uint8_t* entries_ = nullptr;
  uint8_t* flags_ = nullptr;
  int32_t slots_ = 0;
  uint32_t* vtable_ = nullptr;
  game::GameAddr destructor_ = 0;
  int32_t healthOffset_ = kPedHealthOffsetStock;
  int32_t fireOffset_ = kPedFireOffsetStock;
  std::vector<std::string> calls_;
  std::optional<platform::ExceptionFacts> removalFault_;
  std::optional<platform::ExceptionFacts> destructorFault_;
  std::map<const game::RwObjectHeader*, std::vector<CAnimBlendAssociation*>> chains_;
  std::vector<BlendCall> blends_;
};

}  // namespace clubworld
