// Feeds arbitrary files to the beat map reader. A refused file leaves the
// previous beats as they were; an accepted one holds 2..200,000 beats, each in
// range and at least 80 ms after the one before. The reader's own line
// handling (lines across read pieces, only the head of a long one kept) is
// checked against a plain reading of whole lines.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "beat/beat_map.h"
#include "core/ini_number.h"

using namespace beat;
using namespace core;

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

bool IsCSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The same rules over whole lines read with std::getline.
bool Reference(const std::string& text, std::vector<double>& out) {
  std::istringstream in(text);
  std::string line;
  if (!std::getline(in, line)) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line != kBeatMapHeader) return false;
  std::vector<double> beats;
  while (std::getline(in, line)) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    if (line.size() > kBeatMapMaxLineLength) return false;
    double v = 0;
    size_t used = 0;
    if (!ParseLeadingDecimal(line, v, used) || used == 0) return false;
    for (size_t i = used; i < line.size(); ++i)
      if (!IsCSpace(line[i])) return false;
    if (!std::isfinite(v) || v < 0 || v > kBeatMapMaxTimeMs) return false;
    if (beats.size() >= kBeatMapMaxBeats) return false;
    if (!beats.empty() && v < beats.back() + kBeatMapMinSpacingMs) return false;
    beats.push_back(v);
  }
  if (beats.size() < 2) return false;
  out = beats;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  TextBeatMapStream in(text);
  const std::vector<double> before = {-1.0, 5.0};
  std::vector<double> beats = before;
  const BeatMapResult r = ParseBeatMap(in, beats);

  std::vector<double> expected;
  const bool referenceOk = Reference(text, expected);
  Check(r.ok() == referenceOk);
  if (!r.ok()) {
    Check(beats == before);
    return 0;
  }
  Check(beats == expected);
  Check(beats.size() >= 2 && beats.size() <= kBeatMapMaxBeats);
  for (size_t i = 0; i < beats.size(); ++i) {
    Check(std::isfinite(beats[i]) && beats[i] >= 0 && beats[i] <= kBeatMapMaxTimeMs);
    if (i > 0) Check(beats[i] >= beats[i - 1] + kBeatMapMinSpacingMs);
  }
  return 0;
}
