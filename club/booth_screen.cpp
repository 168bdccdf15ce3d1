/*
 * Draws the booth's deck screen and reports how each attempt went. UpdateBoothScreen runs once per
 * frame but does real work only at the draw interval. It finds the booth's model info through the
 * game's model table, takes the model's RW object from a vtable getter, and looks for the booth
 * texture among an atomic's or a clump's materials, or else in the model's texture dictionary. It
 * then checks the raster's size and depth, locks it, paints the strip and unlocks it. Every
 * outcome, including each failed step, ends in WriteDeckScreens. Club().booth carries the draw and
 * write deadlines, the last status and the frame count between calls.
 */
#include "club/booth_screen.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "beat/state.h"
#include "club/state.h"
#include "core/angles.h"
#include "core/log.h"
#include "core/status_files.h"
#include "core/text_format.h"
#include "game/addresses.h"
#include "game/binding.h"
#include "game/call.h"
#include "game/code.h"
#include "game/functions.h"
#include "game/pool.h"
#include "game/stage_functions.h"
#include "platform/clock.h"
#include "profiles/verified_build.h"

namespace club {

namespace {

// Index into the model info table; its entries are 4-byte pointers, so the booth's entry is 24000
// bytes past the table's start.
constexpr int32_t kBoothModel = 6000;
constexpr uint64_t kDrawEveryMs = 66;
// Between status changes the file is rewritten at most this often; a changed status is written at
// once.
constexpr uint64_t kWriteEveryMs = 1000;
constexpr wchar_t kFileName[] = L"QuorlatineDeckScreens.json";
constexpr char kTextureName[] = "djbooth";
// strncmp stops at the first NUL, so only a name exactly equal to "djbooth" matches, not one that
// merely begins with it; 32 bounds the read of the name field.
constexpr size_t kTextureNameLength = 32;

// RenderWare layouts read here (1.0 EN).
constexpr size_t kAtomicBytes = 112, kAtomicGeometry = 0x18;
// Each ...Bytes value is the span proven readable before any field at the offsets beside it is
// read, so an offset added here must stay inside its span.
constexpr size_t kGeometryBytes = 108, kGeometryMaterials = 0x20, kGeometryMaterialCount = 0x24;
// A material count outside 1..64 is treated as unreadable data, which keeps the readability check
// on the pointer array small.
constexpr int32_t kMaxMaterials = 64;
constexpr size_t kMaterialBytes = 28, kMaterialTexture = 0x00;
constexpr size_t kTextureBytes = 88, kTextureRaster = 0x00, kTextureNameAt = 0x10;
constexpr size_t kRasterBytes = 52, kRasterWidth = 0x0C, kRasterHeight = 0x10, kRasterDepth = 0x14,
                 kRasterStride = 0x18, kRasterFormat = 0x23;
// The model's texture dictionary slot is a signed 16-bit value at this offset; a negative slot
// means none.
constexpr size_t kModelInfoTxdSlot = 0x26;
constexpr uint32_t kTxdEntrySize = 28;
constexpr int32_t kTxdPoolMaxSlots = 20000;
// PaintDeckStrip writes up to column 1006 and row 503, which lie inside a 1024 by 1024 atlas.
constexpr int32_t kAtlasSize = 1024, kAtlasDepth = 32;
// One row of 1024 pixels at 4 bytes each needs 4096 bytes, so column 1006 (bytes 4024..4027) never
// spills into the next row.
constexpr int32_t kMinStride = 4096;
constexpr uint8_t kLockLevel = 0;
constexpr int32_t kLockReadWrite = 3;

// Address 0 is refused before the memory query is made.
bool Readable(uintptr_t at, size_t n) {
  return at != 0 && game::IsReadableMemory(reinterpret_cast<const void*>(at), n);
}
uint32_t Word(uintptr_t at) { return game::ReadGame<uint32_t>(at); }

// The model info of the booth, from the table the game's streaming code reads.
uintptr_t BoothModelInfo() {
  // The resolved symbol holds the table's address rather than being the table, so it takes two
  // reads: operand to table, then table to entry. Any unreadable step yields 0.
  const uintptr_t operand = game::Resolve(game::Sym::ModelInfoTableOperand);
  if (!Readable(operand, 4)) return 0;
  const uintptr_t table = Word(operand);
  const uintptr_t entry = table + 4u * kBoothModel;
  if (!table || !Readable(entry, 4)) return 0;
  return Word(entry);
}

// The model's RW object through its vtable's slot 5; null when not loaded.
game::RwObjectHeader* ModelRwObject(uintptr_t info) {
  if (!Readable(info, 4)) return nullptr;
  const uintptr_t vtable = Word(info);
  if (!Readable(game::VtableSlotAddress(vtable, kModelInfoRwObjectSlot), 4)) return nullptr;
  const game::GameAddr getter = game::ReadVtableSlot(vtable, kModelInfoRwObjectSlot);
  if (!getter) return nullptr;
  // The getter is called with the model info as its object, and whatever it returns is taken as
  // the RW object.
  return static_cast<game::RwObjectHeader*>(game::ModelInfoRwObject(getter, game::PtrAt<CModelInfo>(info)));
}

// The booth texture through the model's texture dictionary.
void* TxdStoreTexture(uintptr_t info) {
  if (!Readable(info + kModelInfoTxdSlot, 2)) return nullptr;
  const int16_t slot = game::ReadGame<int16_t>(info + kModelInfoTxdSlot);
  const std::optional<game::PoolView> pool =
      game::ReadPool(game::Resolve(game::Sym::TxdPool), kTxdEntrySize, kTxdPoolMaxSlots);
  // A pool that cannot be read, or a slot outside it, gives null.
  if (!pool || slot < 0 || slot >= pool->size) return nullptr;
  // Each slot has a flag byte; a slot marked free has no dictionary to search.
  if (game::ReadGame<uint8_t>(pool->flags + static_cast<uint32_t>(slot)) & game::kPoolSlotFree) return nullptr;
  // Entries are 28 bytes wide and the dictionary pointer is their first word: slot 3 reads at
  // entries + 84.
  const uint32_t dictionary = Word(pool->entries + static_cast<uintptr_t>(slot) * kTxdEntrySize);
  if (!dictionary) return nullptr;
  return game::rw::TexDictionaryFindNamedTexture(game::PtrAt<void>(dictionary), kTextureName);
}

// Reads the fields with no checks of its own, so the caller must first prove kRasterBytes readable
// at raster.
BoothRaster ReadRaster(uintptr_t raster) {
  return {game::ReadGame<int32_t>(raster + kRasterWidth), game::ReadGame<int32_t>(raster + kRasterHeight),
          game::ReadGame<int32_t>(raster + kRasterDepth), game::ReadGame<uint8_t>(raster + kRasterFormat)};
}

}  // namespace

// An unreadable material or texture is skipped instead of ending the search, and the first match
// is returned.
void* FindBoothTexture(game::RpAtomic* atomic) {
  const auto at = reinterpret_cast<uintptr_t>(atomic);
  if (!Readable(at, kAtomicBytes)) return nullptr;
  const uintptr_t geometry = Word(at + kAtomicGeometry);
  if (!Readable(geometry, kGeometryBytes)) return nullptr;
  const auto count = game::ReadGame<int32_t>(geometry + kGeometryMaterialCount);
  const uintptr_t materials = Word(geometry + kGeometryMaterials);
  // The whole array of 4-byte material pointers must be readable before any of them is read.
  if (count < 1 || count > kMaxMaterials || !Readable(materials, 4u * static_cast<uint32_t>(count))) return nullptr;
  for (int32_t i = 0; i < count; ++i) {
    const uintptr_t material = Word(materials + 4u * static_cast<uint32_t>(i));
    if (!Readable(material, kMaterialBytes)) continue;
    const uintptr_t texture = Word(material + kMaterialTexture);
    if (!Readable(texture, kTextureBytes)) continue;
    if (std::strncmp(reinterpret_cast<const char*>(texture + kTextureNameAt), kTextureName, kTextureNameLength) == 0)
      return game::PtrAt<void>(static_cast<game::GameAddr>(texture));
  }
  return nullptr;
}

game::RpAtomic* BoothTextureAtomicCallback(game::RpAtomic* atomic, void* data) {
  void** slot = static_cast<void**>(data);
  // A null data pointer is allowed, and a texture already held is never replaced, so a later
  // atomic cannot override the first match.
  if (slot && !*slot) *slot = FindBoothTexture(atomic);
  return atomic;
}

// Appends to out and removes nothing already in it.
void FormatDeckScreens(const char* status, uint64_t updatedFrames, const char* source, const BoothRaster* raster,
                       double beat, std::string& out) {
  out += '{';
  core::JsonFields j(out);
  j.Key("status").Text(status);
  j.Key("texture_source").Text(source);
  j.Key("updated_frames").Uint(updatedFrames);
  j.Key("beat").Double(beat);
  // Failures before the raster is read pass null, so their lines have no size fields.
  if (raster) {
    j.Key("width").Int(raster->width);
    j.Key("height").Int(raster->height);
    j.Key("depth").Int(raster->depth);
    j.Key("format").Uint(raster->format);
  }
  out += '}';
}

void WriteDeckScreens(const char* status, uint64_t updatedFrames, const char* source, const BoothRaster* raster) {
  BoothScreenMemory& m = Club().booth;
  const uint64_t now = platform::TickCount64();
  // A new status is logged and written without waiting for the throttle; a repeated status is
  // written only after nextWriteAt.
  if (m.lastStatus != status) {
    core::LogLine("CDJ display: %s", status);
    m.lastStatus = status;
  } else if (now < m.nextWriteAt) {
    return;
  }
  m.nextWriteAt = now + kWriteEveryMs;
  std::string& text = core::StatusText();
  // The beat is read when the file is written, not when the strip was painted.
  FormatDeckScreens(status, updatedFrames, source, raster, beat::Beat().BeatCount, text);
  core::WriteStatusFile(kFileName, text);
}

void PaintDeckStrip(uint8_t* pixels, uint32_t stride, double beatCount) {
  static constexpr uint8_t kPlayLine[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  static constexpr uint8_t kWave[4] = {0xE8, 0xD5, 0x14, 0xFF};
  static constexpr uint8_t kBackground[4] = {0x16, 0x0D, 0x08, 0xFF};
  // At 19 columns per beat, beat 2 gives phase 38, so column 865 then shows what column 903 showed
  // at beat 0.
  const double phase = beatCount * 19.0;
  for (int32_t x = kDeckFirstColumn; x <= kDeckLastColumn; ++x) {
    const double t = (x - kDeckFirstColumn) + phase;
    const double a = std::fabs(core::Sine(0.19 * t) * core::Cosine(0.067 * t));
    // A beat count that is not finite leaves the thinnest wave rather than an
    // undefined height; whatever the product, the height stays on the strip.
    const int32_t half = 2 + (std::isfinite(a) ? static_cast<int32_t>(std::floor(9.0 * std::clamp(a, 0.0, 1.0))) : 0);
    for (int32_t y = kDeckFirstRow; y <= kDeckLastRow; ++y) {
      // The centre row is (479 + 503) / 2 = 491, so dy runs from -12 to 12. The half height runs
      // from 2 to 11, for example a = 0.5 gives floor(4.5) = 4 and half 6, which is 13 rows, so
      // the top and bottom rows always stay background.
      const int32_t dy = y - (kDeckFirstRow + kDeckLastRow) / 2;
      // The play line columns override both the wave and the background at every row.
      const uint8_t* colour = x == 912 || x == 913 ? kPlayLine : std::abs(dy) <= half ? kWave : kBackground;
      // Each pixel lies 4 bytes wide at y * stride + 4 * x, and the four colour bytes are copied
      // in the order listed.
      std::memcpy(pixels + static_cast<size_t>(y) * stride + 4u * static_cast<uint32_t>(x), colour, 4);
    }
  }
}

void UpdateBoothScreen(const core::FrameContext& frame) {
  if (!profiles::Verified().IsRetailExecutable || !Club().LocalCrowd || !Club().PlayerInClubRoom || frame.paused)
    return;
  BoothScreenMemory& m = Club().booth;
  // Skipped frames write no status at all; only attempts at the draw interval report.
  if (frame.tickMs < m.nextDrawAt) return;
  m.nextDrawAt = frame.tickMs + kDrawEveryMs;

  const uintptr_t info = BoothModelInfo();
  // Each early return reports its status and leaves updatedFrames unchanged.
  if (!info) return WriteDeckScreens("booth model unavailable", m.updatedFrames, "none", nullptr);
  game::RwObjectHeader* object = ModelRwObject(info);
  // Eight bytes are checked before the header's type is read.
  if (!Readable(reinterpret_cast<uintptr_t>(object), 8))
    return WriteDeckScreens("booth not streamed", m.updatedFrames, "none", nullptr);

  const char* source = "material";
  void* texture = nullptr;
  // An RW object that is neither an atomic nor a clump finds nothing here and goes on to the
  // dictionary search.
  if (object->type == game::kRwAtomic) {
    texture = FindBoothTexture(reinterpret_cast<game::RpAtomic*>(object));
  } else if (object->type == game::kRwClump) {
    game::rw::ClumpForAllAtomics(object, game::CodeAddress(&BoothTextureAtomicCallback), &texture);
  }
  // The reported source changes only when the material search found nothing.
  if (!texture) {
    source = "txd-store fallback";
    texture = TxdStoreTexture(info);
  }
  if (!texture) return WriteDeckScreens("booth texture unavailable", m.updatedFrames, "none", nullptr);

  const uintptr_t textureAt = reinterpret_cast<uintptr_t>(texture);
  // The raster pointer is the texture's first word.
  const uintptr_t raster = Readable(textureAt, 4) ? Word(textureAt + kTextureRaster) : 0;
  if (!Readable(raster, kRasterBytes))
    return WriteDeckScreens("texture raster unavailable", m.updatedFrames, source, nullptr);
  const BoothRaster fields = ReadRaster(raster);
  // The size and depth are checked before locking, so an atlas the strip would not fit is never
  // written.
  if (fields.width != kAtlasSize || fields.height != kAtlasSize || fields.depth != kAtlasDepth)
    return WriteDeckScreens("unsupported atlas format", m.updatedFrames, source, &fields);

  void* rasterObject = game::PtrAt<void>(static_cast<game::GameAddr>(raster));
  uint8_t* pixels = game::rw::RasterLock(rasterObject, kLockLevel, kLockReadWrite);
  if (!pixels) return WriteDeckScreens("raster lock failed", m.updatedFrames, source, &fields);
  const int32_t stride = game::ReadGame<int32_t>(raster + kRasterStride);
  // The raster is unlocked before this return, so a rejected stride does not leave it locked.
  if (stride < kMinStride) {
    game::rw::RasterUnlock(rasterObject);
    return WriteDeckScreens("unsupported raster stride", m.updatedFrames, source, &fields);
  }
  PaintDeckStrip(pixels, static_cast<uint32_t>(stride), beat::Beat().BeatCount);
  // An unlock failure is reported after painting, and that frame is not counted.
  if (!game::rw::RasterUnlock(rasterObject))
    return WriteDeckScreens("raster unlock failed", m.updatedFrames, source, &fields);
  ++m.updatedFrames;
  WriteDeckScreens("updated", m.updatedFrames, source, &fields);
}

}  // namespace club
