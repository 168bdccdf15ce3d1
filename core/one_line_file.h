#pragma once
// A one-line file that another program reads and the plug-in rewrites whole
// with each new line: the taxi's answer and exit request, the club's event
// lines. Each line goes into a temporary file beside it that then takes the
// file's place, so that a reader finds the old line or the new one, never an
// empty file or a part of a line. A write the file does not take (read only,
// a folder in its place, a full disk, a reader holding it open) does not lose
// the line: it is kept and written again on later frames until the file
// takes it or a newer line for the same file replaces it. The game's thread
// never waits for a reader to let go: the replace is tried once per write.
// A reader's hold is a moment, so a refused replace is not a failure until
// the file has refused kReplaceAttempts tries in a row; from then on, until
// a replace passes again, a refused line is written in place, where such a
// reader may find it cut, rather than never. The first failure after a good
// write is logged, with the subject the owner's lines begin with.
#include <string>
#include <string_view>

namespace core {

struct OneLineFile {
  OneLineFile(const char* subjectText, const wchar_t* fileName) : subject(subjectText), name(fileName) {}

  const char* subject;  // "Private taxi: ", "Club "
  const wchar_t* name;
  std::wstring path;       // where the kept line goes
  std::wstring temporary;  // beside it
  std::string line;        // the kept line, while pending
  bool pending = false;
  bool failureLogged = false;
  int refusals = 0;  // tries in a row refused by a reader holding the file, up to kReplaceAttempts
};

// Writes the line into `name` in the folder now; false when the file did not
// take it and the line is kept.
bool WriteOneLineFile(OneLineFile& file, const std::wstring& folder, std::string_view line);
// Writes a kept line again; true when no line is kept any more.
bool RetryOneLineFile(OneLineFile& file);
// Forgets a kept line (a newer one left another way).
void DropOneLineFile(OneLineFile& file);

}  // namespace core
