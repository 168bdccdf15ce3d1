#pragma once
// The golden bytes of the supported executables, written from the plug-in's
// own profile tables: into the mapped synthetic game (the plug-in's verifier
// reads live memory) and into a PE32 file (the checker reads files). One
// generator, two outputs.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "sim/synthetic_game.h"

namespace sim {

struct ImageWrite {
  uint32_t address;
  std::vector<uint8_t> bytes;
};

// Every byte the build's executable is expected to hold: its version marker,
// the profile's vtable entries, call sites, signatures and light calls, the
// menu binding, and the start-up's own checks. The 1.1 EN variant is the
// 1.0 EN layout moved 4 KB up (code and data alike), under the 1.1 EN marker,
// so that neither profile matches. Aborts when two rows disagree on a byte.
// With a relocation the writes are the image as a loader lays it out at the
// preferred base + relocation: every address and every stored code address
// (vtable entries) moves; call displacements stay.
std::vector<ImageWrite> ProfileImageWrites(Build build, uint32_t relocation = 0);

// Writes them into the mapped game. The event sites then call the targets
// the profile names; the game's fakes of the event targets move with them,
// so events keep firing.
void WriteProfileImage(SyntheticGame& game);

// The golden image as a buffer of kImageEnd - kImageBase bytes at kImageBase.
std::vector<uint8_t> ProfileImageBuffer(Build build);

// The address at which the 1.1 EN variant holds what 1.0 EN holds at `a`.
constexpr uint32_t kEn11Shift = 0x1000;

// A PE32 file of an image.
struct PeSection {
  uint32_t rva;
  uint32_t size;  // virtual and raw size
};
// Runs of 4 KB pages (after the header page) that hold a non-zero byte;
// runs closer than mergeGap bytes are merged.
std::vector<PeSection> NonZeroSections(std::span<const uint8_t> image, uint32_t mergeGap = 0x10000);
std::vector<uint8_t> BuildPeFile(std::span<const uint8_t> image, uint32_t imageBase,
                                 std::span<const PeSection> sections);
std::vector<uint8_t> PeFileOf(std::span<const uint8_t> image);  // at kImageBase, NonZeroSections
std::vector<uint8_t> PeFileOf(const SyntheticGame& game);

// Offsets of the header fields in the files BuildPeFile writes, for tests
// that break a file by hand.
namespace pe {
constexpr uint32_t kPeHeader = 0x40;  // e_lfanew
constexpr uint32_t kMachine = kPeHeader + 4;
constexpr uint32_t kSectionCount = kPeHeader + 6;
constexpr uint32_t kOptionalHeaderSize = kPeHeader + 20;
constexpr uint32_t kOptionalHeader = kPeHeader + 24;
constexpr uint32_t kMagic = kOptionalHeader;
constexpr uint32_t kImageBase = kOptionalHeader + 28;
constexpr uint32_t kSizeOfImage = kOptionalHeader + 56;
constexpr uint32_t kSizeOfHeaders = kOptionalHeader + 60;
constexpr uint32_t kSectionTable = kOptionalHeader + 0xE0;
constexpr uint32_t kSectionHeaderSize = 40;
// Within a section header.
constexpr uint32_t kVirtualSize = 8, kVirtualAddress = 12, kRawSize = 16, kRawPointer = 20;
}  // namespace pe

void PutU16(std::vector<uint8_t>& file, uint32_t offset, uint16_t v);
void PutU32(std::vector<uint8_t>& file, uint32_t offset, uint32_t v);
uint32_t GetU32(std::span<const uint8_t> file, uint32_t offset);

// A file in a fresh temporary folder of the test process.
std::string TempPath(const std::string& name);
bool WriteBinaryFile(const std::string& path, std::span<const uint8_t> bytes);

}  // namespace sim
