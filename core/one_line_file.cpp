#include "core/one_line_file.h"

#include "core/log.h"
#include "platform/files.h"

namespace core {

namespace {

bool WriteKept(OneLineFile& file) {
  if (platform::WriteWholeFile(file.path, file.line.data(), file.line.size())) {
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
  file.path = folder + file.name;
  file.line.assign(line);
  return WriteKept(file);
}

bool RetryOneLineFile(OneLineFile& file) { return !file.pending || WriteKept(file); }

void DropOneLineFile(OneLineFile& file) {
  file.pending = false;
  file.line.clear();
}

}  // namespace core
