// Feeds arbitrary text to the club control parsers and to the control file's
// poll by poll reading.
//
// Input: a byte of settings (the commands a poll may take, 1 to 8, and
// whether reads fail part way), a byte for the growth step and the failing
// read, then the file's versions one after another, split at 0x1E.
//
// - A message parses exactly when the same text behind a sequence parses as a
//   file line.
// - A whole file gives what a plain reference reading gives: the lines ended
//   by a line feed, not longer than the limit, whose sequence rises strictly.
// - Growing the last version piece by piece and polling after each piece
//   gives, in the end, exactly the commands of reading it whole.
// - Polling the versions in turn: no poll takes more than its share; a poll
//   whose read fails changes nothing; a version shorter than the one polled
//   before starts its count again and is read from its start; a version
//   without a complete line gives nothing and, unless shorter, keeps what
//   was read; a version that keeps the bytes read before gives what reading
//   it whole from the last sequence gives; once a version gives nothing, a
//   further poll of it gives nothing.
// - A panel's evening played from the same bytes, against a model of the
//   rule: sessions counted from 1 whose lines repeat the bytes of earlier
//   sessions, each appended to (and caught inside a line), rewritten in
//   place and caught short (emptied, or cut anywhere; a deleted file reads
//   as an empty one) or written again whole, and a new session begun by a
//   file shorter than the one polled before. The commands applied are, in
//   order, every line a poll could see since the count last began again.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "club/control_file.h"
#include "tests/support/memory_control_file.h"

namespace {

using club::ClubControlAction;
using club::ClubControlReader;

void Check(bool ok) {
  if (!ok) std::abort();
}

bool Same(const ClubControlAction& a, const ClubControlAction& b) { return a.action == b.action && a.value == b.value; }

bool Same(const std::vector<ClubControlAction>& a, const std::vector<ClubControlAction>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!Same(a[i], b[i])) return false;
  return true;
}

bool Same(const ClubControlReader& a, const ClubControlReader& b) {
  return a.nextPollAt == b.nextPollAt && a.lastSequence == b.lastSequence && a.resumeAt == b.resumeAt &&
         a.resumeCheckLength == b.resumeCheckLength &&
         std::memcmp(a.resumeCheck, b.resumeCheck, sizeof(a.resumeCheck)) == 0 && a.lastSize == b.lastSize;
}

// The reading of a whole file, line by line, as plainly as it can be said.
std::vector<ClubControlAction> Reference(std::string_view text, uint64_t& last) {
  std::vector<ClubControlAction> out;
  size_t start = 0;
  for (size_t end = text.find('\n'); end != std::string_view::npos; end = text.find('\n', start)) {
    const std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (line.size() > club::kClubControlLineMaxBytes) continue;
    const std::optional<club::ClubControlLine> parsed = club::ParseClubControlLine(line);
    if (!parsed || parsed->sequence == 0 || parsed->sequence <= last) continue;
    last = parsed->sequence;
    out.push_back(parsed->command);
  }
  return out;
}

using MemoryFile = testing_support::MemoryControlFile;
constexpr size_t kNeverFails = MemoryFile::kNeverFails;

// Polls until a poll gives nothing; every poll within its share.
std::vector<ClubControlAction> Drain(ClubControlReader& reader, std::string_view text, size_t share) {
  std::vector<ClubControlAction> all;
  for (size_t polls = 0;; ++polls) {
    Check(polls <= text.size() + 2);
    std::vector<ClubControlAction> got;
    MemoryFile file(text, kNeverFails);
    Check(club::PollClubControlFile(reader, file, share, got) == club::ClubControlPoll::kRead);
    Check(got.size() <= share);
    if (got.empty()) return all;
    all.insert(all.end(), got.begin(), got.end());
  }
}

void Parsers(std::string_view text) {
  const std::optional<ClubControlAction> message = club::ParseClubControlMessage(text);
  const std::optional<club::ClubControlLine> line = club::ParseClubControlLine("1 " + std::string(text));
  Check(message.has_value() == line.has_value());
  if (message) Check(Same(*message, line->command) && line->sequence == 1);
  for (uint64_t start : {uint64_t{0}, uint64_t{3}}) {
    uint64_t last = start, expectedLast = start;
    Check(Same(club::ReadClubControlFile(text, last), Reference(text, expectedLast)));
    Check(last == expectedLast);
  }
}

// The last version grown piece by piece gives what reading it whole gives.
void Growth(std::string_view text, size_t share, size_t step) {
  ClubControlReader reader;
  std::vector<ClubControlAction> all;
  for (size_t size = 0; size < text.size(); size += step) {
    MemoryFile file(text.substr(0, size), kNeverFails);
    std::vector<ClubControlAction> got;
    Check(club::PollClubControlFile(reader, file, share, got) == club::ClubControlPoll::kRead);
    Check(got.size() <= share);
    all.insert(all.end(), got.begin(), got.end());
  }
  const std::vector<ClubControlAction> rest = Drain(reader, text, share);
  all.insert(all.end(), rest.begin(), rest.end());
  uint64_t last = 0;
  Check(Same(all, Reference(text, last)));
  Check(reader.lastSequence == last);
}

