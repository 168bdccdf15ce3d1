// The shipped DLL loaded as Windows loads it: at its preferred base or
// elsewhere, imports bound, TLS set up, entry point run.
#include <sys/mman.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>

#include "address_space.h"
#include "exports.h"
#include "game_image.h"
#include "harness.h"
#include "loader.h"
#include "modules.h"
#include "thread_block.h"
#include "win32.h"

using namespace dllhost;

namespace {

std::vector<uint8_t> ReadAsi() {
  std::ifstream in(AsiPath(), std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

PeHeaders AsiHeaders() {
  PeHeaders pe;
  std::string error;
  std::vector<uint8_t> file = ReadAsi();
  REQUIRE(!file.empty());
  if (!ParsePeHeaders(file, pe, error)) FailNow(__FILE__, __LINE__, error);
  return pe;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

bool BaseIsFree(uint32_t base) {
  void* m = mmap(reinterpret_cast<void*>(base), kPage, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE,
                 -1, 0);
  if (m == MAP_FAILED) return false;
  munmap(m, kPage);
  return m == reinterpret_cast<void*>(base);
}

}  // namespace

// On every build the DLL loads at its preferred base, its entry returns TRUE,
// and the structured exception chain is balanced afterwards.
DLLHOST_TEST(DllLoadsAndItsEntryReturnsTrueOnEveryBuild) {
  for (Build b : {Build::En10, Build::Steam, Build::En11}) {
    RunCase(BuildName(b), [&] {
      GameImage game(b);
      std::string error;
      int result = -1;
      LoadedImage* img = LoadAndAttach(AsiPath(), {}, error, result);
      if (!img) FailNow(__FILE__, __LINE__, error);
      CHECK_EQ(result, 1);
      CHECK_EQ(img->base, img->pe.imageBase);
      CHECK(!img->relocated);
      CHECK_EQ(ReadFsWord(win::kTebExceptionList), win::kSehChainEnd);
      ModuleRecord m;
      CHECK(FindModuleByBase(img->base, m));
      CHECK_EQ(m.name, std::string("Quorlatine.asi"));
    });
  }
}

// When the preferred base is taken the loader picks another and applies the
// base relocations; the entry still runs and returns TRUE.
DLLHOST_TEST(DllLoadsWhereItsPreferredBaseIsTaken) {
  GameImage game(Build::En10);
  PeHeaders pe = AsiHeaders();
  void* blocker = mmap(reinterpret_cast<void*>(pe.imageBase), kPage, PROT_READ,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
  REQUIRE(blocker == reinterpret_cast<void*>(pe.imageBase));
  std::string error;
  int result = -1;
  LoadedImage* img = LoadAndAttach(AsiPath(), {}, error, result);
  if (!img) FailNow(__FILE__, __LINE__, error);
  CHECK(img->base != pe.imageBase);
  CHECK_EQ(img->base % 0x10000, 0u);
  CHECK(img->relocated);
  CHECK(img->relocationCount > 0);
  CHECK_EQ(result, 1);
}

// Two copies of the image, at the preferred base and at 0x20000000, differ
// exactly at the fixups, each by the base delta (and in the TLS index slot,
// which tells the copies apart).
DLLHOST_TEST(RelocationMovesExactlyTheFixups) {
  std::string error;
  LoadOptions second;
  second.base = 0x20000000;
  second.windowsPath = WindowsPathOf(HostFolder() + "/Second.asi");
  LoadedImage* a = LoadImage(AsiPath(), {}, error);
  if (!a) FailNow(__FILE__, __LINE__, error);
  LoadedImage* b = LoadImage(AsiPath(), second, error);
  if (!b) FailNow(__FILE__, __LINE__, error);
  REQUIRE_EQ(b->base, 0x20000000u);
  REQUIRE_EQ(a->base, a->pe.imageBase);
  uint32_t delta = b->base - a->base;
  // Mark every fixup by walking the relocation table of the unmoved copy.
  std::vector<bool> fixup(a->size, false);
  const PeDirectory& d = a->pe.directories[win::kDirBaseReloc];
  const auto* img = reinterpret_cast<const uint8_t*>(a->base);
  for (uint32_t at = d.rva; at < d.rva + d.size;) {
    uint32_t page, size;
    std::memcpy(&page, img + at, 4);
    std::memcpy(&size, img + at + 4, 4);
    for (uint32_t e = at + 8; e < at + size; e += 2) {
      uint16_t entry;
      std::memcpy(&entry, img + e, 2);
      if (entry >> 12 == win::kRelBasedHighLow)
        for (int k = 0; k < 4; ++k) fixup[page + (entry & 0xFFF) + k] = true;
    }
    at += size;
  }
  REQUIRE(a->hasTls);
  uint32_t tlsSlot = a->tls.indexVa - a->base;
  for (int k = 0; k < 4; ++k) CHECK(!fixup[tlsSlot + k]);
  int moved = 0, mismatches = 0;
  const auto* other = reinterpret_cast<const uint8_t*>(b->base);
  for (uint32_t i = 0; i + 4 <= a->size;) {
    if (fixup[i]) {
      uint32_t x, y;
      std::memcpy(&x, img + i, 4);
      std::memcpy(&y, other + i, 4);
      if (y - x != delta) ++mismatches;
      ++moved;
      i += 4;
    } else {
      bool tlsIndex = i >= tlsSlot && i < tlsSlot + 4;
      if (img[i] != other[i] && !tlsIndex) {
        if (mismatches++ == 0) NoteFailure(__FILE__, __LINE__, "first difference at rva " + Show(i));
      }
      ++i;
    }
  }
  CHECK_EQ(moved, b->relocationCount);
  CHECK(moved > 100);
  CHECK_EQ(mismatches, 0);
}

// An import the host lacks fails the load with every missing name listed, and
// leaves nothing mapped or registered.
DLLHOST_TEST(MissingImportsAreAllNamedAndNothingStaysLoaded) {
  PeHeaders pe = AsiHeaders();
  LoadOptions o;
  o.withhold = {"KERNEL32.dll!Sleep", "msvcrt.dll!_iob", "GetTickCount64"};
  std::string error;
  LoadedImage* img = LoadImage(AsiPath(), o, error);
  CHECK(img == nullptr);
  CHECK(Contains(error, "3 import(s)"));
  CHECK(Contains(error, "KERNEL32.dll!Sleep"));
  CHECK(Contains(error, "msvcrt.dll!_iob"));
  CHECK(Contains(error, "KERNEL32.dll!GetTickCount64"));
  CHECK(BaseIsFree(pe.imageBase));
  CHECK(Modules().empty());
}

// The DLL's whole import table is bound to host implementations, each slot
// holding the address the host table gives for its name.
DLLHOST_TEST(EveryImportSlotHoldsTheHostImplementation) {
  std::string error;
  LoadedImage* img = LoadImage(AsiPath(), {}, error);
  if (!img) FailNow(__FILE__, __LINE__, error);
  CHECK(!img->imports.empty());
  for (const PeImport& imp : img->imports) {
    uint32_t slot;
    std::memcpy(&slot, reinterpret_cast<const void*>(img->base + imp.iatRva), 4);
    CHECK_EQ(slot, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(FindHostExport(imp.dll, imp.name))));
  }
}

// Sections get the protections their flags ask for; the headers are
// read-only; every page reports the image as its allocation.
DLLHOST_TEST(SectionsCarryTheirProtections) {
  std::string error;
  LoadedImage* img = LoadImage(AsiPath(), {}, error);
  if (!img) FailNow(__FILE__, __LINE__, error);
  win::MemoryBasicInformation m{};
  REQUIRE(QueryRegion(img->base, m));
  CHECK_EQ(m.protect, win::kPageReadOnly);
  CHECK_EQ(m.type, win::kMemImage);
  for (const PeSection& s : img->pe.sections) {
    if (s.virtualSize == 0) continue;
    REQUIRE(QueryRegion(img->base + s.virtualAddress, m));
    uint32_t c = s.characteristics;
    uint32_t want = (c & win::kScnMemExecute)
                        ? ((c & win::kScnMemWrite) ? win::kPageExecuteReadWrite : win::kPageExecuteRead)
                        : ((c & win::kScnMemWrite) ? win::kPageReadWrite : win::kPageReadOnly);
    if (m.protect != want) NoteFailure(__FILE__, __LINE__, "section " + s.name + " protection " + Show(m.protect));
    CHECK_EQ(reinterpret_cast<uintptr_t>(m.allocationBase), uintptr_t{img->base});
  }
}

// The implicit TLS of the image: the index slot receives the image's index
// and the thread's TLS array (fs:[0x2C]) holds a copy of the template there.
DLLHOST_TEST(ImplicitTlsIsSetUpForTheLoadingThread) {
  std::string error;
  LoadedImage* img = LoadImage(AsiPath(), {}, error);
  if (!img) FailNow(__FILE__, __LINE__, error);
  REQUIRE(img->hasTls);
  uint32_t index;
  std::memcpy(&index, reinterpret_cast<const void*>(img->tls.indexVa), 4);
  CHECK_EQ(index, img->tlsIndex);
  uint32_t array = ReadFsWord(win::kTebTlsPointer);
  REQUIRE(array != 0);
  uint32_t block;
  std::memcpy(&block, reinterpret_cast<const void*>(array + 4 * index), 4);
  REQUIRE(block != 0);
  uint32_t size = img->tls.endVa - img->tls.startVa;
  CHECK(std::memcmp(reinterpret_cast<const void*>(block), reinterpret_cast<const void*>(img->tls.startVa), size) == 0);
  for (uint32_t c : img->tls.callbacks) CHECK(c - img->base < img->size);
}

// Broken images are refused whole, each with its reason, and nothing stays
// mapped.
DLLHOST_TEST(BrokenImagesAreRefusedWithTheirReason) {
  std::vector<uint8_t> original = ReadAsi();
  PeHeaders pe = AsiHeaders();
  uint32_t lfanew;
  std::memcpy(&lfanew, original.data() + 0x3C, 4);
  uint32_t opt = lfanew + 24;
  auto fileOffset = [&](uint32_t rva) -> uint32_t {
    for (const PeSection& s : pe.sections)
      if (rva >= s.virtualAddress && rva < s.virtualAddress + s.rawSize) return s.rawOffset + (rva - s.virtualAddress);
    return 0;
  };
  auto put32 = [](std::vector<uint8_t>& f, uint32_t at, uint32_t v) { std::memcpy(f.data() + at, &v, 4); };
  auto put16 = [](std::vector<uint8_t>& f, uint32_t at, uint16_t v) { std::memcpy(f.data() + at, &v, 2); };
  uint32_t relocFile = fileOffset(pe.directories[win::kDirBaseReloc].rva);
  uint32_t importFile = fileOffset(pe.directories[win::kDirImport].rva);
  REQUIRE(relocFile != 0);
  REQUIRE(importFile != 0);
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> breakIt;
    const char* reason;
    uint32_t base;  // load here (0: preferred)
  };
  const Case cases[] = {
      {"no MZ", [](auto& f) { f[0] = 'X'; }, "not an MZ file", 0},
      {"no PE signature", [&](auto& f) { f[lfanew] = 'X'; }, "no PE signature", 0},
      {"x64 machine", [&](auto& f) { put16(f, lfanew + 4, 0x8664); }, "is not i386", 0},
      {"PE32+ header", [&](auto& f) { put16(f, opt, 0x20B); }, "is not PE32", 0},
      {"image larger than 256 MiB", [&](auto& f) { put32(f, opt + 56, 0x20000000); }, "bad size of image", 0},
      {"section past the file", [&](auto& f) { put32(f, opt + 0xE0 + 20, 0x7FFFFFF0); }, "extends beyond the file", 0},
      {"relocation block of size 2", [&](auto& f) { put32(f, relocFile + 4, 2); }, "bad relocation block size",
       0x20000000},
      {"relocation of type 10", [&](auto& f) { put16(f, relocFile + 8, 0xA000); }, "unsupported relocation type 10",
       0x20000000},
      {"import name outside the image", [&](auto& f) { put32(f, importFile + 12, 0x7FFFFFF0); }, "bad DLL name", 0},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> f = original;
    c.breakIt(f);
    std::string path = HostFolder() + "/broken.asi";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(f.data()), static_cast<long>(f.size()));
    LoadOptions o;
    o.base = c.base;
    std::string error;
    LoadedImage* img = LoadImage(path, o, error);
    if (img || !Contains(error, c.reason))
      NoteFailure(__FILE__, __LINE__, std::string(c.name) + ": got \"" + error + "\"");
    if (!BaseIsFree(c.base ? c.base : pe.imageBase)) NoteFailure(__FILE__, __LINE__, std::string(c.name) + ": left mapped");
  }
}
