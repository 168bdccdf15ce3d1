/*
 * Walks the import directory of a PE32 image loaded at base to find the address-table slots of
 * named functions imported from one DLL, and rewrites those slots through a patch plan. The
 * headers are read directly after range checks. Everything past them goes through ImageReader,
 * which bounds each read by the image's declared size and the memory's readability.
 */
#include "net/import_slots.h"

#include "game/binding.h"
#include "game/patch.h"

namespace net {
namespace {

constexpr uint16_t kDosMagic = 0x5A4D;        // "MZ"
constexpr uint32_t kPeSignature = 0x00004550;  // "PE\0\0"
constexpr uint16_t kPe32Magic = 0x10B;
constexpr uint32_t kFileHeaderSize = 20;
constexpr uint32_t kOptionalSizeOfImage = 56;
constexpr uint32_t kOptionalRvaCount = 92;
constexpr uint32_t kOptionalDirectories = 96;
constexpr uint32_t kImportDirectory = 1;
constexpr uint32_t kDescriptorSize = 20;
constexpr uint32_t kOrdinalFlag = 0x80000000u;

// Reads of the loaded image by relative address, each checked against the
// image's size and the memory's readability first.
class ImageReader {
 public:
  ImageReader(uintptr_t base, uint32_t size) : base_(base), size_(size) {}

  // The test is written as length <= size_ - rva after rva <= size_ so no sum can wrap: with rva
  // 0xFFFFFFF0 and length 0x20, rva + length would wrap to 0x10.
  bool Inside(uint32_t rva, uint32_t length) const {
    return rva <= size_ && length <= size_ - rva &&
           game::IsMemoryRangeReadable(reinterpret_cast<const void*>(base_ + rva), length);
  }
  bool U32(uint32_t rva, uint32_t& out) const {
    if (!Inside(rva, 4)) return false;
    out = game::ReadGame<uint32_t>(base_ + rva);
    return true;
  }
  // The zero-terminated text at rva equals text (compared ignoring ASCII case
  // when asked).
  bool TextEquals(uint32_t rva, std::string_view text, bool ignoreCase) const {
    const uint32_t n = uint32_t(text.size());
    // n + 1 covers the terminator, which must follow the compared bytes, so a longer name sharing
    // the prefix does not match.
    if (!Inside(rva, n + 1)) return false;
    const char* p = reinterpret_cast<const char*>(base_ + rva);
    for (uint32_t i = 0; i < n; ++i) {
      char a = p[i], b = text[i];
      if (ignoreCase) {
        if (a >= 'A' && a <= 'Z') a = char(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z') b = char(b - 'A' + 'a');
      }
      if (a != b) return false;
    }
    return p[n] == '\0';
  }
  uintptr_t Address(uint32_t rva) const { return base_ + rva; }

 private:
  uintptr_t base_;
  uint32_t size_;
};

}  // namespace

bool FindImportSlots(uintptr_t base, std::string_view dll, std::span<const std::string_view> names,
                     std::vector<ImportSlotMatch>& out) {
  out.clear();
  if (base == 0 || !game::IsMemoryRangeReadable(reinterpret_cast<const void*>(base), 64)) return false;
  if (game::ReadGame<uint16_t>(base) != kDosMagic) return false;
  const uint32_t peOffset = game::ReadGame<uint32_t>(base + 0x3C);
  // The header reads below end at the import directory entry, 20 + 96 + 8 * 2 = 132 bytes past the
  // signature.
  const uint32_t headersEnd = kFileHeaderSize + kOptionalDirectories + 8 * (kImportDirectory + 1);
  if (peOffset > 0x10000000u) return false;
  const uintptr_t nt = base + peOffset;
  if (!game::IsMemoryRangeReadable(reinterpret_cast<const void*>(nt), 4 + headersEnd)) return false;
  if (game::ReadGame<uint32_t>(nt) != kPeSignature) return false;
  const uintptr_t optional = nt + 4 + kFileHeaderSize;
  if (game::ReadGame<uint16_t>(optional) != kPe32Magic) return false;
  if (game::ReadGame<uint32_t>(optional + kOptionalRvaCount) <= kImportDirectory) return false;
  const uint32_t sizeOfImage = game::ReadGame<uint32_t>(optional + kOptionalSizeOfImage);
  const uint32_t importRva = game::ReadGame<uint32_t>(optional + kOptionalDirectories + 8 * kImportDirectory);
  const uint32_t importSize = game::ReadGame<uint32_t>(optional + kOptionalDirectories + 8 * kImportDirectory + 4);
  if (importRva == 0 || importSize == 0) return false;

  const ImageReader image(base, sizeOfImage);
  // Descriptors are 20 bytes each. The walk stops at the first descriptor whose name field is 0,
  // or at the first one that would leave the image.
  for (uint32_t d = importRva; image.Inside(d, kDescriptorSize); d += kDescriptorSize) {
    uint32_t nameTable = 0, moduleName = 0, addressTable = 0;
    image.U32(d, nameTable);
    image.U32(d + 12, moduleName);
    image.U32(d + 16, addressTable);
    if (moduleName == 0) break;
    if (nameTable == 0 || !image.TextEquals(moduleName, dll, true)) continue;
    for (uint32_t i = 0;; ++i) {
      uint32_t entry = 0;
      const uint32_t slotRva = addressTable + 4 * i;
      // The name and address tables are walked in step. A module's walk stops at a zero entry, an
      // unreadable entry or a slot outside the image.
      if (!image.U32(nameTable + 4 * i, entry) || entry == 0 || !image.Inside(slotRva, 4)) break;
      if (entry & kOrdinalFlag) continue;
      // The name follows the 2-byte hint.
      for (size_t n = 0; n < names.size(); ++n) {
        if (image.TextEquals(entry + 2, names[n], false)) {
          // Each slot matches at most one name, the first equal one in names, and n records which.
          out.push_back(ImportSlotMatch{image.Address(slotRva), n});
          break;
        }
      }
    }
  }
  // True once the headers are valid even when nothing matched, so an empty out is told apart from
  // a rejected image.
  return true;
}

bool CanRedirectImportSlot(uintptr_t slot) { return game::CanMakeWritable(slot, 4); }

bool RedirectImportSlots(std::span<const ImportRedirect> redirects) {
  // An address table is a table of 4-byte entries like a vtable; the slots
  // are data, so no instruction cache needs flushing.
  game::PatchPlan plan;
  plan.SetFlushAfterWrite(false);
  for (const ImportRedirect& r : redirects) plan.AddEntry(r.slot, r.replacement, r.original);
  return plan.Apply();
}

}  // namespace net
