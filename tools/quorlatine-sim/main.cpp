// quorlatine-sim: runs the plug-in on the synthetic game the way the game
// would: the real start-up, then frames with every event in the game's order.
// Logs and status files land in the plug-in's folder; one summary line goes
// to standard output. `--ini-reads FILE` writes every configuration key the
// plug-in read during the run into FILE: its file name, section, key and the
// default the code passed, a tab between each, one line each, sorted.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "checker/pe_file_image.h"
#include "platform/files.h"
#include "platform/host/ini_record.h"
#include "sim/plugin_sim.h"

using namespace checker;
using namespace sim;

namespace {

bool LoadImage(const std::string& path, sim::SimImage& image, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read " + path;
    return false;
  }
  std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  try {
    checker::PeFileImage pe(file);
    image.base = pe.ImageBase();
    image.bytes = pe.LayOut();
  } catch (const std::exception& e) {
    error = path + ": " + e.what();
    return false;
  }
  return true;
}

bool WriteIniReads(const std::string& path, const std::vector<platform::host::IniRead>& reads) {
  std::vector<std::string> lines;
  for (const platform::host::IniRead& r : reads) {
    const std::string file = platform::Utf8FromWide(r.path);
    const size_t slash = file.find_last_of("/\\");
    lines.push_back((slash == std::string::npos ? file : file.substr(slash + 1)) + "\t" + r.section + "\t" + r.key +
                    "\t" + r.defaultText + "\n");
  }
  std::sort(lines.begin(), lines.end());
  lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
  std::ofstream out(path, std::ios::binary);
  for (const std::string& l : lines) out << l;
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (std::find_if(args.begin(), args.end(), [](const std::string& a) { return a == "--help" || a == "-h"; }) !=
      args.end()) {
    std::printf("%s\n", sim::SimUsage().c_str());
    return 0;
  }
  std::string iniReadsPath;
  for (size_t i = 0; i + 1 < args.size(); ++i)
    if (args[i] == "--ini-reads") {
      iniReadsPath = args[i + 1];
      args.erase(args.begin() + static_cast<std::ptrdiff_t>(i), args.begin() + static_cast<std::ptrdiff_t>(i) + 2);
      break;
    }
  std::vector<platform::host::IniRead> reads;
  if (!iniReadsPath.empty()) platform::host::RecordIniReads(&reads);
  sim::SimOptions options;
  std::string error;
  if (!sim::ParseSimArguments(args, options, error)) {
    std::fprintf(stderr, "quorlatine-sim: %s\n%s\n", error.c_str(), sim::SimUsage().c_str());
    return 2;
  }
  std::ofstream probe(options.folder + ".quorlatine-sim-probe");
  if (!probe) {
    std::fprintf(stderr, "quorlatine-sim: cannot write into %s\n", options.folder.c_str());
    return 2;
  }
  probe.close();
  std::remove((options.folder + ".quorlatine-sim-probe").c_str());

  sim::SimImage image;
  if (!options.imagePath.empty() && !LoadImage(options.imagePath, image, error)) {
    std::fprintf(stderr, "quorlatine-sim: %s\n", error.c_str());
    return 1;
  }
  sim::SimSummary summary;
  if (!sim::RunPluginSimulation(options, options.imagePath.empty() ? nullptr : &image, summary, error)) {
    std::fprintf(stderr, "quorlatine-sim: %s\n", error.c_str());
    return 1;
  }
  platform::host::RecordIniReads(nullptr);
  if (!iniReadsPath.empty() && !WriteIniReads(iniReadsPath, reads)) {
    std::fprintf(stderr, "quorlatine-sim: cannot write %s\n", iniReadsPath.c_str());
    return 1;
  }
  std::printf("%s\n", sim::FormatSimSummary(summary).c_str());
  return 0;
}
