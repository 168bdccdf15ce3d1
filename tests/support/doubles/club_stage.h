#pragma once
// The club's stage as the stage props and the booth screen meet it on 1.0
// EN, laid out in the synthetic game at the addresses the plug-in reads:
// - the object pool (416-byte slots, flag bytes, handles) holding the DJ
//   booth (model 6000), two speaker stacks (6001) and a light rig (6002),
//   each an object on its own frame with a box mesh;
// - the booth's model info (6000) in the model info table behind its code
//   operand, its RW object (the booth's atomic, or a clump of it) through
//   the entry's vtable slot 5, a "djbooth" texture among its materials and
//   in a dictionary of the texture-dictionary pool at the model's slot;
// - a 1024 x 1024 x 32 raster with its own pixels, behind recording fakes
//   of the raster lock and unlock, and the walk over a clump's atomics and
//   the named texture search as fakes.
// The heights, places and sizes are made up. One at a time per process.
#include <cstdint>
#include <vector>

#include "game/entity.h"
#include "game/pool.h"
#include "game/rw_types.h"
#include "sim/rw_world.h"
#include "sim/synthetic_game.h"

namespace sim {

class ClubStage {
 public:
  static constexpr int32_t kObjectSlots = 16;
  static constexpr int32_t kBoothModel = 6000;
  static constexpr int32_t kStackModel = 6001;
  static constexpr int32_t kLightModel = 6002;
  static constexpr int32_t kTxdSlots = 8;
  static constexpr int16_t kBoothTxdSlot = 5;
  static constexpr int32_t kAtlasSize = 1024;
  static constexpr uint32_t kAtlasStride = 4096;

  // An empty object pool and the booth's model info, texture, dictionary and
  // raster in `game` (which outlives this).
  explicit ClubStage(SyntheticGame& game);
  ClubStage(const ClubStage&) = delete;
  ClubStage& operator=(const ClubStage&) = delete;

  // ---- the object pool
  // An object of the model standing at the position, its box mesh from lo to
  // hi around it, on its own frame (under the parent when given), in the
  // first free slot. Null when the pool is full.
  CEntity* AddObject(int16_t model, game::RwV3d position, game::RwV3d lo, game::RwV3d hi,
                     game::RwFrame* parent = nullptr);
  // The booth, two stacks and the light rig, on the club's stage.
  void BuildStage();
  CEntity* booth() const { return booth_; }
  const std::vector<CEntity*>& objects() const { return objects_; }
  int32_t HandleOf(const CEntity* object) const;
  // The slot becomes free, or is taken by a new object (the handle goes stale).
  void FreeSlot(const CEntity* object);
  void ReuseSlot(const CEntity* object);
  game::Pool& pool() { return *pool_; }
  // The game's pool pointer is null.
  void RemovePool();
  static game::RwFrame* FrameOf(const CEntity* e) { return e->rwObject ? e->rwObject->parent.get() : nullptr; }
  render_test::RwWorld& rw() { return rw_; }

  // ---- the booth's model and texture
  // Where the model info answers the booth's RW object from: its atomic
  // (the default), a clump holding that atomic, or nothing (not streamed).
  enum class BoothObject { Atomic, Clump, None };
  void SetBoothObject(BoothObject object);
  // The texture is among the atomic's materials (the default) or only in
  // the dictionary.
  void SetTextureInMaterials(bool inMaterials);
  // The model's dictionary slot (-1: none); the dictionary's slot is in use.
  void SetTxdSlot(int16_t slot);
  void DropModelInfo();
  // The raster's fields.
  void SetRaster(int32_t width, int32_t height, int32_t depth, uint8_t format = 5, int32_t stride = kAtlasStride);
  uint8_t* pixels() const { return pixels_; }
  bool failLock = false;
  bool failUnlock = false;
  int32_t locks = 0;    // lock calls answered
  int32_t unlocks = 0;  // unlock calls made
  bool locked() const { return locks > unlocks; }

 private:
  SyntheticGame& game_;
  render_test::RwWorld rw_;
  game::Pool* pool_ = nullptr;
  uint8_t* entries_ = nullptr;
  uint8_t* flags_ = nullptr;
  std::vector<CEntity*> objects_;
  CEntity* booth_ = nullptr;
  uint8_t* modelInfo_ = nullptr;
  uint32_t* modelVtable_ = nullptr;
  game::RwObjectHeader* clump_ = nullptr;
  BoothObject boothObject_ = BoothObject::Atomic;
  uint8_t* geometryMaterials_ = nullptr;  // the booth atomic's geometry
  uint32_t* materialList_ = nullptr;
  uint8_t* texture_ = nullptr;
  uint8_t* raster_ = nullptr;
  uint8_t* pixels_ = nullptr;
  uint8_t* dictionary_ = nullptr;
  game::Pool* txdPool_ = nullptr;
  uint8_t* txdFlags_ = nullptr;
};

}  // namespace sim
