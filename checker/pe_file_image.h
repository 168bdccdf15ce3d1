#pragma once
// A PE32 executable laid out in memory the way the Windows loader places its
// headers and sections, built from the bytes of the file, so that game
// addresses can be read as the executable stores them for its preferred
// base. The file is treated as hostile: every offset is computed in 64 bits
// and every read is bounds-checked. Failures are std::runtime_error with a
// fixed message.
#include <cstddef>
#include <cstdint>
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

  explicit PeFileImage(std::span<const uint8_t> file);

  uint32_t ImageBase() const { return imageBase_; }
  uint32_t SizeOfImage() const { return static_cast<uint32_t>(image_.size()); }
  std::span<const uint8_t> Image() const { return image_; }

  // The image at a virtual address; throws "address outside the executable
  // image" unless 16 bytes from there lie inside the image.
  const uint8_t* At(uint32_t address) const;

  // The image as a reader of the profile verifier: the file's own bytes and
  // vtable entries exactly as stored.
  const uint8_t* Bytes(uint32_t address, size_t /*length*/) const { return At(address); }
  uint32_t Entry(uint32_t address) const { return address; }

 private:
  uint32_t imageBase_ = 0;
  std::vector<uint8_t> image_;
};

}  // namespace checker
