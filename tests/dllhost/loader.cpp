/*
 * Loads a PE DLL from a host file into this process and calls into it. LoadImage maps the file at
 * the caller's base or the image's preferred base, or anywhere 64 KiB-aligned when no base was
 * asked for and that one is taken. It lays out sections, relocates when the base moved, checks
 * every import against the host's exports and fills the import table, then registers TLS, page
 * protections and a module record. Each image is kept in g_images so NotifyThread can call every
 * one; LoadAndAttach adds the process-attach call.
 */
#include "loader.h"

#include <sys/mman.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>

#include "address_space.h"
#include "exports.h"
#include "modules.h"
#include "thread_block.h"
#include "win32.h"

namespace dllhost {
namespace {

std::mutex g_mutex;
std::vector<LoadedImage*> g_images;

using EntryFn = int(WINAPI*)(void* module, uint32_t reason, void* reserved);
using TlsCallbackFn = void(WINAPI*)(void* module, uint32_t reason, void* reserved);

// A bare entry withholds that function from any DLL; dll!name matches the DLL in any case and the
// name exactly.
bool Withheld(const PeImport& imp, const std::vector<std::string>& withhold) {
  for (const std::string& w : withhold) {
    size_t bang = w.find('!');
    if (bang == std::string::npos ? w == imp.name
                                  : SameTextIgnoringCase(w.substr(0, bang), imp.dll) && w.substr(bang + 1) == imp.name)
      return true;
  }
  return false;
}

std::string ImportName(const PeImport& imp) {
  return imp.dll + "!" + (imp.name.empty() ? "#" + std::to_string(imp.ordinal) : imp.name);
}

uint32_t ProtectionOfSection(uint32_t c) {
  bool r = c & win::kScnMemRead, w = c & win::kScnMemWrite, x = c & win::kScnMemExecute;
  // Write with execute gives execute-read-write; write alone gives read-write whatever the read
  // bit says; no bit at all gives no access.
  if (x) return w ? win::kPageExecuteReadWrite : r ? win::kPageExecuteRead : win::kPageExecute;
  if (w) return win::kPageReadWrite;
  return r ? win::kPageReadOnly : win::kPageNoAccess;
}

// Maps sizeOfImage bytes at want (exactly), or anywhere on a 64 KiB
// boundary when want is 0.
uint8_t* MapAt(uint32_t want, uint32_t size) {
  // MAP_FIXED_NOREPLACE fails instead of replacing an existing mapping; a kernel that does not
  // know the flag may place the map elsewhere, hence the address check.
  if (want) {
    void* m = mmap(reinterpret_cast<void*>(want), size, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    if (m == MAP_FAILED) return nullptr;
    if (m != reinterpret_cast<void*>(want)) {
      munmap(m, size);
      return nullptr;
    }
    return static_cast<uint8_t*>(m);
  }
  // Over-allocates by 64 KiB and trims both ends: a at 0x12345000 gives aligned 0x12350000, with
  // 0xB000 cut in front and 0x5000 behind, 0x10000 in all.
  void* m = mmap(nullptr, size + 0x10000, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (m == MAP_FAILED) return nullptr;
  uintptr_t a = reinterpret_cast<uintptr_t>(m);
  uintptr_t aligned = (a + 0xFFFF) & ~uintptr_t{0xFFFF};
  if (aligned > a) munmap(m, aligned - a);
  uintptr_t tail = aligned + size;
  if (a + size + 0x10000 > tail) munmap(reinterpret_cast<void*>(tail), a + size + 0x10000 - tail);
  return reinterpret_cast<uint8_t*>(aligned);
}

}  // namespace

std::vector<std::string> MissingImports(const std::vector<PeImport>& imports, const std::vector<std::string>& withhold) {
  std::vector<std::string> missing;
  // An import without a name is always missing, since host exports are found by name.
  for (const PeImport& imp : imports)
    if (imp.name.empty() || Withheld(imp, withhold) || !FindHostExport(imp.dll, imp.name))
      missing.push_back(ImportName(imp));
  return missing;
}

LoadedImage* LoadImage(const std::string& hostPath, const LoadOptions& options, std::string& error) {
  EnterWindowsThread();
  std::ifstream in(hostPath, std::ios::binary);
  if (!in) {
    error = "cannot read " + hostPath;
    return nullptr;
  }
  std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto* img = new LoadedImage;
  img->hostPath = hostPath;
  if (!ParsePeHeaders(file, img->pe, error)) {
    delete img;
    return nullptr;
  }
  const PeHeaders& pe = img->pe;
  // Rounded up to whole pages, e.g. with 0x1000 pages 0x12345 becomes 0x13000; kPage must be a
  // power of two.
  img->size = (pe.sizeOfImage + kPage - 1) & ~(kPage - 1);
  uint8_t* mem = MapAt(options.base ? options.base : pe.imageBase, img->size);
  // An explicit base that is taken is an error; only the preferred base may move.
  if (!mem && options.base == 0) mem = MapAt(0, img->size);  // taken: Windows picks another place
  if (!mem) {
    error = "cannot map the image at the requested base";
    delete img;
    return nullptr;
  }
  img->base = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(mem));
  // Every later failure goes through undo, which unmaps and frees the image; it copies the message
  // first, so passing error itself works.
  auto undo = [&](const std::string& why) {
    error = why;
    munmap(mem, img->size);
    delete img;
    return nullptr;
  };
  if (!LaySections(file, pe, mem, error)) return undo(error);
  if (img->base != pe.imageBase) {
    img->relocationCount = CountRelocations(mem, pe);
    if (!ApplyRelocations(mem, pe, img->base, error)) return undo(error);
    img->relocated = true;
  }
  if (!ListImports(mem, pe, img->imports, error)) return undo(error);
  std::vector<std::string> missing = MissingImports(img->imports, options.withhold);
  if (!missing.empty()) {
    std::string list;
    for (const std::string& m : missing) list += (list.empty() ? "" : ", ") + m;
    return undo("the host lacks " + std::to_string(missing.size()) + " import(s) the DLL needs: " + list);
  }
  // Windows loads each DLL an image imports from; they show in module lists.
  for (const PeImport& imp : img->imports) {
    ModuleRecord system;
    // The returned record is unused; SystemModule is called once per import, even for a DLL
    // imported from many times.
    SystemModule(imp.dll, system);
  }
  for (const PeImport& imp : img->imports) {
    // Never null here, because MissingImports has already rejected every import the host lacks.
    // Each slot takes a 32-bit address.
    uint32_t address = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(FindHostExport(imp.dll, imp.name)));
    std::memcpy(mem + imp.iatRva, &address, 4);
  }
  std::string tlsError;
  // False with an empty message means the image has no TLS; a message aborts the load.
  img->hasTls = ReadTlsDirectory(mem, pe, img->base, img->tls, tlsError);
  if (!tlsError.empty()) return undo(tlsError);