void Versions(const std::vector<std::string_view>& versions, size_t share, size_t failAfter) {
  ClubControlReader reader;
  std::string_view previous;
  // Every line before the resume point was read as the bytes there are now.
  // A version that changed those bytes but kept the few the poll compares
  // may be read on from there: what it held before is then not known here.
  bool known = true;
  for (std::string_view text : versions) {
    const ClubControlReader before = reader;
    const bool hasLine = text.find('\n') != std::string_view::npos;
    const bool restart = static_cast<int64_t>(text.size()) < before.lastSize;
    const size_t resumeAt = restart ? 0 : before.resumeAt;
    const bool keepsRead = text.substr(0, resumeAt) == previous.substr(0, resumeAt);
    // The bytes a poll compares before the resume point.
    const size_t checked = std::min<size_t>(club::kClubControlResumeCheckBytes, resumeAt);
    const bool checkPasses =
        resumeAt > 0 && text.substr(resumeAt - checked, checked) == previous.substr(resumeAt - checked, checked);
    std::vector<ClubControlAction> got;
    if (failAfter != kNeverFails) {
      // A read that fails part way changes nothing.
      MemoryFile failing(text, failAfter);
      if (club::PollClubControlFile(reader, failing, share, got) == club::ClubControlPoll::kUnreadable) {
        Check(got.empty() && Same(before, reader));
      } else {
        // Nothing failed after all: that poll counted.
        Check(!failing.Failed() && got.size() <= share);
      }
    }
    const std::vector<ClubControlAction> rest = Drain(reader, text, share);
    got.insert(got.end(), rest.begin(), rest.end());
    if (!hasLine) {
      ClubControlReader expected = before;
      if (restart) {
        expected.lastSequence = 0;
        expected.resumeAt = 0;
        expected.resumeCheckLength = 0;
      }
      expected.lastSize = static_cast<int64_t>(text.size());
      Check(got.empty() && Same(expected, reader));
      continue;
    }
    // Read on from the resume point only when the bytes there are the same;
    // otherwise the whole file is read, from the count kept or from 0.
    uint64_t last = restart ? 0 : before.lastSequence;
    if (!checkPasses || (keepsRead && known)) Check(Same(got, Reference(text, last)) && reader.lastSequence == last);
    // The count never runs back but for a new session.
    if (!restart) Check(reader.lastSequence >= before.lastSequence);
    Check(reader.resumeAt == text.rfind('\n') + 1 && reader.lastSize == static_cast<int64_t>(text.size()));
    known = !checkPasses || (keepsRead && known);
    previous = text;
  }
}

// A panel's evening, one byte a step; see the head of this file.
void Sessions(std::string_view script, size_t share) {
  ClubControlReader reader;
  std::string file;             // the current session's whole file
  std::vector<int32_t> values;  // its lines' values, in order
  size_t counted = 0;           // of those, the lines taken since the count began
  size_t shown = 0;             // the size the last poll saw
  std::vector<int32_t> applied, expected;
  // A poll of the file as far as the panel has written it.
  const auto show = [&](size_t size) {
    const std::string text = file.substr(0, size);
    for (const ClubControlAction& c : Drain(reader, text, share)) applied.push_back(c.value);
    if (text.size() < shown) counted = 0;
    const size_t complete = static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
    for (size_t i = counted; i < complete; ++i) expected.push_back(values[i]);
    counted = std::max(counted, complete);
    shown = text.size();
  };
  // Few values, so that a new session's lines are often an old one's bytes.
  const auto add = [&](uint8_t arg) {
    for (size_t i = 0; i <= (arg & 3u); ++i) {
      values.push_back(static_cast<int32_t>(10 + (arg + i) % 3));
      file += std::to_string(values.size()) + " 8 " + std::to_string(values.back()) + "\n";
    }
  };
  // A place in [from, file's size], picked by 5 bits.
  const auto between = [&](size_t from, uint8_t arg) {
    from = std::min(from, file.size());
    return from + (file.size() - from) * (arg & 31u) / 31u;
  };
  for (const uint8_t b : script) {
    const uint8_t arg = static_cast<uint8_t>(b >> 3);
    switch (b % 5) {
      case 0:  // appended to, or replaced by the lines read plus more
        add(arg);
        show(file.size());
        break;
      case 1: show(between(0, arg)); break;  // rewritten in place, caught short
      case 2: show(file.size()); break;      // unchanged, or written again whole
      case 3:                                // appended to, caught inside a line
        add(arg);
        show(between(shown, arg));
        break;
      case 4: {
        // A new session from 1, its first poll seeing a shorter file.
        file.clear();
        values.clear();
        add(arg);
        const size_t first = (arg >> 2) % 3 == 0 ? 0 : (arg >> 2) % 3 == 1 ? between(0, arg) : file.size();
        if (first >= shown && counted > 0) show(0);
        show(first);
        show(file.size());
        break;
      }
    }
  }
  Check(applied == expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view all(reinterpret_cast<const char*>(data), size);
  Parsers(all);
  if (size < 2) return 0;
  const size_t share = (data[0] & 7u) + 1;
  const size_t failAfter = (data[0] & 8u) ? data[1] : kNeverFails;
  const size_t step = (data[1] % 61u) + 1;

  std::vector<std::string_view> versions;
  std::string_view rest = all.substr(2);
  for (size_t cut; (cut = rest.find('\x1e')) != std::string_view::npos; rest.remove_prefix(cut + 1))
    versions.push_back(rest.substr(0, cut));
  versions.push_back(rest);
  Growth(versions.back(), share, step);
  Versions(versions, share, failAfter);
  Sessions(all.substr(2, 256), share);
  return 0;
}
