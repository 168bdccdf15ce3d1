/*
 * Lays out a 32-bit PE image in a zero-filled byte vector and then copies it to low memory or to a
 * fixed base. The image holds DOS and file headers, an optional header carrying SizeOfImage and
 * the import directory, import descriptors at 0x400, then the names and name tables, then one page
 * for each address table. The constructor records each table's offset so that Slot and SlotValue
 * can find an import's entry later. WriteU32 and WriteU16 patch the made memory in place, and Load
 * registers the base under a name with the host's module lookup.
 */
#include "sim/synthetic_pe_module.h"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <map>

#include "game/call.h"
#include "platform/host/host_platform.h"
#include "platform/host/system_host.h"

namespace sim {
namespace {

constexpr uint32_t kPage = 0x1000;
constexpr uint32_t kDescriptors = 0x400;

struct Image {
  std::vector<uint8_t> bytes;
  void U16(uint32_t at, uint16_t v) { std::memcpy(&bytes[at], &v, 2); }
  void U32(uint32_t at, uint32_t v) { std::memcpy(&bytes[at], &v, 4); }
  // Copies the text and relies on the zero-filled vector for its terminator, then moves the cursor
  // to the next even offset: at 0x500, "USER32.dll" (10 bytes) ends at 0x50B, so the cursor
  // becomes 0x50C.
  uint32_t Text(uint32_t& cursor, const std::string& s) {
    uint32_t at = cursor;
    std::memcpy(&bytes[at], s.data(), s.size());
    cursor += uint32_t(s.size()) + 1;
    cursor = (cursor + 1) & ~1u;
    return at;
  }
};

// Read-write memory at exactly base; null when any of it is taken by
// something else. A module made there before by this process gives way: a
// second run in one process makes its module anew.
void* MapAt(uint32_t base, uint32_t size) {
  // Remembers the size of every base mapped here, so that a later request for the same base can
  // unmap the old module first.
  static std::map<uint32_t, uint32_t> made;
  void* want = reinterpret_cast<void*>(uintptr_t{base});
  if (auto it = made.find(base); it != made.end()) {
    munmap(want, it->second);
    made.erase(it);
  }
  void* m = mmap(want, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
  if (m != want) {
    if (m != MAP_FAILED) munmap(m, size);
    return nullptr;
  }
  // The memory query of the host answers only for declared regions.
  platform::host::SetRegion(base, size, platform::kMemCommit, platform::kPageReadWrite);
  made[base] = size;
  return m;
}

}  // namespace

SyntheticPeModule::SyntheticPeModule(const std::vector<ModuleImport>& imports, ModuleHeaderClaims claims) {
  // Names and name tables share the pages after the descriptors; each
  // address table gets a page of its own after them.
  uint32_t namesBytes = 0;
  for (const ModuleImport& m : imports) {
    // Upper bound on the space for names: the DLL name with terminator and padding (+2), its name
    // table with a zero terminator entry (4 per name + 4), and each name's hint, text, terminator
    // and padding (size + 4).
    namesBytes += uint32_t(m.dll.size()) + 2 + 4 * uint32_t(m.names.size() + 1);
    for (const std::string& n : m.names) namesBytes += uint32_t(n.size()) + 4;
  }
  // The descriptors are 20 bytes each, plus one all-zero terminator: a single import puts the
  // names at 0x400 + 40 = 0x428.
  const uint32_t namesStart = kDescriptors + 20 * uint32_t(imports.size() + 1);
  // For USER32 with the three clipboard names, namesBytes is 28 + 56 = 84, so the names end at
  // 0x47C, the tables start at 0x1000, and size_ is 0x2000.
  const uint32_t tablesStart = (namesStart + namesBytes + kPage - 1) / kPage * kPage;
  size_ = tablesStart + kPage * uint32_t(imports.size());
  // bytesMade is rounded up to whole pages, and it only ever enlarges the image.
  if (claims.bytesMade > size_) size_ = (claims.bytesMade + kPage - 1) / kPage * kPage;

  Image image{std::vector<uint8_t>(size_, 0)};
  // 0x5A4D and 0x00004550 are "MZ" and "PE\0\0" in little-endian order.
  image.U16(0, 0x5A4D);
  image.U32(0x3C, kPeOffset);
  image.U32(kPeOffset, 0x00004550);
  image.U16(kPeOffset + 4, 0x14C);  // i386
  image.U32(kPeOffset + 8, claims.timeStamp);
  // The optional header's size, 0xE0, goes in the file header at +16.
  image.U16(kPeOffset + 4 + 16, 0xE0);
  const uint32_t optional = kPeOffset + 24;
  // 0x10B marks a PE32 optional header. +56 holds SizeOfImage, +60 SizeOfHeaders, +92 the count of
  // data directories, and +96+8 the import directory's RVA and size.
  image.U16(optional, 0x10B);
  // The claimed SizeOfImage may differ from the bytes really made; a claim of 0 uses size_.
  image.U32(optional + 56, claims.sizeOfImage ? claims.sizeOfImage : size_);
  image.U32(optional + 60, kPage);
  image.U32(optional + 92, 16);
  image.U32(optional + 96 + 8, kDescriptors);
  image.U32(optional + 96 + 12, 20 * uint32_t(imports.size() + 1));

  uint32_t cursor = namesStart;
  for (size_t d = 0; d < imports.size(); ++d) {
    const ModuleImport& m = imports[d];
    const uint32_t descriptor = kDescriptors + 20 * uint32_t(d);
    const uint32_t table = tablesStart + kPage * uint32_t(d);
    tableRvas_.push_back(table);
    const uint32_t nameTable = cursor;
    cursor += 4 * uint32_t(m.names.size() + 1);
    for (size_t i = 0; i < m.names.size(); ++i) {
      const std::string& n = m.names[i];
      uint32_t entry;
      // A name of the form "#n" becomes an ordinal entry, with bit 31 set and n in the low bits.
      if (!n.empty() && n[0] == '#') {
        entry = 0x80000000u | uint32_t(std::atoi(n.c_str() + 1));
      } else {
        // A by-name entry points at a two-byte hint, left zero, followed by the name text.
        entry = cursor;
        cursor += 2;  // hint
        image.Text(cursor, n);
      }
      image.U32(nameTable + 4 * uint32_t(i), entry);
      // Each address table slot takes the caller's entry when one is given, and otherwise the same
      // value as the name table entry.
      image.U32(table + 4 * uint32_t(i), i < m.entries.size() ? m.entries[i] : entry);
    }
    // With nameTable false, OriginalFirstThunk is 0, but the name table is still written at its
    // place.
    image.U32(descriptor, m.nameTable ? nameTable : 0);
    // Descriptor +12 holds the DLL name's RVA and +16 holds FirstThunk, the address table.
    image.U32(descriptor + 12, image.Text(cursor, m.dll));
    image.U32(descriptor + 16, table);
  }

  // On failure base_ stays 0 while size_ keeps the computed size, so Base() is the only sign that
  // nothing was made.
  void* memory = claims.base ? MapAt(claims.base, size_) : game::AllocateLow(size_, kPage);
  if (!memory) return;
  std::memcpy(memory, image.bytes.data(), size_);
  base_ = reinterpret_cast<uintptr_t>(memory);
}

// at() throws for a descriptor that was not made, but index is not checked against the name count.
uintptr_t SyntheticPeModule::Slot(size_t d, size_t index) const { return base_ + tableRvas_.at(d) + 4 * index; }

uint32_t SyntheticPeModule::SlotValue(size_t d, size_t index) const {
  uint32_t v;
  std::memcpy(&v, reinterpret_cast<const void*>(Slot(d, index)), 4);
  return v;
}

void SyntheticPeModule::WriteU32(uint32_t offset, uint32_t value) {
  std::memcpy(reinterpret_cast<void*>(base_ + offset), &value, 4);
}

void SyntheticPeModule::WriteU16(uint32_t offset, uint16_t value) {
  std::memcpy(reinterpret_cast<void*>(base_ + offset), &value, 2);
}

void SyntheticPeModule::Load(const std::wstring& name) const { platform::host::RegisterLoadedModule(name, base_); }

void SyntheticPeModule::Unload(const std::wstring& name) { platform::host::ForgetLoadedModule(name); }

}  // namespace sim
