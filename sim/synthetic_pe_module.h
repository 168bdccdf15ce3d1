#pragma once
// A loaded 32-bit PE module made in memory below 4 GB: headers and an import
// table, nothing else. The token capture tests name it vcmp-game.dll and let
// the plug-in walk and rewrite its clipboard imports. Each import
// descriptor's address table lies on a page of its own, so that a test can
// refuse the protection change of one of them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sim {

struct ModuleImport {
  std::string dll;                 // e.g. "USER32.dll"
  std::vector<std::string> names;  // "#12" imports ordinal 12
  std::vector<uint32_t> entries;   // the address table's entries, one per name
  bool nameTable = true;           // whether the descriptor has its OriginalFirstThunk
};

// What the module's header claims beyond its imports; 0 keeps the default
// (no time stamp, SizeOfImage = the bytes made).
struct ModuleHeaderClaims {
  uint32_t timeStamp = 0;
  uint32_t sizeOfImage = 0;
  uint32_t bytesMade = 0;  // at least this many bytes are made (zero-filled past the tables)
  // Made at this address (page aligned, below 4 GB) when not 0, else
  // wherever low memory is free; a base already taken leaves Base() 0.
  uint32_t base = 0;
};

class SyntheticPeModule {
 public:
  explicit SyntheticPeModule(const std::vector<ModuleImport>& imports, ModuleHeaderClaims claims = {});

  uintptr_t Base() const { return base_; }
  uint32_t SizeOfImage() const { return size_; }
  // The address table entry of name index of descriptor d.
  uintptr_t Slot(size_t d, size_t index) const;
  uint32_t SlotValue(size_t d, size_t index) const;
  // Offsets of header fields a test breaks.
  static constexpr uint32_t kPeOffset = 0x80;
  uint32_t ImportDirectoryOffset() const { return kPeOffset + 4 + 20 + 96 + 8; }
  void WriteU32(uint32_t offset, uint32_t value);
  void WriteU16(uint32_t offset, uint16_t value);

  // Registers the module under name with the host's module lookup.
  void Load(const std::wstring& name) const;
  static void Unload(const std::wstring& name);

 private:
  uintptr_t base_ = 0;
  uint32_t size_ = 0;
  std::vector<uint32_t> tableRvas_;
};

}  // namespace sim
