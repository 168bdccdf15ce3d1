#pragma once
// The comparer of a differential run: the files two runs wrote, normalised
// by a few rules and compared line by line. Nothing else is rewritten, and
// numbers compare as the text they were written as.
#include <cstdint>
#include <string>
#include <vector>

namespace scenario {

struct Normalisation {
  // Each side's plug-in folder, relative (to the current folder) or
  // absolute ("/tmp/x/sim", "x/sim/", "./sim"); it becomes <dir> in every
  // form a run writes it: the POSIX and the Windows form ("Z:\tmp\x\sim")
  // of its absolute path, and any relative path that names it from the
  // current folder or is its tail (as a run started elsewhere wrote it).
  std::vector<std::string> folders;
  // The loopback port the runner picked; as a whole number it becomes ${port}.
  uint16_t port = 0;
};

// The rules: the folder in any of its forms, with the separator behind it, becomes
// "<dir>/"; in the list of loaded modules only the game and vcmp-game.dll
// stay; the port becomes ${port}; the code address of the plug-in's own hook
// ("0x6B3ECC70 (our hook)") becomes "<hook> (our hook)".
std::vector<std::string> NormaliseText(const std::string& text, const Normalisation& n);

// Every file below each folder, by its path relative to it, in order.
std::vector<std::string> FilesBelow(const std::string& folder);

// Empty when both folders hold the same files with the same normalised
// lines; else the first difference: the file, the line number and both
// lines (or the file only one side wrote).
std::string CompareFolders(const std::string& a, const std::string& aName, const std::string& b,
                           const std::string& bName, const Normalisation& n);

}  // namespace scenario