  // Protections as the sections ask; the headers read-only.
  DeclareRegion(img->base, img->size, win::kMemCommit, win::kPageReadOnly, img->base, win::kPageExecuteWriteCopy,
                win::kMemImage);
  // Sections are declared after the whole image, so their protections override the read-only
  // headers over their spans; a section with no size is skipped.
  for (const PeSection& s : pe.sections) {
    uint32_t span = s.virtualSize ? s.virtualSize : s.rawSize;
    if (span == 0) continue;
    DeclareRegion(img->base + s.virtualAddress, span, win::kMemCommit, ProtectionOfSection(s.characteristics),
                  img->base, win::kPageExecuteWriteCopy, win::kMemImage);
  }

  if (img->hasTls) {
    img->tlsIndex = AddTlsTemplate(img->tls.startVa, img->tls.endVa - img->tls.startVa, img->tls.zeroFill);
    uint32_t at = img->tls.indexVa;
    HostWrite(at, &img->tlsIndex, 4);
  }

  ModuleRecord rec;
  std::string file_name = hostPath.substr(hostPath.find_last_of('/') + 1);
  rec.windowsPath = options.windowsPath.empty() ? WindowsPathOf(HostFolder() + "/" + file_name) : options.windowsPath;
  rec.name = rec.windowsPath.substr(rec.windowsPath.find_last_of("\\/") + 1);
  rec.base = img->base;
  rec.size = img->size;
  rec.image = img;
  RegisterModule(rec);
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_images.push_back(img);
  }
  Trace("loaded %s at 0x%X (preferred 0x%X, %d fixups applied)", rec.name.c_str(), img->base, pe.imageBase,
        img->relocated ? img->relocationCount : 0);
  return img;
}

int CallEntry(LoadedImage& img, uint32_t reason) {
  EnterWindowsThread();
  void* module = reinterpret_cast<void*>(img.base);
  if (img.hasTls)
    for (uint32_t cb : img.tls.callbacks) reinterpret_cast<TlsCallbackFn>(cb)(module, reason, nullptr);
  // Callbacks run for every reason before the entry; an image with no entry point reports 1.
  uint32_t entry = img.EntryAddress();
  if (!entry) return 1;
  return reinterpret_cast<EntryFn>(entry)(module, reason, nullptr);
}

void NotifyThread(uint32_t reason) {
  // Copied under the lock and called outside it, so entry code runs without g_mutex held.
  std::vector<LoadedImage*> images;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    images = g_images;
  }
  for (LoadedImage* img : images) CallEntry(*img, reason);
}

LoadedImage* LoadAndAttach(const std::string& hostPath, const LoadOptions& options, std::string& error,
                           int& entryResult) {
  LoadedImage* img = LoadImage(hostPath, options, error);
  if (!img) return nullptr;
  // The entry result is only handed back; a zero leaves the image loaded and registered.
  entryResult = CallEntry(*img, win::kDllProcessAttach);
  return img;
}

}  // namespace dllhost
