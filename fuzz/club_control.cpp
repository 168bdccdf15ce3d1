// Feeds arbitrary text to the club control parsers. A message parses exactly
// when the same text behind a sequence parses as a file line; a file gives only commands of
// lines ended by a line feed, with sequences rising strictly above the start;
// reading the same text again from the sequence it ended at gives nothing
// new, and a text cut before its last line feed gives a prefix of the
// commands.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "club/club_control.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

bool Same(const club::ClubControlAction& a, const club::ClubControlAction& b) {
  return a.action == b.action && a.value == b.value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // A message with a sequence in front is a file line with the same command.
  const std::optional<club::ClubControlAction> message = club::ParseClubControlMessage(text);
  const std::optional<club::ClubControlLine> line = club::ParseClubControlLine("1 " + std::string(text));
  Check(message.has_value() == line.has_value());
  if (message) Check(Same(*message, line->command) && line->sequence == 1);
  const uint64_t start = size > 0 ? data[0] % 4 : 0;
  uint64_t last = start;
  const std::vector<club::ClubControlAction> all = club::ReadClubControlFile(text, last);
  Check(last >= start);
  Check(all.empty() == (last == start));
  Check(all.size() <= static_cast<size_t>(std::count(text.begin(), text.end(), '\n')));
  uint64_t again = last;
  Check(club::ReadClubControlFile(text, again).empty() && again == last);

  const size_t cut = text.rfind('\n');
  if (cut != std::string_view::npos) {
    uint64_t partLast = start;
    const std::vector<club::ClubControlAction> part = club::ReadClubControlFile(text.substr(0, cut), partLast);
    Check(part.size() <= all.size() && partLast <= last);
    for (size_t i = 0; i < part.size(); ++i) Check(Same(part[i], all[i]));
  } else {
    Check(all.empty());
  }
  return 0;
}
