/*
 * Maps a PE32 x86 file's headers and sections to runs, each pairing a range of image offsets with
 * a file offset, and answers reads of the laid-out image from those runs without building it. The
 * constructor checks the headers and adds the header run first, then each section that fits.
 * ByteAt, At and LayOut all let a later run cover an earlier one. At points straight into the file
 * when one run holds all 16 bytes, and otherwise into a window kept in assembled_.
 */
#include "checker/pe_file_image.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace checker {

namespace {

// Assembles the value little-endian, with byte i shifted by 8*i, so bytes 4D 5A read as uint16_t
// 0x5A4D. The bounds test subtracts rather than adds, so offset + sizeof(T) cannot overflow.
template <class T>
T ReadFileValue(std::span<const uint8_t> file, uint64_t offset) {
  if (offset > file.size() || file.size() - offset < sizeof(T)) throw std::runtime_error("truncated file");
  T v = 0;
  for (size_t i = 0; i < sizeof(T); ++i) v = static_cast<T>(v | static_cast<T>(file[offset + i]) << (8 * i));
  return v;
}

}  // namespace

uint32_t ReadFileU32(std::span<const uint8_t> file, uint64_t offset) { return ReadFileValue<uint32_t>(file, offset); }
uint16_t ReadFileU16(std::span<const uint8_t> file, uint64_t offset) { return ReadFileValue<uint16_t>(file, offset); }

PeFileImage::PeFileImage(std::span<const uint8_t> file) : file_(file) {
  // At least 64 bytes are needed because the PE header's offset is read from bytes 60 to 63.
  if (file.size() < 64 || file[0] != 'M' || file[1] != 'Z') throw std::runtime_error("not an MZ/PE file");

  const uint64_t peHeader = ReadFileU32(file, 60);
  if (ReadFileU32(file, peHeader) != 0x00004550) throw std::runtime_error("missing PE signature");
  if (ReadFileU16(file, peHeader + 4) != 0x014C) throw std::runtime_error("not a 32-bit x86 executable");
  const uint16_t sectionCount = ReadFileU16(file, peHeader + 6);
  const uint16_t optionalHeaderSize = ReadFileU16(file, peHeader + 20);
  const uint64_t opt = peHeader + 24;
  if (ReadFileU16(file, opt) != 0x010B) throw std::runtime_error("not a PE32 image");

  imageBase_ = ReadFileU32(file, opt + 28);
  const uint32_t sizeOfImage = ReadFileU32(file, opt + 56);
  const uint32_t sizeOfHeaders = ReadFileU32(file, opt + 60);
  if (sizeOfImage < 1 || sizeOfImage > kMaxImageSize) throw std::runtime_error("implausible image size");
  sizeOfImage_ = sizeOfImage;

  // The header run is cut to the smallest of the file, the declared header size and the image, so
  // it stays inside both.
  const uint64_t headerBytes = std::min<uint64_t>({file.size(), sizeOfHeaders, sizeOfImage});
  if (headerBytes > 0) runs_.push_back({0, headerBytes, 0});

  const uint64_t firstSection = opt + optionalHeaderSize;
  for (uint32_t i = 0; i < sectionCount; ++i) {
    const uint64_t header = firstSection + 40ull * i;
    const uint32_t virtualSize = ReadFileU32(file, header + 8);
    const uint32_t virtualAddress = ReadFileU32(file, header + 12);
    const uint32_t rawSize = ReadFileU32(file, header + 16);
    const uint32_t rawPointer = ReadFileU32(file, header + 20);
    // Only the smaller of the virtual and raw sizes is mapped, and a zero virtual size means the
    // raw size. For example, virtualSize 0x800 with rawSize 0x1000 maps 0x800 bytes, and the rest
    // stays zero.
    const uint64_t n = (virtualSize > 0 && virtualSize < rawSize) ? virtualSize : rawSize;
    // A section that does not fit the file or the image is left as zeros.
    if (rawPointer > file.size() || n > file.size() - rawPointer) continue;
    // This keeps every run's end within sizeOfImage, which LayOut's memcpy relies on.
    if (uint64_t(virtualAddress) + n > sizeOfImage) continue;
    if (n > 0) runs_.push_back({virtualAddress, virtualAddress + n, rawPointer});
  }
}

uint8_t PeFileImage::ByteAt(uint64_t offset) const {
  // Walked from the back so that a later section overlapping an earlier one, or the headers, wins.
  for (auto r = runs_.rbegin(); r != runs_.rend(); ++r)
    if (offset >= r->begin && offset < r->end) return file_[r->file + (offset - r->begin)];
  return 0;
}

const uint8_t* PeFileImage::At(uint32_t address) const {
  if (address < imageBase_ || uint64_t(address - imageBase_) + kReadableSpan > sizeOfImage_)
    throw std::runtime_error("address outside the executable image");
  const uint64_t begin = address - imageBase_, end = begin + kReadableSpan;
  // The last run written over any of the sixteen bytes: when it holds all of
  // them, they are the file's own, in one piece.
  static constexpr uint8_t kZeros[kReadableSpan] = {};
  bool touched = false;
  // Only the last run overlapping [begin, end) decides. If it spans the window, the file's bytes
  // are used directly. If it covers only part, the rest may come from earlier runs or zeros, so
  // the window is built byte by byte.
  for (auto r = runs_.rbegin(); r != runs_.rend(); ++r) {
    if (r->end <= begin || r->begin >= end) continue;
    if (r->begin <= begin && end <= r->end) return file_.data() + r->file + (begin - r->begin);
    touched = true;
    break;
  }
  if (!touched) return kZeros;
  // A deque keeps earlier windows at fixed addresses as new ones are added.
  std::array<uint8_t, kReadableSpan>& window = assembled_.emplace_back();
  for (uint32_t i = 0; i < kReadableSpan; ++i) window[i] = ByteAt(begin + i);
  return window.data();
}

std::vector<uint8_t> PeFileImage::LayOut() const {
  std::vector<uint8_t> image(sizeOfImage_, 0);
  for (const Run& r : runs_)
    std::memcpy(image.data() + r.begin, file_.data() + r.file, static_cast<size_t>(r.end - r.begin));
  return image;
}

}  // namespace checker
