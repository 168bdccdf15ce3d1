#pragma once
// A PE32 executable read the way the Windows loader places its headers and
// sections, from the bytes of the file, so that game addresses can be read
// as the executable stores them for its preferred base. Nothing is laid out
// up front: an address is mapped to the file through the section table when
// it is read, so a verdict costs the reads it makes rather than the image's
// size. The file is treated as hostile: every offset is computed in 64 bits
// and every read is bounds-checked. Failures are std::runtime_error with a
// fixed message.
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <vector>

namespace checker {

// The little-endian value at a file offset; throws "truncated file" unless
// the whole value lies inside the file.
uint32_t ReadFileU32(std::span<const uint8_t> file, uint64_t offset);
uint16_t ReadFileU16(std::span<const uint8_t> file, uint64_t offset);

class PeFileImage {
 public:
  static constexpr uint32_t kMaxImageSize = 0x10000000;
  // Every address At accepts has this many readable bytes behind it.
  static constexpr uint32_t kReadableSpan = 16;

  // Reads the headers and the section table. The image reads the caller's
  // bytes from then on: they must outlive it (a temporary cannot be passed).
  explicit PeFileImage(std::span<const uint8_t> file);
  explicit PeFileImage(std::vector<uint8_t>&&) = delete;

  uint32_t ImageBase() const { return imageBase_; }
  uint32_t SizeOfImage() const { return sizeOfImage_; }
  // The whole image as the loader lays it out: zeros, the headers, then each
  // section that fits in table order (a later one over an earlier one).
  std::vector<uint8_t> LayOut() const;

  // The image at a virtual address; throws "address outside the executable
  // image" unless 16 bytes from there lie inside the image. The bytes stay
  // valid as long as the image and the file do.
  const uint8_t* At(uint32_t address) const;

  // The image as a reader of the profile verifier: the file's own bytes and
  // vtable entries exactly as stored.
  const uint8_t* Bytes(uint32_t address, size_t /*length*/) const { return At(address); }
  uint32_t Entry(uint32_t address) const { return address; }

 private:
  // Image offsets [begin, end) holding the file's bytes from `file` on: the
  // headers first, then the sections in table order.
  struct Run {
    uint64_t begin;
    uint64_t end;
    uint64_t file;
  };
  // The byte at an image offset: the last run that holds it, else zero.
  uint8_t ByteAt(uint64_t offset) const;

  std::span<const uint8_t> file_;
  uint32_t imageBase_ = 0;
  uint32_t sizeOfImage_ = 0;
  std::vector<Run> runs_;
  // Sixteen-byte windows put together from several runs or from zeros; kept
  // for the image's life so that every pointer At returned stays good.
  mutable std::deque<std::array<uint8_t, kReadableSpan>> assembled_;
};

}  // namespace checker
