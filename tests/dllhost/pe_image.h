#pragma once
// Reading a PE32 image: headers from the file, then the walks over the
// image laid out in memory (relocations, imports, TLS directory). Every walk
// checks the whole table against the image bounds before it changes a byte.
#include <cstdint>
#include <string>
#include <vector>

namespace dllhost {

struct PeSection {
  std::string name;
  uint32_t virtualAddress = 0;
  uint32_t virtualSize = 0;
  uint32_t rawOffset = 0;
  uint32_t rawSize = 0;
  uint32_t characteristics = 0;
};

struct PeDirectory {
  uint32_t rva = 0;
  uint32_t size = 0;
};

struct PeHeaders {
  uint16_t machine = 0;
  uint16_t characteristics = 0;
  uint16_t subsystem = 0;
  uint16_t dllCharacteristics = 0;
  uint32_t timeDateStamp = 0;
  uint32_t entryRva = 0;
  uint32_t imageBase = 0;
  uint32_t sectionAlignment = 0;
  uint32_t fileAlignment = 0;
  uint32_t sizeOfImage = 0;
  uint32_t sizeOfHeaders = 0;
  PeDirectory directories[16];
  std::vector<PeSection> sections;
};

// Reads and checks the DOS, COFF and optional headers and the section table.
bool ParsePeHeaders(const std::vector<uint8_t>& file, PeHeaders& out, std::string& error);

// Copies the headers and every section's raw bytes into image (sizeOfImage
// bytes, zero-filled by the caller).
bool LaySections(const std::vector<uint8_t>& file, const PeHeaders& pe, uint8_t* image, std::string& error);

// Adds (newBase - preferred base) to every HIGHLOW fixup. Nothing is written
// unless the whole relocation directory is valid.
bool ApplyRelocations(uint8_t* image, const PeHeaders& pe, uint32_t newBase, std::string& error);
// The number of HIGHLOW fixups (for tests and diagnostics); -1 when invalid.
int CountRelocations(const uint8_t* image, const PeHeaders& pe);

struct PeImport {
  std::string dll;
  std::string name;  // empty for an import by ordinal
  uint16_t ordinal = 0;
  uint32_t iatRva = 0;  // where the resolved address goes
};
bool ListImports(const uint8_t* image, const PeHeaders& pe, std::vector<PeImport>& out, std::string& error);

struct PeTls {
  uint32_t startVa = 0, endVa = 0, indexVa = 0, callbacksVa = 0, zeroFill = 0;
  std::vector<uint32_t> callbacks;  // absolute addresses, in order
};
// Reads the TLS directory of an image loaded (and relocated) at loadedBase;
// false with an empty error when the image has none.
bool ReadTlsDirectory(const uint8_t* image, const PeHeaders& pe, uint32_t loadedBase, PeTls& out, std::string& error);

// Names exported by an image laid out in memory (name -> rva).
struct PeExport {
  std::string name;
  uint32_t rva = 0;
};
bool ListExports(const uint8_t* image, const PeHeaders& pe, std::vector<PeExport>& out, std::string& error);

}  // namespace dllhost
