#pragma once
// A file opened for reading as a byte stream (binary: line ends arrive as they
// are in the file), read piece by piece so that a large file is never held
// whole. A read error after opening leaves the stream bad.
#include <istream>
#include <memory>
#include <string>

namespace platform {

// Null when the file cannot be opened.
std::unique_ptr<std::istream> OpenInputFile(const std::wstring& path);

}  // namespace platform
