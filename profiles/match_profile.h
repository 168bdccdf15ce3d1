#pragma once
// The verifier of an executable profile and of a menu binding, generic over
// the image reader so that the plug-in runs it over live game memory and the
// offline checker over the bytes of the executable file.
//
// A reader offers two operations:
//   const uint8_t* Bytes(uint32_t address, size_t length)
//       the bytes of the image at a game address of the build (at least
//       `length`, never more than 16, are read); may throw, and the exception
//       passes through the verifier untouched;
//   uint32_t Entry(uint32_t address)
//       a code address of the build as the image stores it in a vtable slot
//       (rebased in the running game, unchanged in the file).
// The verifier neither throws nor catches.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "profiles/profile_types.h"

namespace profiles {

namespace detail {

inline std::string Hex8(uint32_t value) {
  char buffer[12];
  std::snprintf(buffer, sizeof(buffer), "%08X", static_cast<unsigned>(value));
  return buffer;
}

template <class Reader>
uint32_t ReadImageU32(Reader& reader, uint32_t address) {
  uint32_t v;
  std::memcpy(&v, reader.Bytes(address, 4), 4);
  return v;
}

// An E8 call at the site whose destination, in build addresses with
// wrap-around, is the target.
template <class Reader>
bool CallReaches(Reader& reader, uint32_t site, uint32_t target) {
  const uint8_t* p = reader.Bytes(site, 5);
  if (p[0] != 0xE8) return false;
  uint32_t displacement;
  std::memcpy(&displacement, p + 1, 4);
  return site + 5u + displacement == target;
}

template <class Reader>
bool SignatureMatches(Reader& reader, const ProfileSignature& row) {
  return std::memcmp(reader.Bytes(row.address, row.length), row.bytes, row.length) == 0;
}

// A vtable slot holding the expected entry.
template <class Reader>
bool SlotHolds(Reader& reader, uint32_t vtable, uint32_t offset, uint32_t expected) {
  return ReadImageU32(reader, vtable + offset) == reader.Entry(expected);
}

inline constexpr const char* kProfileVehicleNames[] = {"CAutomobile", "CBoat", "CHeli", "CPlane", "CBike"};

}  // namespace detail

// True when every check of the profile passes; otherwise false with the first
// mismatch in `message`.
template <class Reader>
bool MatchProfile(const ExecutableProfile& profile, Reader& reader, std::string& message) {
  using namespace detail;
  const std::string differs = std::string(" differs from the verified ") + profile.name + " executable";

  for (int i = 0; i < kProfileVehicleCount; ++i) {
    const ProfileVehicleVtable& v = profile.vehicles[i];
    if (!SlotHolds(reader, v.vtable, 0x30, v.preRender) || !SlotHolds(reader, v.vtable, 0x34, v.render)) {
      message = std::string(kProfileVehicleNames[i]) + " vtable at " + Hex8(v.vtable) + differs;
      return false;
    }
  }

  struct Slot {
    uint32_t index;
    uint32_t expected;
    const char* name;
  };
  const Slot cutsceneSlots[] = {
      {2, profile.cutsceneDestructor, "CCutsceneObject destructor"},
      {6, profile.cutsceneDeleteRwObject, "CCutsceneObject::DeleteRwObject"},
      {13, profile.cutsceneRender, "CCutsceneObject::Render"},
  };
  for (const Slot& s : cutsceneSlots) {
    if (!SlotHolds(reader, profile.cutsceneVtable, 4 * s.index, s.expected)) {
      message = std::string(s.name) + " vtable slot " + std::to_string(s.index) + " at " +
                Hex8(profile.cutsceneVtable) + differs;
      return false;
    }
  }

  for (uint32_t i = 0; i < profile.callSiteCount; ++i) {
    const ProfileCallSite& row = profile.callSites[i];
    if (!CallReaches(reader, row.site, row.target)) {
      message = std::string(row.name) + " at " + Hex8(row.site) + " does not call " + Hex8(row.target);
      return false;
    }
  }

  for (uint32_t i = 0; i < profile.signatureCount; ++i) {
    const ProfileSignature& row = profile.signatures[i];
    if (!SignatureMatches(reader, row)) {
      message = std::string("signature mismatch: ") + row.name + " at " + Hex8(row.address);
      return false;
    }
  }

  for (uint32_t i = 0; i < profile.lightCount; ++i) {
    const LightCallSite& row = profile.lights[i];
    if (!CallReaches(reader, row.site, row.target)) {
      message = "automobile light callsite at " + Hex8(row.site) + " does not call " + Hex8(row.target);
      return false;
    }
  }
  return true;
}

// True when every call site and signature of the menu binding passes;
// otherwise false with the first mismatch in `message`.
template <class Reader>
bool MatchMenuBinding(const MenuBinding& binding, Reader& reader, std::string& message) {
  using namespace detail;
  for (uint32_t i = 0; i < binding.callSiteCount; ++i) {
    const ProfileCallSite& row = binding.callSites[i];
    if (!CallReaches(reader, row.site, row.target)) {
      message = std::string("menu: ") + row.name + " at " + Hex8(row.site) + " does not call " + Hex8(row.target);
      return false;
    }
  }
  for (uint32_t i = 0; i < binding.signatureCount; ++i) {
    const ProfileSignature& row = binding.signatures[i];
    if (!SignatureMatches(reader, row)) {
      message = std::string("menu signature mismatch: ") + row.name + " at " + Hex8(row.address);
      return false;
    }
  }
  return true;
}

}  // namespace profiles
