// The INI shipped beside the DLL against the keys the code reads: the
// simulator is run with every feature that reads a key switched on, and each
// key it read must stand in dist/Quorlatine.ini at the default the code
// passed, and the file must hold no other key.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "platform/files.h"
#include "platform/ini.h"
#include "tests/support/ini_reads.h"

namespace {

using testing_support::IniKey;

// The sections and keys a file holds, in the private-profile engine's terms
// (comment lines are no keys).
std::map<IniKey, bool> KeysOfFile(const std::string& text) {
  std::map<IniKey, bool> keys;
  std::istringstream in(text);
  std::string section;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      section = line.substr(1, line.find(']') - 1);
      continue;
    }
    keys[{section, line.substr(0, line.find('='))}] = true;
  }
  return keys;
}

}  // namespace

TEST(ShippedIni, HoldsEveryKeyTheCodeReadsAtItsDefaultAndNothingElse) {
  std::string problems;
  const std::map<IniKey, std::string> code =
      testing_support::KeysTheCodeReads(testing_support::ToolsFolder(QL_BINARY_DIR "/bin"), problems);
  ASSERT_EQ(problems, "");
  const std::string path = QL_SOURCE_DIR "/dist/Quorlatine.ini";
  const std::string text = testing_support::ReadWholeTextFile(path);
  ASSERT_FALSE(text.empty()) << "no " << path << " (run ./build.sh)";
  // Each key the file holds, read back as the plug-in reads it.
  std::map<IniKey, std::string> shipped;
  for (const auto& [key, present] : KeysOfFile(text))
    shipped[key] =
        platform::IniReadText(platform::WideFromUtf8(path), key.first.c_str(), key.second.c_str(), "\x01", 1024);
  EXPECT_EQ(testing_support::KeyListDifferences(code, shipped, path), "");
}
