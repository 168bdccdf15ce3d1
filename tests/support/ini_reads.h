#pragma once
// The keys the plug-in reads from Quorlatine.ini, as a simulator run records
// them (quorlatine-sim --ini-reads): the run switches on every feature that
// reads a key of its own, so the record is the code's own key table. The
// shipped INI and the configuration reference are both checked against it.
#include <map>
#include <string>
#include <utility>

namespace testing_support {

using IniKey = std::pair<std::string, std::string>;  // section, key

// Every key read, with the default the code passed (as text). A key read
// with two different defaults is named in `problems`; so is a simulator run
// that failed or read too few keys. `binDir` holds quorlatine-sim.
std::map<IniKey, std::string> KeysTheCodeReads(const std::string& binDir, std::string& problems);

// Where `listed` (the keys a file lists, each with the default it gives)
// and the keys the code reads differ: a key read but not listed, listed but
// never read, or listed at another default; one line each, naming `where`.
// Empty when they agree.
std::string KeyListDifferences(const std::map<IniKey, std::string>& code, const std::map<IniKey, std::string>& listed,
                               const std::string& where);

// The folder of the tools of this build: QL_BIN_DIR when ctest sets it,
// else `fallback` (the test's own build tree).
std::string ToolsFolder(const char* fallback);

// A whole file as bytes; empty when it cannot be read.
std::string ReadWholeTextFile(const std::string& path);

}  // namespace testing_support
