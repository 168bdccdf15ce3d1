/*
 * Builds, in the synthetic game's memory, an object pool, a texture-dictionary pool, the booth's
 * model info and a raster, and registers fakes for the game calls that reach them. The constructor
 * lays out both pools, the texture with its raster and dictionary, and the booth's entry in the
 * model info table. It aborts if the club game has not installed that table first. BuildStage then
 * fills the object pool and hangs a two-material list on the booth's geometry. Tests change the
 * layout through the setters and read lock counts and handles back.
 */
#include "tests/support/doubles/club_stage.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/addresses.h"
#include "game/call.h"
#include "sim/sim_scene.h"

namespace sim {

namespace {

// Byte offsets into game structures that are written as raw bytes through Put; the object entry is
// 416 bytes and a dictionary pool entry 28.
constexpr uint32_t kObjectEntrySize = 416;
constexpr uint32_t kTxdEntrySize = 28;
constexpr uint32_t kModelInfoTxdSlot = 0x26;
constexpr uint32_t kGeometryMaterials = 0x20, kGeometryMaterialCount = 0x24;
constexpr uint32_t kTextureName = 0x10;
constexpr uint32_t kRasterWidth = 0x0C, kRasterHeight = 0x10, kRasterDepth = 0x14, kRasterStride = 0x18,
                   kRasterFormat = 0x23;
constexpr uint8_t kFreeFlag = game::kPoolSlotFree;

uintptr_t At(game::Sym s) { return game::En10(s); }

// Put copies through memcpy, so a value may land at an unaligned offset such as the int16 at 0x26
// or the byte at 0x23 without an aligned pointer.
template <class T>
void Put(void* base, uint32_t offset, T value) {
  std::memcpy(static_cast<uint8_t*>(base) + offset, &value, sizeof(T));
}

}  // namespace

ClubStage::ClubStage(SyntheticGame& game) : game_(game), rw_(game) {
  // 16 slots of 416 bytes make 6656 bytes of entries, with one flag byte per slot, all marked
  // free.
  entries_ = static_cast<uint8_t*>(game_.Allocate(kObjectSlots * kObjectEntrySize));
  flags_ = static_cast<uint8_t*>(game_.Allocate(kObjectSlots));
  std::memset(flags_, kFreeFlag, kObjectSlots);
  pool_ = static_cast<game::Pool*>(game_.Allocate(sizeof(game::Pool)));
  pool_->entries.set(entries_);
  pool_->flags.set(flags_);
  pool_->size = kObjectSlots;
  game_.WriteU32(At(game::Sym::ObjectPool), game::AddrOf(pool_));

  // The texture, its raster and pixels, and the dictionary that holds it.
  texture_ = static_cast<uint8_t*>(game_.Allocate(0x60));
  // The texture's name sits at byte 0x10; the named-texture fake matches the same literal.
  std::strcpy(reinterpret_cast<char*>(texture_ + kTextureName), "djbooth");
  raster_ = static_cast<uint8_t*>(game_.Allocate(0x40));
  pixels_ = static_cast<uint8_t*>(game_.Allocate(static_cast<size_t>(kAtlasSize) * kAtlasStride));
  // The texture's first word points at its raster. SetRaster then stores 1024 x 1024 at depth 32
  // with the default format 5 and stride 4096, and the pixel buffer is 1024 rows of 4096 bytes.
  Put<uint32_t>(texture_, 0, game::AddrOf(raster_));
  SetRaster(kAtlasSize, kAtlasSize, 32);
  dictionary_ = static_cast<uint8_t*>(game_.Allocate(0x20));
  txdFlags_ = static_cast<uint8_t*>(game_.Allocate(kTxdSlots));
  std::memset(txdFlags_, kFreeFlag, kTxdSlots);
  auto* txdEntries = static_cast<uint8_t*>(game_.Allocate(kTxdSlots * kTxdEntrySize));
  // Only slot 5's entry, at byte 5 x 28 = 140, gets the dictionary's address, and only that slot's
  // flag marks it in use.
  Put<uint32_t>(txdEntries, kBoothTxdSlot * kTxdEntrySize, game::AddrOf(dictionary_));
  txdPool_ = static_cast<game::Pool*>(game_.Allocate(sizeof(game::Pool)));
  txdPool_->entries.set(txdEntries);
  txdPool_->flags.set(txdFlags_);
  txdPool_->size = kTxdSlots;
  txdFlags_[kBoothTxdSlot] = 1;
  game_.WriteU32(At(game::Sym::TxdPool), game::AddrOf(txdPool_));

  // The booth's model info, in the table the streaming code reads.
  const uint32_t table = game_.ReadU32(At(game::Sym::ModelInfoTableOperand));
  if (!table) {
    std::fprintf(stderr, "club stage: the club game's model info table comes first\n");
    std::abort();
  }
  modelInfo_ = static_cast<uint8_t*>(game_.Allocate(0x60));
  modelVtable_ = static_cast<uint32_t*>(game_.Allocate(8 * 4));
  // The model info holds its vtable pointer at byte 0, its name at 4 and its dictionary slot at
  // 0x26. The table entry at table + 4 x 6000 = table + 24000 points to it.
  Put<uint32_t>(modelInfo_, 0, game::AddrOf(modelVtable_));
  std::strcpy(reinterpret_cast<char*>(modelInfo_ + 4), "djbooth");
  Put<int16_t>(modelInfo_, kModelInfoTxdSlot, kBoothTxdSlot);
  game::WriteGame<uint32_t>(table + 4u * kBoothModel, game::AddrOf(modelInfo_));
  // The vtable's RW-object slot gets a fresh fake address. The fake answers null before BuildStage
  // or under None, the clump under Clump, and otherwise the booth's atomic.
  const auto rwObjectOf = static_cast<game::GameAddr>(game_.NewFakeFunctionAddress());
  modelVtable_[kModelInfoRwObjectSlot] = rwObjectOf;
  game_.RegisterFunction<void*(CModelInfo*)>(
      rwObjectOf,
      [this](CModelInfo*) -> void* {
        if (!booth_ || boothObject_ == BoothObject::None) return nullptr;
        return boothObject_ == BoothObject::Clump ? static_cast<void*>(clump_) : booth_->rwObject.get();
      },
      "booth model RW object");

  game_.RegisterFunction<game::RwObjectHeader*(game::RwObjectHeader*, game::GameAddr, void*)>(
      At(game::Sym::ClumpForAllAtomics),
      [this](game::RwObjectHeader* clump, game::GameAddr callback, void* data) {
        // The walk calls the game callback once, with the booth's atomic, and only for the stage's
        // own clump; any other clump comes back with no callback made.
        if (clump == clump_ && booth_)
          game::CallGame<game::RpAtomic*(game::RpAtomic*, void*)>(
              callback, reinterpret_cast<game::RpAtomic*>(booth_->rwObject.get()), data);
        return clump;
      },
      "clump atomics walk");
  game_.RegisterFunction<void*(void*, const char*)>(
      At(game::Sym::TexDictionaryFindNamedTexture),
      [this](void* dictionary, const char* name) -> void* {
        return dictionary == dictionary_ && std::strcmp(name, "djbooth") == 0 ? texture_ : nullptr;
      },
      "named texture search");
  game_.RegisterFunction<uint8_t*(void*, uint8_t, int32_t)>(
      At(game::Sym::RasterLock),
      [this](void* raster, uint8_t level, int32_t mode) -> uint8_t* {
        // A lock succeeds only on this raster, at level 0, in mode 3, while failLock is false.
        // Only successes count, but every unlock counts, so locked() compares answered locks with
        // attempted unlocks.
        if (failLock || raster != raster_ || level != 0 || mode != 3) return nullptr;
        ++locks;
        return pixels_;
      },
      "raster lock");
  game_.RegisterFunction<void*(void*)>(
      At(game::Sym::RasterUnlock),
      [this](void* raster) -> void* {
        ++unlocks;
        return failUnlock ? nullptr : raster;
      },
      "raster unlock");
}

CEntity* ClubStage::AddObject(int16_t model, game::RwV3d position, game::RwV3d lo, game::RwV3d hi,
                              game::RwFrame* parent) {
  // Slots are scanned from 0, and the first slot whose free bit is set is taken.
  for (int32_t i = 0; i < kObjectSlots; ++i) {
    if (!(flags_[i] & kFreeFlag)) continue;
    // The new flag keeps the low seven bits plus one, wrapping at 128 (5 becomes 6, 127 becomes
    // 0), and drops bit 7.
    flags_[i] = static_cast<uint8_t>(((flags_[i] & 0x7F) + 1) & 0x7F);
    auto* e = reinterpret_cast<CEntity*>(entries_ + static_cast<size_t>(i) * kObjectEntrySize);
    // The entry is zeroed first, so every field not set below reads zero.
    std::memset(e, 0, kObjectEntrySize);
    e->vtable = static_cast<uint32_t>(At(game::Sym::ObjectVtable));
    e->typeAndStatus = kEntityObject;
    e->flags52 = kEntityVisibleFlag;
    e->modelIndex = model;
    e->placement = render_test::Placement(position);
    // The entity's placement and its new frame share one position; the box mesh spans lo to hi in
    // that frame's space.
    game::RwFrame* frame = rw_.Frame(render_test::Placement(position), parent);
    game::RpAtomic* atomic = rw_.Atomic(frame, render_test::BoxVertices(lo, hi));
    e->rwObject.set(&atomic->object);
    objects_.push_back(e);
    return e;
  }
  return nullptr;
}

void ClubStage::BuildStage() {
  // On the stage at the dance floor's far end, the booth between the stacks.
  booth_ = AddObject(kBoothModel, {-375.0f, -12.0f, 11.4f}, {-1.2f, -0.6f, 0.0f}, {1.2f, 0.6f, 1.1f});
  AddObject(kStackModel, {-378.0f, -12.0f, 11.4f}, {-0.5f, -0.5f, 0.0f}, {0.5f, 0.5f, 2.2f});
  AddObject(kStackModel, {-372.0f, -12.0f, 11.4f}, {-0.5f, -0.5f, 0.0f}, {0.5f, 0.5f, 2.2f});
  AddObject(kLightModel, {-375.0f, -12.0f, 14.0f}, {-2.0f, -0.2f, 0.0f}, {2.0f, 0.2f, 0.3f});
  // The booth's geometry lists one material, which holds the texture.
  auto* atomic = reinterpret_cast<game::RpAtomic*>(booth_->rwObject.get());
  // The geometry is treated as raw bytes: the material list pointer goes at 0x20 and the count at
  // 0x24.
  geometryMaterials_ = reinterpret_cast<uint8_t*>(atomic->geometry.get());
  materialList_ = static_cast<uint32_t*>(game_.Allocate(4 * 2));
  auto* material = static_cast<uint8_t*>(game_.Allocate(0x20));
  auto* plain = static_cast<uint8_t*>(game_.Allocate(0x20));
  Put<uint32_t>(material, 0, game::AddrOf(texture_));
  materialList_[0] = game::AddrOf(plain);  // a material without a texture comes first
  materialList_[1] = game::AddrOf(material);
  Put<uint32_t>(geometryMaterials_, kGeometryMaterials, game::AddrOf(materialList_));
  Put<int32_t>(geometryMaterials_, kGeometryMaterialCount, 2);
  // The clump is built on the booth's frame; the RW-object fake returns it under
  // BoothObject::Clump.
  clump_ = rw_.Clump(FrameOf(booth_));
}

int32_t ClubStage::HandleOf(const CEntity* object) const {
  // The slot index is the byte distance from the pool's start divided by 416, so the object must
  // lie inside this pool.
  const auto index = static_cast<int32_t>((reinterpret_cast<const uint8_t*>(object) - entries_) / kObjectEntrySize);
  return game::PoolHandle(index, flags_[index]);
}

void ClubStage::FreeSlot(const CEntity* object) {
  // Freeing only sets the free bit and keeps the low seven bits.
  flags_[(reinterpret_cast<const uint8_t*>(object) - entries_) / kObjectEntrySize] |= kFreeFlag;
}

void ClubStage::ReuseSlot(const CEntity* object) {
  const size_t index = static_cast<size_t>(reinterpret_cast<const uint8_t*>(object) - entries_) / kObjectEntrySize;
  // Reuse applies the same step as AddObject without touching the entry, so the object stays in
  // place but its earlier handle no longer matches.
  flags_[index] = static_cast<uint8_t>(((flags_[index] & 0x7F) + 1) & 0x7F);
}

void ClubStage::RemovePool() { game_.WriteU32(At(game::Sym::ObjectPool), 0); }

void ClubStage::SetBoothObject(BoothObject object) { boothObject_ = object; }

void ClubStage::SetTextureInMaterials(bool inMaterials) {
  // This does nothing before BuildStage. A count of 1 leaves only the plain first material
  // visible, so the texture is reachable only through the dictionary.
  if (!materialList_) return;
  Put<int32_t>(geometryMaterials_, kGeometryMaterialCount, inMaterials ? 2 : 1);
}

void ClubStage::SetTxdSlot(int16_t slot) { Put<int16_t>(modelInfo_, kModelInfoTxdSlot, slot); }

void ClubStage::DropModelInfo() {
  const uint32_t table = game_.ReadU32(At(game::Sym::ModelInfoTableOperand));
  // Only the booth's table entry is cleared; the model info itself stays allocated.
  game::WriteGame<uint32_t>(table + 4u * kBoothModel, 0);
}

void ClubStage::SetRaster(int32_t width, int32_t height, int32_t depth, uint8_t format, int32_t stride) {
  Put<int32_t>(raster_, kRasterWidth, width);
  Put<int32_t>(raster_, kRasterHeight, height);
  Put<int32_t>(raster_, kRasterDepth, depth);
  Put<int32_t>(raster_, kRasterStride, stride);
  Put<uint8_t>(raster_, kRasterFormat, format);
}

}  // namespace sim
