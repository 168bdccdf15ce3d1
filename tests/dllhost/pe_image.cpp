/*
 * Reads and lays out a 32-bit i386 PE file for the host. ParsePeHeaders checks the headers and
 * section table against the file and fills a PeHeaders. LaySections then copies the headers and
 * sections into a caller's buffer at their RVAs. The other functions read that laid-out buffer:
 * relocations, imports, exports and the TLS directory. Every read is bounded by the file size or
 * by sizeOfImage, and each function returns false with a one-line error at the first problem.
 * ReadTlsDirectory converts the image's stored addresses with loadedBase, so it comes after
 * ApplyRelocations when the image has moved.
 */
#include "pe_image.h"

#include <cstdio>
#include <cstring>

#include "win32.h"

namespace dllhost {
namespace {

// Written so it cannot wrap: at is compared with size first, then sizeof(T) with what remains.
// Example: size 10 and at 8 leave 2 bytes, so a uint32_t read fails.
template <class T>
bool Get(const uint8_t* data, uint64_t size, uint64_t at, T& out) {
  if (at > size || sizeof(T) > size - at) return false;
  std::memcpy(&out, data + at, sizeof(T));
  return true;
}

std::string Hex(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof(b), "0x%X", v);
  return b;
}

// Uses the same subtraction form as Get, so rva + n never overflows; an empty range at sizeOfImage
// counts as inside.
bool InImage(const PeHeaders& pe, uint64_t rva, uint64_t n) { return rva <= pe.sizeOfImage && n <= pe.sizeOfImage - rva; }

// A NUL-terminated text inside the image.
bool TextAt(const uint8_t* image, const PeHeaders& pe, uint32_t rva, std::string& out) {
  // The search for the terminator stops at the end of the image, so text that runs off the image
  // is refused.
  if (rva >= pe.sizeOfImage) return false;
  const void* end = std::memchr(image + rva, 0, pe.sizeOfImage - rva);
  if (!end) return false;
  out.assign(reinterpret_cast<const char*>(image + rva), static_cast<const uint8_t*>(end) - (image + rva));
  return true;
}

// Clearing the lowest set bit leaves zero only when a single bit is set: 0x1000 passes, while
// 0x1800 leaves 0x800 and fails.
bool PowerOfTwo(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

}  // namespace

bool ParsePeHeaders(const std::vector<uint8_t>& file, PeHeaders& pe, std::string& error) {
  const uint8_t* f = file.data();
  uint64_t n = file.size();
  uint16_t mz = 0;
  uint32_t lfanew = 0, sig = 0;
  // e_lfanew, at 0x3C of the DOS header, gives the file offset of the PE signature.
  if (!Get(f, n, 0, mz) || mz != win::kDosSignature || !Get(f, n, 0x3C, lfanew)) {
    error = "not an MZ file";
    return false;
  }
  if (!Get(f, n, lfanew, sig) || sig != win::kNtSignature) {
    error = "no PE signature at e_lfanew " + Hex(lfanew);
    return false;
  }
  // The COFF header follows the 4-byte signature: machine at 0, section count at 2, time stamp at
  // 4, optional header size at 16 and characteristics at 18.
  uint64_t coff = uint64_t(lfanew) + 4;
  uint16_t sectionCount = 0, optSize = 0, magic = 0;
  if (!Get(f, n, coff, pe.machine) || !Get(f, n, coff + 2, sectionCount) || !Get(f, n, coff + 4, pe.timeDateStamp) ||
      !Get(f, n, coff + 16, optSize) || !Get(f, n, coff + 18, pe.characteristics)) {
    error = "truncated COFF header";
    return false;
  }
  if (pe.machine != win::kMachineI386) {
    error = "machine " + Hex(pe.machine) + " is not i386";
    return false;
  }
  uint64_t opt = coff + 20;
  // 96 bytes are the fixed part of a PE32 optional header before the data directories, and the
  // whole header must lie in the file; that is why the field reads below ignore Get's result.
  if (optSize < 96 || opt + optSize > n || !Get(f, n, opt, magic)) {
    error = "truncated optional header";
    return false;
  }
  if (magic != win::kOptionalMagicPe32) {
    error = "optional header magic " + Hex(magic) + " is not PE32";
    return false;
  }
  uint32_t dirCount = 0;
  Get(f, n, opt + 16, pe.entryRva);
  Get(f, n, opt + 28, pe.imageBase);
  Get(f, n, opt + 32, pe.sectionAlignment);
  Get(f, n, opt + 36, pe.fileAlignment);
  Get(f, n, opt + 56, pe.sizeOfImage);
  Get(f, n, opt + 60, pe.sizeOfHeaders);
  Get(f, n, opt + 68, pe.subsystem);
  Get(f, n, opt + 70, pe.dllCharacteristics);
  // The directory count, checked against the header size before any directory is read.
  Get(f, n, opt + 92, dirCount);
  // Alignments must be powers of two, with file alignment no larger than section alignment; the
  // section checks below divide by a section alignment that is therefore nonzero.
  if (!PowerOfTwo(pe.sectionAlignment) || !PowerOfTwo(pe.fileAlignment) || pe.fileAlignment > pe.sectionAlignment) {
    error = "bad section or file alignment";
    return false;
  }
  if (pe.imageBase % 0x10000 != 0) {
    error = "image base " + Hex(pe.imageBase) + " is not 64 KiB aligned";
    return false;
  }
  // The image must fit the 32-bit address space: at most 0x10000000 bytes, with base plus size at
  // most 4 GiB. A zero size is refused as well.
  if (pe.sizeOfImage == 0 || pe.sizeOfImage > 0x10000000 || uint64_t(pe.imageBase) + pe.sizeOfImage > 0x100000000ull) {
    error = "bad size of image " + Hex(pe.sizeOfImage);
    return false;
  }
  // Must fit both, because LaySections copies sizeOfHeaders bytes from the file into the image.
  if (pe.sizeOfHeaders > pe.sizeOfImage || pe.sizeOfHeaders > n) {
    error = "size of headers beyond the image or the file";
    return false;
  }
  // Each directory is an 8-byte RVA and size pair after the 96 fixed bytes; for example, 16
  // directories need an optional header of at least 224 bytes.
  if (dirCount > 16 || 96 + uint64_t(dirCount) * 8 > optSize) {
    error = "bad number of data directories";
    return false;
  }
  for (uint32_t i = 0; i < dirCount; ++i) {
    Get(f, n, opt + 96 + i * 8, pe.directories[i].rva);
    Get(f, n, opt + 100 + i * 8, pe.directories[i].size);
    const PeDirectory& d = pe.directories[i];
    // A zero RVA marks an absent directory and is not checked.
    if (d.rva != 0 && !InImage(pe, d.rva, d.size)) {
      error = "data directory " + std::to_string(i) + " lies outside the image";
      return false;
    }
  }
  if (pe.entryRva >= pe.sizeOfImage) {
    error = "entry point outside the image";
    return false;
  }
  // Section headers follow the optional header, 40 bytes each, and must lie inside both the file
  // and the headers that LaySections copies.
  uint64_t sh = opt + optSize;
  if (sectionCount == 0 || sectionCount > 96 || sh + uint64_t(sectionCount) * 40 > n ||
      sh + uint64_t(sectionCount) * 40 > pe.sizeOfHeaders) {
    error = "bad section table";
    return false;
  }
  pe.sections.clear();
  uint32_t previousEnd = 0;
  for (uint16_t i = 0; i < sectionCount; ++i) {
    PeSection s;
    char name[9] = {};
    // The 8-byte name need not be terminated, so it is copied into 9 zeroed bytes.
    std::memcpy(name, f + sh + 40ull * i, 8);
    s.name = name;
    Get(f, n, sh + 40ull * i + 8, s.virtualSize);
    Get(f, n, sh + 40ull * i + 12, s.virtualAddress);
    Get(f, n, sh + 40ull * i + 16, s.rawSize);
    Get(f, n, sh + 40ull * i + 20, s.rawOffset);
    Get(f, n, sh + 40ull * i + 36, s.characteristics);
    // A section with zero virtual size spans its raw size instead.
    uint32_t span = s.virtualSize ? s.virtualSize : s.rawSize;
    // Sections must be aligned, above the headers, inside the image and in ascending order without
    // overlap; previousEnd is where the last one stopped.
    if (s.virtualAddress % pe.sectionAlignment != 0 || s.virtualAddress < previousEnd ||
        !InImage(pe, s.virtualAddress, span) || s.virtualAddress < pe.sizeOfHeaders) {
      error = "section " + s.name + " has a bad virtual range";
      return false;
    }
    // Sections with no raw data are not checked against the file.
    if (s.rawSize != 0 && (uint64_t(s.rawOffset) + s.rawSize > n)) {
      error = "section " + s.name + " extends beyond the file";
      return false;
    }
    previousEnd = s.virtualAddress + span;
    pe.sections.push_back(s);
  }
  return true;
}

// Expects an image of at least sizeOfImage bytes and a pe filled from this same file by
// ParsePeHeaders. Bytes no section covers are left as they were.
bool LaySections(const std::vector<uint8_t>& file, const PeHeaders& pe, uint8_t* image, std::string& error) {
  std::memcpy(image, file.data(), pe.sizeOfHeaders);
  for (const PeSection& s : pe.sections) {
    uint32_t copy = s.rawSize;
    // Raw data rounded up to the file alignment can be longer than the section, so only
    // virtualSize bytes are copied; rawSize 0x400 with virtualSize 0x234 copies 0x234.
    if (s.virtualSize != 0 && copy > s.virtualSize) copy = s.virtualSize;
    // Uninitialized data with no file offset has nothing to copy.
    if (s.characteristics & win::kScnCntUninitializedData && s.rawOffset == 0) copy = 0;
    if (!InImage(pe, s.virtualAddress, copy)) {
      error = "section " + s.name + " does not fit the image";
      return false;
    }
    if (copy) std::memcpy(image + s.virtualAddress, file.data() + s.rawOffset, copy);
  }
  return true;
}

namespace {

// Visits each fixup; stops at the first invalid entry with an error.
template <class Visit>
bool WalkRelocations(const uint8_t* image, const PeHeaders& pe, std::string& error, Visit visit) {
  const PeDirectory& d = pe.directories[win::kDirBaseReloc];
  if (d.rva == 0 || d.size == 0) return true;
  // end cannot overflow, since ParsePeHeaders checked that the directory lies in the image.
  uint32_t at = d.rva, end = d.rva + d.size;
  while (at < end) {
    uint32_t page = 0, blockSize = 0;
    if (end - at < 8) {
      error = "truncated relocation block at rva " + Hex(at);
      return false;
    }
    std::memcpy(&page, image + at, 4);
    std::memcpy(&blockSize, image + at + 4, 4);
    // A block holds an 8-byte header and then 2-byte entries, so its size must be at least 8,
    // even, and within the directory.
    if (blockSize < 8 || blockSize % 2 != 0 || blockSize > end - at) {
      error = "bad relocation block size " + Hex(blockSize) + " at rva " + Hex(at);
      return false;
    }
    for (uint32_t e = at + 8; e + 2 <= at + blockSize; e += 2) {
      uint16_t entry = 0;
      std::memcpy(&entry, image + e, 2);
      uint16_t type = entry >> 12;
      // The top 4 bits are the type and the low 12 are the offset in the block's page: entry
      // 0x3123 in page 0x1000 is type 3 at RVA 0x1123.
      uint32_t target = page + (entry & 0xFFF);
      // Absolute entries are padding and patch nothing.
      if (type == win::kRelBasedAbsolute) continue;
      if (type != win::kRelBasedHighLow) {
        error = "unsupported relocation type " + std::to_string(type) + " at rva " + Hex(target);
        return false;
      }
      if (!InImage(pe, target, 4)) {
        error = "relocation target " + Hex(target) + " outside the image";
        return false;
      }
      visit(target);
    }
    at += blockSize;
  }
  return true;
}

}  // namespace

// Gives -1 when the table is invalid.
int CountRelocations(const uint8_t* image, const PeHeaders& pe) {
  int count = 0;
  std::string error;
  if (!WalkRelocations(image, pe, error, [&](uint32_t) { ++count; })) return -1;
  return count;
}

bool ApplyRelocations(uint8_t* image, const PeHeaders& pe, uint32_t newBase, std::string& error) {
  // The image sits at its preferred base, so no word needs patching.
  if (newBase == pe.imageBase) return true;
  if (pe.characteristics & win::kFileRelocsStripped) {
    error = "relocations stripped; the image must load at " + Hex(pe.imageBase);
    return false;
  }
  const PeDirectory& d = pe.directories[win::kDirBaseReloc];
  if (d.rva == 0 || d.size == 0) {
    error = "no relocation directory; the image must load at " + Hex(pe.imageBase);
    return false;
  }
  // The first pass only validates, so a bad entry is found before any word changes and the image
  // is never left half patched.
  if (!WalkRelocations(image, pe, error, [](uint32_t) {})) return false;
  // Unsigned arithmetic wraps modulo 2^32, so a move to a lower base works too: from 0x400000 to
  // 0x300000 the delta is 0xFFF00000, and each word still drops by 0x100000.
  uint32_t delta = newBase - pe.imageBase;
  return WalkRelocations(image, pe, error, [&](uint32_t target) {
    uint32_t v = 0;
    std::memcpy(&v, image + target, 4);
    v += delta;
    std::memcpy(image + target, &v, 4);
  });
}

bool ListImports(const uint8_t* image, const PeHeaders& pe, std::vector<PeImport>& out, std::string& error) {
  out.clear();
  const PeDirectory& d = pe.directories[win::kDirImport];
  if (d.rva == 0) return true;
  // Descriptors are 20 bytes: lookup table RVA at 0, DLL name at 12 and IAT at 16; a descriptor
  // with all three zero ends the list.
  for (uint32_t desc = d.rva;; desc += 20) {
    if (!InImage(pe, desc, 20)) {
      error = "import descriptors run past the image";
      return false;
    }
    uint32_t lookup = 0, nameRva = 0, iat = 0;
    std::memcpy(&lookup, image + desc, 4);
    std::memcpy(&nameRva, image + desc + 12, 4);
    std::memcpy(&iat, image + desc + 16, 4);
    if (lookup == 0 && nameRva == 0 && iat == 0) break;
    std::string dll;
    if (!TextAt(image, pe, nameRva, dll) || dll.empty()) {
      error = "import descriptor at rva " + Hex(desc) + " has a bad DLL name";
      return false;
    }
    // Without a lookup table, the entries are read from the IAT itself.
    if (lookup == 0) lookup = iat;
    for (uint32_t i = 0;; ++i) {
      // Both tables are checked at each index, since each lookup entry also names a slot in the
      // IAT.
      if (!InImage(pe, uint64_t(lookup) + 4ull * i, 4) || !InImage(pe, uint64_t(iat) + 4ull * i, 4)) {
        error = "import thunks of " + dll + " run past the image";
        return false;
      }
      uint32_t thunk = 0;
      std::memcpy(&thunk, image + lookup + 4 * i, 4);
      if (thunk == 0) break;
      PeImport imp;
      imp.dll = dll;
      // The IAT slot where the resolved address goes.
      imp.iatRva = iat + 4 * i;
      // With the high bit set, the low 16 bits are an ordinal. Otherwise the thunk is the RVA of a
      // 2-byte hint followed by the name, which is why at least 3 bytes are required.
      if (thunk & win::kOrdinalFlag32) {
        imp.ordinal = static_cast<uint16_t>(thunk & 0xFFFF);
      } else {
        if (!InImage(pe, thunk, 3) || !TextAt(image, pe, thunk + 2, imp.name) || imp.name.empty()) {
          error = "import of " + dll + " has a bad name entry at rva " + Hex(thunk);
          return false;
        }
        // For a named import, ordinal carries the hint.
        std::memcpy(&imp.ordinal, image + thunk, 2);  // the hint
      }
      out.push_back(imp);
    }
  }
  return true;
}

bool ReadTlsDirectory(const uint8_t* image, const PeHeaders& pe, uint32_t loadedBase, PeTls& out,
                      std::string& error) {
  error.clear();
  const PeDirectory& d = pe.directories[win::kDirTls];
  // No TLS gives false with an empty error, so a caller can tell "none" apart from "bad".
  if (d.rva == 0) return false;
  if (!InImage(pe, d.rva, 24)) {
    error = "TLS directory outside the image";
    return false;
  }
  // The 32-bit TLS directory holds, at 0, 4, 8, 12 and 16, the template start and end, the index
  // slot, the callback list and the zero-fill size. All are addresses as stored in the image, not
  // RVAs.
  std::memcpy(&out.startVa, image + d.rva, 4);
  std::memcpy(&out.endVa, image + d.rva + 4, 4);
  std::memcpy(&out.indexVa, image + d.rva + 8, 4);
  std::memcpy(&out.callbacksVa, image + d.rva + 12, 4);
  std::memcpy(&out.zeroFill, image + d.rva + 16, 4);
  // Converts an address to an RVA by the loaded base and checks n bytes there; addresses below the
  // base fail instead of wrapping.
  auto rvaOf = [&](uint32_t va, uint32_t n, uint32_t& rva) {
    if (va < loadedBase) return false;
    rva = va - loadedBase;
    return InImage(pe, rva, n);
  };
  uint32_t r = 0;
  // A start of 0 means no template; otherwise the whole template must lie in the image.
  if (out.endVa < out.startVa || (out.startVa != 0 && !rvaOf(out.startVa, out.endVa - out.startVa, r))) {
    error = "TLS template outside the image";
    return false;
  }
  if (out.zeroFill > 0x100000) {
    error = "TLS zero fill too large";
    return false;
  }
  if (!rvaOf(out.indexVa, 4, r)) {
    error = "TLS index slot outside the image";
    return false;
  }
  out.callbacks.clear();
  if (out.callbacksVa != 0) {
    // The callback list is a zero-terminated array of addresses; each slot, and the address it
    // holds, must lie in the image.
    for (uint32_t i = 0;; ++i) {
      uint32_t at = 0, cb = 0;
      if (!rvaOf(out.callbacksVa + 4 * i, 4, at)) {
        error = "TLS callback list runs past the image";
        return false;
      }
      std::memcpy(&cb, image + at, 4);
      if (cb == 0) break;
      uint32_t cbRva = 0;
      if (!rvaOf(cb, 1, cbRva)) {
        error = "TLS callback " + Hex(cb) + " outside the image";
        return false;
      }
      // Callbacks are kept as addresses, not as RVAs.
      out.callbacks.push_back(cb);
    }
  }
  return true;
}

bool ListExports(const uint8_t* image, const PeHeaders& pe, std::vector<PeExport>& out, std::string& error) {
  out.clear();
  const PeDirectory& d = pe.directories[win::kDirExport];
  if (d.rva == 0) return true;
  // The fixed part is 40 bytes: function count at 20, name count at 24, then the RVAs of the
  // address, name and ordinal tables at 28, 32 and 36.
  if (!InImage(pe, d.rva, 40)) {
    error = "export directory outside the image";
    return false;
  }
  uint32_t functions = 0, names = 0, addrRva = 0, namesRva = 0, ordinalsRva = 0;
  std::memcpy(&functions, image + d.rva + 20, 4);
  std::memcpy(&names, image + d.rva + 24, 4);
  std::memcpy(&addrRva, image + d.rva + 28, 4);
  std::memcpy(&namesRva, image + d.rva + 32, 4);
  std::memcpy(&ordinalsRva, image + d.rva + 36, 4);
  // All three tables are bounded once here, so the loop reads them without further checks.
  if (names > functions || !InImage(pe, addrRva, 4ull * functions) || !InImage(pe, namesRva, 4ull * names) ||
      !InImage(pe, ordinalsRva, 2ull * names)) {
    error = "export tables outside the image";
    return false;
  }
  // Only named exports are listed; an export reachable only by ordinal gets no entry.
  for (uint32_t i = 0; i < names; ++i) {
    uint32_t nameRva = 0, fnRva = 0;
    uint16_t ordinal = 0;
    std::memcpy(&nameRva, image + namesRva + 4 * i, 4);
    std::memcpy(&ordinal, image + ordinalsRva + 2 * i, 2);
    PeExport e;
    // This ordinal is an index into the address table, checked against the function count.
    if (ordinal >= functions || !TextAt(image, pe, nameRva, e.name)) {
      error = "bad export entry";
      return false;
    }
    // The function RVA is taken as stored.
    std::memcpy(&fnRva, image + addrRva + 4 * ordinal, 4);
    e.rva = fnRva;
    out.push_back(e);
  }
  return true;
}

}  // namespace dllhost
