// The checker's road through a hostile file: the PE image, the version
// markers and both profiles' verification. The first input byte picks the
// mode: even, the rest of the input is the file; odd, the rest patches a
// golden executable written from the profile tables (bit 1: Steam instead of
// 1.0 EN; bit 2: the first four bytes cut the file to a length), five bytes
// a patch (offset u32, value).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "checker/pe_file_image.h"
#include "profiles/executable_profiles.h"
#include "profiles/match_profile.h"
#include "sim/profile_image.h"

using namespace checker;
using namespace profiles;
using namespace sim;

namespace {

// Images above this size only cost time here: their layout is the same code
// path as a small one (the largest size is covered by the unit tests).
constexpr uint32_t kLargestFuzzedImage = 64u << 20;

uint32_t LoadU32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

bool TooLargeToFuzz(const std::vector<uint8_t>& file) {
  try {
    uint64_t opt = uint64_t(ReadFileU32(file, 60)) + 24;
    return ReadFileU32(file, opt + 56) > kLargestFuzzedImage;
  } catch (const std::exception&) {
    return false;
  }
}

void Check(const std::vector<uint8_t>& file) {
  if (TooLargeToFuzz(file)) return;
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t mode = data[0];
  data++;
  size--;
  if ((mode & 1) == 0) {
    Check(std::vector<uint8_t>(data, data + size));
    return 0;
  }
  static const std::vector<uint8_t> golden[2] = {
      sim::PeFileOf(sim::ProfileImageBuffer(sim::Build::En10)),
      sim::PeFileOf(sim::ProfileImageBuffer(sim::Build::Steam)),
  };
  std::vector<uint8_t> file = golden[(mode >> 1) & 1];
  if ((mode & 4) && size >= 4) {
    file.resize(LoadU32(data) % (file.size() + 1));
    data += 4;
    size -= 4;
  }
  for (; size >= 5 && !file.empty(); data += 5, size -= 5) file[LoadU32(data) % file.size()] = data[4];
  Check(file);
  return 0;
}
