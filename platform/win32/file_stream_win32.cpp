/*
 * Opens a file as a binary input stream and returns null, not a closed stream, when the open
 * fails.
 */
#include <fstream>
#include <memory>
#include <string>

#include "platform/file_stream.h"

namespace platform {

std::unique_ptr<std::istream> OpenInputFile(const std::wstring& path) {
  auto f = std::make_unique<std::ifstream>(path.c_str(), std::ios::in | std::ios::binary);
  if (!f->is_open()) return nullptr;
  return f;
}

}  // namespace platform
