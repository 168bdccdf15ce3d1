/*
 * Keeps one pending line per OneLineFile and writes it through WriteKept. WriteKept tries the
 * replace once, counts refusals by a reader holding the file, and after kReplaceAttempts refusals
 * in a row writes in place. A success clears the kept line and re-arms the failure log; any other
 * failure keeps the line for RetryOneLineFile on a later frame.
 */
#include "core/one_line_file.h"

#include "core/log.h"
#include "core/status_files.h"
#include "platform/files.h"

namespace core {

namespace {

bool WriteKept(OneLineFile& file) {
  const platform::FileWriteResult r =
      platform::TryReplaceWholeFile(file.path, file.temporary, file.line.data(), file.line.size());
  bool written = r.Ok();
  if (written) {
    file.refusals = 0;
  } else if (r.fault == platform::FileFault::InUse) {
    if (file.refusals < platform::kReplaceAttempts) ++file.refusals;
    // The count stops at kReplaceAttempts, so once it is reached every further refused replace
    // goes straight to the in-place write until a success resets it.
    if (file.refusals < platform::kReplaceAttempts) {
      file.pending = true;
      return false;
    }
    // A reader that never lets go must not starve the file.
    written = platform::WriteWholeFile(file.path, file.line.data(), file.line.size());
  }
  if (written) {
    file.pending = false;
    file.failureLogged = false;
    file.line.clear();
    return true;
  }
  file.pending = true;
  LogOnce(file.failureLogged, "%scannot write %s; the line is kept and written again next frame", file.subject,
          platform::Utf8FromWide(file.name).c_str());
  return false;
}

}  // namespace

bool WriteOneLineFile(OneLineFile& file, const std::wstring& folder, std::string_view line) {
  // The paths are made again only when the folder changed (a reload).
  if (file.path.size() != folder.size() + std::char_traits<wchar_t>::length(file.name) ||
      file.path.compare(0, folder.size(), folder) != 0) {
    file.path.assign(folder).append(file.name);
    file.temporary.assign(file.path).append(kStatusFileTemporarySuffix);
  }
  file.line.assign(line);
  return WriteKept(file);
}

bool RetryOneLineFile(OneLineFile& file) { return !file.pending || WriteKept(file); }

void DropOneLineFile(OneLineFile& file) {
  file.pending = false;
  file.refusals = 0;
  file.line.clear();
}

}  // namespace core
