// Writes the golden bytes of a supported executable, as the plug-in's profile
// tables expect them, for the 32-bit DLL host (tests/dllhost), which cannot
// link the 64-bit generator.
// Usage: golden_image <1.0EN|Steam|1.1EN> <bytes file> [<functions file>]
//        golden_image --exe <1.0EN|Steam|1.1EN> <file.exe>
// The bytes file is a list of records: u32 address, u32 length, the bytes.
// The functions file is the golden function list: the game's vtables, the
// game functions the profile expects and the game objects a scene fills in,
// one "address name" line each (hexadecimal address), so that the host can
// give each function code to run. For 1.0 EN the bytes carry the
// executable's header with its time stamp, as the simulator's image does.
// The --exe form writes the same image as a PE32 executable, the file the
// checker reads (for the checker builds that cannot link the generator).
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "sim/golden_functions.h"
#include "sim/profile_image.h"

using namespace sim;

namespace {

bool ParseBuild(const char* name, sim::Build& build) {
  if (std::strcmp(name, "1.0EN") == 0)
    build = sim::Build::En10;
  else if (std::strcmp(name, "Steam") == 0)
    build = sim::Build::Steam;
  else if (std::strcmp(name, "1.1EN") == 0)
    build = sim::Build::En11;
  else
    return false;
  return true;
}

}  // namespace

constexpr const char* kUsage =
    "usage: golden_image <1.0EN|Steam|1.1EN> <bytes file> [<functions file>]\n"
    "       golden_image --exe <1.0EN|Steam|1.1EN> <file.exe>\n"
    "Writes the expected bytes of a supported executable and the golden function list for the DLL host,\n"
    "or the same image as a PE32 executable for the checker. Exit code: 0 written, 1 not written, 2 usage.\n";

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  const bool exe = argc == 4 && std::strcmp(argv[1], "--exe") == 0;
  if (!exe && argc != 3 && argc != 4) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  sim::Build build;
  const char* buildName = exe ? argv[2] : argv[1];
  if (!ParseBuild(buildName, build)) {
    std::fprintf(stderr, "golden_image: unknown build %s\n", buildName);
    return 2;
  }
  if (exe) {
    if (!sim::WriteBinaryFile(argv[3], sim::PeFileOf(sim::ProfileImageBuffer(build)))) {
      std::fprintf(stderr, "golden_image: cannot write %s\n", argv[3]);
      return 1;
    }
    return 0;
  }
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  std::vector<sim::ImageWrite> writes = sim::ProfileImageWrites(build);
  for (sim::ImageWrite& w : sim::GameHeaderWrites(build)) writes.push_back(std::move(w));
  for (const sim::ImageWrite& w : writes) {
    uint32_t head[2] = {w.address, static_cast<uint32_t>(w.bytes.size())};
    out.write(reinterpret_cast<const char*>(head), sizeof(head));
    out.write(reinterpret_cast<const char*>(w.bytes.data()), static_cast<std::streamsize>(w.bytes.size()));
  }
  out.close();
  if (!out) {
    std::fprintf(stderr, "golden_image: cannot write %s\n", argv[2]);
    return 1;
  }
  if (argc == 4) {
    std::FILE* f = std::fopen(argv[3], "w");
    if (!f) {
      std::fprintf(stderr, "golden_image: cannot write %s\n", argv[3]);
      return 1;
    }
    for (const scenario::GoldenName& g : sim::GoldenFunctionList(build))
      std::fprintf(f, "%08X %s\n", g.address, g.name.c_str());
    std::fclose(f);
  }
  return 0;
}
