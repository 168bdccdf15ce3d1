#include "platform/input_file.h"

namespace platform {

SmallFileRead ReadSmallFile(const std::wstring& path, size_t maxBytes, std::string& out) {
  out.clear();
  InputFile file;
  if (path.empty() || !file.Open(path)) return SmallFileRead::kNotOpened;
  // One byte more than allowed tells a file that is too large.
  out.resize(maxBytes + 1);
  size_t total = 0;
  while (total < out.size()) {
    const size_t n = file.Read(out.data() + total, out.size() - total);
    if (n == 0) break;
    total += n;
  }
  if (file.Failed()) {
    out.clear();
    return SmallFileRead::kFailed;
  }
  if (total > maxBytes) {
    out.clear();
    return SmallFileRead::kTooLarge;
  }
  out.resize(total);
  return SmallFileRead::kRead;
}

}  // namespace platform
