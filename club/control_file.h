#pragma once
// The panel's commands as text: the session's two-number messages and the
// control file's lines, and the reading of that file poll by poll. Plain
// computation over the reader's memory and a file the caller opens; the
// club's shell (club_control.h) opens it and applies what comes out.
//
// The file may grow for a whole evening and may be rewritten at any moment,
// so a poll
// - refuses a file above kClubControlFileMaxBytes without reading it;
// - takes a file shorter than at the last poll (its whole size then, a line
//   still being written included; a missing file counts as empty) for a new
//   session: the count starts again and the file is read from its start, its
//   lines taken in that same poll;
// - otherwise reads only what follows the last complete line already read
//   when the bytes just before that place are still the ones read there (the
//   file only grew, or was written again with those lines first): the lines
//   before it can give nothing new, as every sequence in them is at most the
//   last accepted one; a file that no longer holds them is read from its
//   start with the count kept;
// - takes at most a given number of commands and stops right after the line
//   of the last one, so the rest wait for later polls in file order;
// - never holds more than one line of at most kClubControlLineMaxBytes and a
//   fixed piece of the file, whatever its size.
// So a panel that only appends, or that replaces its file by one holding the
// lines read before plus more, has each command applied once. A panel that
// starts counting from 1 again is followed only when a poll sees its file
// shorter than the poll before did; one that rewrites its file in place and
// is caught with the file short starts the count again, and its lines are
// applied once more.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "club/records.h"

namespace club {

// One command of the panel: an action number and its value.
struct ClubControlAction {
  int32_t action = 0;
  int32_t value = 0;
};

// A session message: exactly two decimal integers (action, value) between
// white space; anything else is no command.
std::optional<ClubControlAction> ParseClubControlMessage(std::string_view text);

// One line of the control file: exactly three decimal numbers, an unsigned
// 64-bit sequence, then the action and the value.
struct ClubControlLine {
  uint64_t sequence = 0;
  ClubControlAction command;
};
std::optional<ClubControlLine> ParseClubControlLine(std::string_view line);

// A command line is some 45 bytes; a longer one is not a command (it is
// skipped like any line that does not parse).
constexpr size_t kClubControlLineMaxBytes = 256;
// A panel appending all evening stays far below this; a larger file is
// refused until an allowed one is there again.
constexpr uint64_t kClubControlFileMaxBytes = 16u * 1024u * 1024u;
// Each command logs a line; a burst waits for the next polls beyond this.
constexpr size_t kClubControlCommandsPerPoll = 64;

// The commands of a whole control file, in file order: only lines ended by a
// line feed and at most kClubControlLineMaxBytes long, whose sequence is not
// 0 and above lastSequence (which follows each accepted line). A last line
// without its line feed is left for later.
std::vector<ClubControlAction> ReadClubControlFile(std::string_view text, uint64_t& lastSequence);

// The control file as one poll sees it (a file opened for reading, or text
// in memory).
class ClubControlSource {
 public:
  virtual bool Size(uint64_t& out) = 0;
  virtual bool Seek(uint64_t offset) = 0;
  // Up to n bytes; 0 at the end or after a failure.
  virtual size_t Read(void* buffer, size_t n) = 0;
  virtual bool Failed() const = 0;

 protected:
  ~ClubControlSource() = default;
};

enum class ClubControlPoll {
  kRead,        // read: `out` has the new commands (maybe none)
  kTooLarge,    // above the limit: nothing read, nothing changed
  kUnreadable,  // its size or a read failed: nothing changed
};

// One poll of the file: appends at most maxCommands new commands to `out`, in
// file order, and moves the reader's memory on (see the head of this file).
ClubControlPoll PollClubControlFile(ClubControlReader& reader, ClubControlSource& file, size_t maxCommands,
                                    std::vector<ClubControlAction>& out);

}  // namespace club
