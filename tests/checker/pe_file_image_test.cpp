/*
 * Checks that checker::PeFileImage turns a 32-bit PE file into the bytes of its loaded image. Each
 * test starts from a small valid file built by sim::BuildPeFile and patches header fields with
 * PutU16/PutU32. It then expects either the exact runtime_error message from the constructor, or
 * that LayOut() and the sixteen-byte At() windows match an expected image. EagerLayout rebuilds
 * that image step by step, so that randomized section tables can be compared against it. The last
 * tests pin the At() address range at the image edges and the bounds checks of
 * ReadFileU32/ReadFileU16.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "checker/pe_file_image.h"
#include "sim/profile_image.h"

using namespace checker;
using namespace sim;

namespace {

using sim::GetU32;
using sim::PutU16;
using sim::PutU32;
namespace pe = sim::pe;

// At() takes addresses rather than RVAs, so the tests add this base to every offset they read.
constexpr uint32_t kBase = 0x400000;
// Three 0x1000 pages: the headers, the one section, and a trailing page that no section fills and
// so stays zero.
constexpr uint32_t kImageSize = 0x3000;

// A small image with one section at RVA 0x1000 whose bytes are 1, 2, 3, ...
std::vector<uint8_t> SmallImage() {
  std::vector<uint8_t> image(kImageSize, 0);
  // i % 251 + 1 keeps every section byte in 1..251 and never 0, so any byte that failed to reach
  // the image shows up as a zero. For example, i = 250 gives 251 and i = 251 wraps back to 1.
  for (uint32_t i = 0; i < 0x1000; ++i) image[0x1000 + i] = static_cast<uint8_t>(i % 251 + 1);
  return image;
}

std::vector<uint8_t> SmallFile() {
  std::vector<uint8_t> image = SmallImage();
  // The section's two fields are both 0x1000, so the section sits at RVA 0x1000 and fills exactly
  // the second page.
  const sim::PeSection sections[] = {{0x1000, 0x1000}};
  return sim::BuildPeFile(image, kBase, sections);
}

// File offset of the first section header; adding a field offset to it patches that one entry.
constexpr uint32_t kSection0 = pe::kSectionTable;

// Folds construction into a string, empty on success and otherwise the runtime_error text, so that
// cases can compare messages with EXPECT_EQ. Exceptions of any other type escape and fail the
// test.
std::string ErrorOf(const std::vector<uint8_t>& file) {
  try {
    checker::PeFileImage image(file);
    return "";
  } catch (const std::runtime_error& e) {
    return e.what();
  }
}

TEST(PeFileImage, RefusesBadFilesWithTheirMessage) {
  using Edit = std::function<void(std::vector<uint8_t>&)>;
  // The cases cover a short or empty file, e_lfanew placed so the 4-byte signature cannot fit
  // (including near 2^32, where adding offsets would wrap), a wrong machine or magic, image sizes
  // of 0 and just over the limit, and section tables pushed past the end.
  struct Case {
    const char* what;
    Edit edit;
    const char* error;
  } cases[] = {
      {"63 bytes", [](auto& f) { f.resize(63); }, "not an MZ/PE file"},
      {"no MZ", [](auto& f) { std::swap(f[0], f[1]); }, "not an MZ/PE file"},
      {"empty", [](auto& f) { f.clear(); }, "not an MZ/PE file"},
      {"e_lfanew past the end", [](auto& f) { PutU32(f, 60, static_cast<uint32_t>(f.size())); }, "truncated file"},
      {"e_lfanew at the last 3 bytes", [](auto& f) { PutU32(f, 60, static_cast<uint32_t>(f.size() - 3)); },
       "truncated file"},
      {"e_lfanew near 4 GB", [](auto& f) { PutU32(f, 60, 0xFFFFFFFE); }, "truncated file"},
      {"no PE signature", [](auto& f) { f[pe::kPeHeader + 2] = 1; }, "missing PE signature"},
      {"64-bit machine", [](auto& f) { PutU16(f, pe::kMachine, 0x8664); }, "not a 32-bit x86 executable"},
      {"PE32+", [](auto& f) { PutU16(f, pe::kMagic, 0x020B); }, "not a PE32 image"},
      {"image size 0", [](auto& f) { PutU32(f, pe::kSizeOfImage, 0); }, "implausible image size"},
      {"image size 0x10000001", [](auto& f) { PutU32(f, pe::kSizeOfImage, 0x10000001); }, "implausible image size"},
      {"section table past the end", [](auto& f) { PutU16(f, pe::kSectionCount, 0xFFFF); }, "truncated file"},
      {"optional header size sends the table past the end",
       [](auto& f) { PutU16(f, pe::kOptionalHeaderSize, 0xFFFF); }, "truncated file"},
      {"file cut inside the optional header", [](auto& f) { f.resize(pe::kSizeOfImage + 2); }, "truncated file"},
  };
  // Every case edits a fresh SmallFile, so edits never add up, and the streamed c.what names the
  // case that failed.
  for (const Case& c : cases) {
    std::vector<uint8_t> f = SmallFile();
    c.edit(f);
    EXPECT_EQ(ErrorOf(f), c.error) << c.what;
  }
}

TEST(PeFileImage, LaysOutHeadersAndSections) {
  std::vector<uint8_t> f = SmallFile();
  checker::PeFileImage image(f);
  EXPECT_EQ(image.ImageBase(), kBase);
  ASSERT_EQ(image.SizeOfImage(), kImageSize);
  // The expected image is the counting pattern with the header page replaced by the file's own
  // leading bytes.
  std::vector<uint8_t> expected = SmallImage();
  // The headers are the file's first SizeOfHeaders bytes.
  uint32_t headers = GetU32(f, pe::kSizeOfHeaders);
  // The header length is read from the file rather than assumed, so the comparison follows
  // whatever BuildPeFile wrote.
  std::copy(f.begin(), f.begin() + headers, expected.begin());
  // The window loop below steps by 13 rather than 16, so windows start at many alignments and some
  // of them straddle the header/section edge at 0x1000.
  EXPECT_EQ(image.LayOut(), expected);
  // Read where they lie, sixteen bytes at a time, they are the same bytes.
  for (uint32_t at = 0; at + 16 <= kImageSize; at += 13)
    EXPECT_TRUE(std::equal(expected.begin() + at, expected.begin() + at + 16, image.At(kBase + at))) << at;
}

TEST(PeFileImage, SectionsThatDoNotFitAreLeftAsZeros) {
  using Edit = std::function<void(std::vector<uint8_t>&)>;
  // copied is how many leading section bytes appear at RVA 0x1000; everything after them must be
  // zero. One example: a VA of kImageSize - 0xFFF = 0x2001 plus 0x1000 ends one byte past 0x3000,
  // so the whole section is skipped. Another: 0xFFFFF800 + 0x1000 would wrap in 32-bit arithmetic
  // to 0x800, which is inside the image, yet that case still expects 0.
  struct Case {
    const char* what;
    Edit edit;
    uint32_t copied;  // bytes of the section that reach the image
  } cases[] = {
      {"as written", [](auto&) {}, 0x1000},
      {"virtual size 0 copies the raw size", [](auto& f) { PutU32(f, kSection0 + pe::kVirtualSize, 0); }, 0x1000},
      {"virtual size below the raw size", [](auto& f) { PutU32(f, kSection0 + pe::kVirtualSize, 0x10); }, 0x10},
      {"virtual size above the raw size copies the raw size",
       [](auto& f) { PutU32(f, kSection0 + pe::kVirtualSize, 0x2000); }, 0x1000},
      {"raw data runs past the end of the file", [](auto& f) { f.resize(f.size() - 1); }, 0},
      {"raw pointer past the end", [](auto& f) { PutU32(f, kSection0 + pe::kRawPointer, 0xFFFFFFF0); }, 0},
      {"raw size near 4 GB",
       [](auto& f) {
         // With virtual size 0 the raw size is the byte count, and 0xFFFFF0F0-scale counts far
         // exceed the file, so nothing is copied. In the next case, a virtual size of 0x1000 is
         // below the raw size and is used instead, and the raw size goes unchecked.
         PutU32(f, kSection0 + pe::kVirtualSize, 0);
         PutU32(f, kSection0 + pe::kRawSize, 0xFFFFFFF0);
       },
       0},
      {"raw size near 4 GB under a fitting virtual size",
       [](auto& f) { PutU32(f, kSection0 + pe::kRawSize, 0xFFFFFFF0); }, 0x1000},
      {"virtual address past the image",
       [](auto& f) { PutU32(f, kSection0 + pe::kVirtualAddress, kImageSize - 0xFFF); }, 0},
      {"virtual address near 4 GB", [](auto& f) { PutU32(f, kSection0 + pe::kVirtualAddress, 0xFFFFF800); }, 0},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> f = SmallFile();
    c.edit(f);
    // The constructor must not throw for any of these: a section that does not fit is skipped
    // rather than rejected.
    checker::PeFileImage image(f);
    const std::vector<uint8_t> laidOut = image.LayOut();
    std::vector<uint8_t> section(laidOut.begin() + 0x1000, laidOut.begin() + 0x2000);
    std::vector<uint8_t> expected = SmallImage();
    // For example, copied = 0x10 gives the pattern bytes 1..16 followed by 0xFF0 zeros.
    std::vector<uint8_t> want(expected.begin() + 0x1000, expected.begin() + 0x1000 + c.copied);
    want.resize(0x1000, 0);
    // The window loop runs from 0xFF0 to 0x2000 one byte at a time, so windows cross both edges of
    // the section; the last one covers 0x2000..0x200F.
    EXPECT_EQ(section, want) << c.what;
    // Each window across the section's edges reads the laid-out bytes.
    for (uint32_t at = 0xFF0; at <= 0x2000; at += 1)
      EXPECT_TRUE(std::equal(laidOut.begin() + at, laidOut.begin() + at + 16, image.At(kBase + at))) << c.what << at;
  }
}

// The layout the loader makes, written out eagerly the plain way: zeros, the
// headers, then every section that fits, in table order.
std::vector<uint8_t> EagerLayout(const std::vector<uint8_t>& file) {
  // Reads fields without validation, so it expects a file whose headers PeFileImage would accept.
  const uint32_t sizeOfImage = GetU32(file, pe::kSizeOfImage);
  std::vector<uint8_t> image(sizeOfImage, 0);
  // Clamping to the smallest of the file size, SizeOfHeaders and the image size keeps this copy
  // inside both buffers.
  const uint32_t headers = std::min<uint32_t>({static_cast<uint32_t>(file.size()), GetU32(file, pe::kSizeOfHeaders),
                                               sizeOfImage});
  std::copy(file.begin(), file.begin() + headers, image.begin());
  // Masking keeps only the 16-bit section-count field out of the 32-bit read.
  const uint32_t count = GetU32(file, pe::kSectionCount) & 0xFFFF;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t h = pe::kSectionTable + pe::kSectionHeaderSize * i;
    const uint32_t vs = GetU32(file, h + pe::kVirtualSize), va = GetU32(file, h + pe::kVirtualAddress);
    const uint32_t raw = GetU32(file, h + pe::kRawSize), at = GetU32(file, h + pe::kRawPointer);
    // n is the virtual size only when 0 < vs < raw, and otherwise the raw size. For example, vs
    // 0x10 with raw 0x1000 gives 0x10, while vs 0 or vs 0x2000 gives 0x1000.
    const uint64_t n = (vs > 0 && vs < raw) ? vs : raw;
    // at > size is tested first so that size - at cannot underflow, and va + n is summed in 64
    // bits so it cannot wrap. A failing section is skipped whole.
    if (at > file.size() || n > file.size() - at || uint64_t(va) + n > sizeOfImage) continue;
    // Later sections overwrite earlier ones where they overlap, which is why the copy follows
    // table order.
    std::copy(file.begin() + at, file.begin() + at + static_cast<std::ptrdiff_t>(n), image.begin() + va);
  }
  return image;
}

// Sections that overlap, stop short of their virtual size, run past the file
// or the image, in random tables (a fixed seed): every sixteen-byte window
// the image hands out, and its whole layout, are the eager layout's bytes.
TEST(PeFileImage, ReadsWhatTheEagerLayoutHolds) {
  // A fixed seed makes all 200 rounds reproducible.
  uint32_t seed = 99;
  auto next = [&](uint32_t below) {
    // A linear congruential step. Only the upper 24 bits are used, because the low bits of such a
    // generator repeat quickly; `below` must be nonzero.
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % below;
  };
  for (int round = 0; round < 200; ++round) {
    std::vector<uint8_t> f = SmallFile();
    // Between one and four sections per round.
    const uint32_t count = 1 + next(4);
    // The file grows to hold the whole table, plus up to 0x17FF extra bytes of raw data.
    f.resize(std::max<size_t>(f.size(), pe::kSectionTable + pe::kSectionHeaderSize * count) + next(0x1800));
    // The section fields written below overwrite any random bytes that land on them.
    for (size_t i = 0x400; i < f.size(); ++i) f[i] = static_cast<uint8_t>(next(256));
    PutU16(f, pe::kSectionCount, static_cast<uint16_t>(count));
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t h = pe::kSectionTable + pe::kSectionHeaderSize * i;
      // VAs run up to 0xFF bytes past the image, and raw pointers up to 0xFF past the file, so
      // some sections fail each fit check.
      PutU32(f, h + pe::kVirtualAddress, next(kImageSize + 0x100));
      PutU32(f, h + pe::kRawSize, next(0x1400));
      // The virtual size is 0 in roughly a third of sections, which exercises the fall-back to the
      // raw size.
      PutU32(f, h + pe::kVirtualSize, next(3) == 0 ? 0 : next(0x1400));
      PutU32(f, h + pe::kRawPointer, next(static_cast<uint32_t>(f.size()) + 0x100));
    }
    const std::vector<uint8_t> expected = EagerLayout(f);
    checker::PeFileImage image(f);
    ASSERT_EQ(image.LayOut(), expected) << round;
    for (int probe = 0; probe < 300; ++probe) {
      // at is at most kImageSize - 16, so every window ends inside the image.
      const uint32_t at = next(kImageSize - 15);
      ASSERT_TRUE(std::equal(expected.begin() + at, expected.begin() + at + 16, image.At(kBase + at)))
          << round << " " << at;
    }
  }
}

TEST(PeFileImage, LargestImageSizeIsAccepted) {
  std::vector<uint8_t> f = SmallFile();
  // The largest accepted size, while kMaxImageSize + 1 fails in the earlier case; the file itself
  // stays far smaller than the image.
  PutU32(f, pe::kSizeOfImage, PeFileImage::kMaxImageSize);
  checker::PeFileImage image(f);
  EXPECT_EQ(image.SizeOfImage(), PeFileImage::kMaxImageSize);
  // The first section byte is 1 (i = 0 maps to 0 % 251 + 1).
  EXPECT_EQ(image.At(kBase + 0x1000)[0], 1);
}

TEST(PeFileImage, AtGivesSixteenBytesOrThrows) {
  std::vector<uint8_t> f = SmallFile();
  checker::PeFileImage image(f);
  const std::vector<uint8_t> laidOut = image.LayOut();
  EXPECT_TRUE(std::equal(laidOut.begin(), laidOut.begin() + 16, image.At(kBase)));
  // The last valid window starts 16 bytes before the image end.
  EXPECT_TRUE(std::equal(laidOut.end() - 16, laidOut.end(), image.At(kBase + kImageSize - 16)));
  // One past the last valid start, one below the base, the end itself, 0 and 0xFFFFFFFF: each must
  // throw.
  for (uint32_t bad : {kBase + kImageSize - 15, kBase - 1, kBase + kImageSize, 0u, 0xFFFFFFFFu}) {
    try {
      image.At(bad);
      // Reached only if At returned instead of throwing.
      ADD_FAILURE() << std::hex << bad;
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "address outside the executable image");
    }
  }
  // An image that ends at the top of the address space.
  PutU32(f, pe::kImageBase, 0xFFFFD000);
  checker::PeFileImage top(f);
  EXPECT_NO_THROW(top.At(0xFFFFFFF0));
  EXPECT_THROW(top.At(0xFFFFFFF1), std::runtime_error);
}

TEST(PeFileImage, ReadFileValuesAreBoundsChecked) {
  const std::vector<uint8_t> f = {1, 2, 3, 4, 5};
  // Little-endian: the bytes 1, 2, 3, 4 read as 0x04030201.
  EXPECT_EQ(checker::ReadFileU32(f, 0), 0x04030201u);
  EXPECT_EQ(checker::ReadFileU32(f, 1), 0x05040302u);
  EXPECT_EQ(checker::ReadFileU16(f, 3), 0x0504u);
  // Offset 2 would need bytes 2..5 of a five-byte file, one byte too many.
  EXPECT_THROW(checker::ReadFileU32(f, 2), std::runtime_error);
  EXPECT_THROW(checker::ReadFileU16(f, 4), std::runtime_error);
  // An offset near 2^64, where offset + 4 wraps around, must still be refused.
  EXPECT_THROW(checker::ReadFileU32(f, 0xFFFFFFFFFFFFFFFEull), std::runtime_error);
}

}  // namespace
