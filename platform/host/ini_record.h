#pragma once
// A test's view of the keys the plug-in reads: while a record is set, every
// private-profile read appends the file, section, key and the default the
// code passed (as text). The configuration reference and the shipped INI are
// checked against what the code reads this way.
#include <string>
#include <vector>

namespace platform::host {

struct IniRead {
  std::wstring path;
  std::string section;
  std::string key;
  std::string defaultText;
};

// Null stops the record.
void RecordIniReads(std::vector<IniRead>* out);

}  // namespace platform::host
