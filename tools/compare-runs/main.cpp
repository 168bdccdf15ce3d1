// compare-runs: compares what two differential runs wrote, by the rules of
// sim/scenario/compare.h, and shows the first difference.
// Usage: compare-runs DIR_A DIR_B [PORT]
// Exit code: 0 the same, 1 a difference (shown on standard output), 2 usage.
#include <cstdio>
#include <cstring>
#include <string>

#include "sim/scenario/compare.h"
#include "sim/scenario/scenario.h"

namespace {

constexpr const char* kUsage =
    "usage: compare-runs DIR_A DIR_B [PORT]\n"
    "Compares the files two differential runs wrote (the simulator's and the DLL host's) after the\n"
    "normalisation of folders and PORT, and prints the first difference.\n"
    "Exit code: 0 the same, 1 a difference, 2 usage.\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  uint64_t port = 0;
  if ((argc != 3 && argc != 4) || (argc == 4 && !scenario::ParseCount(argv[3], 65535, port))) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const scenario::Normalisation rules{{argv[1], argv[2]}, static_cast<uint16_t>(port)};
  const std::string difference = scenario::CompareFolders(argv[1], argv[1], argv[2], argv[2], rules);
  if (difference.empty()) return 0;
  std::printf("%s\n", difference.c_str());
  return 1;
}
