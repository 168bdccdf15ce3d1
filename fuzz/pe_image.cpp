// The checker's road through a hostile file: the PE image, the version
// markers and both profiles' verification. The first input byte picks the
// mode: even, the rest of the input is the file; odd, the rest patches a
// golden executable written from the profile tables (bit 1: Steam instead of
// 1.0 EN; bit 2: the first four bytes cut the file to a length), five bytes
// a patch (offset u32, value). The golden files are built once and patched
// in place, each patch undone after the run, and the image maps addresses
// lazily: a run costs what its input touches, not the 3 MB file.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <span>
#include <string>
#include <utility>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/asan_interface.h>
#endif
#endif

#include "checker/pe_file_image.h"
#include "profiles/executable_profiles.h"
#include "profiles/match_profile.h"
#include "sim/profile_image.h"

using namespace checker;
using namespace profiles;
using namespace sim;

namespace {

uint32_t LoadU32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// The bytes past a cut stay in the golden buffer; marked unreadable, a read
// beyond the cut is still caught.
void Poison(std::span<const uint8_t> bytes, bool unreadable) {
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
  if (unreadable)
    __asan_poison_memory_region(bytes.data(), bytes.size());
  else
    __asan_unpoison_memory_region(bytes.data(), bytes.size());
#endif
#endif
  (void)bytes;
  (void)unreadable;
}

void Check(std::span<const uint8_t> file) {
  try {
    PeFileImage image(file);
    volatile uint32_t markers = LoadU32(image.At(0x666BA0)) ^ LoadU32(image.At(0x667C40)) ^ LoadU32(image.At(0x667BF0));
    (void)markers;
    for (const ExecutableProfile* profile : ExecutableProfiles()) {
      std::string message;
      MatchProfile(*profile, image, message);
    }
    std::string message;
    MatchMenuBinding(MenuBinding10En, image, message);
    MatchMenuBinding(MenuBindingSteam, image, message);
  } catch (const std::exception&) {
  }
}

// A golden file to patch, and what each patch overwrote.
struct Workbench {
  std::vector<uint8_t> file[2] = {sim::PeFileOf(sim::ProfileImageBuffer(sim::Build::En10)),
                                  sim::PeFileOf(sim::ProfileImageBuffer(sim::Build::Steam))};
  std::vector<std::pair<size_t, uint8_t>> undo;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t mode = data[0];
  data++;
  size--;
  if ((mode & 1) == 0) {
    Check(std::span<const uint8_t>(data, size));
    return 0;
  }
  static Workbench bench;
  std::vector<uint8_t>& file = bench.file[(mode >> 1) & 1];
  size_t length = file.size();
  if ((mode & 4) && size >= 4) {
    length = LoadU32(data) % (file.size() + 1);
    data += 4;
    size -= 4;
  }
  bench.undo.clear();
  for (; size >= 5 && length > 0; data += 5, size -= 5) {
    const size_t at = LoadU32(data) % length;
    bench.undo.emplace_back(at, file[at]);
    file[at] = data[4];
  }
  const std::span<const uint8_t> cut(file.data() + length, file.size() - length);
  Poison(cut, true);
  Check(std::span<const uint8_t>(file.data(), length));
  Poison(cut, false);
  for (auto it = bench.undo.rbegin(); it != bench.undo.rend(); ++it) file[it->first] = it->second;
  return 0;
}
