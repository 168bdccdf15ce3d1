// The INI shipped beside the DLL against the keys the code reads: the
// simulator is run with every feature that reads a key switched on, and each
// key it read must stand in dist/Quorlatine.ini at the default the code
// passed, and the file must hold no other key.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <utility>

#include "platform/files.h"
#include "platform/ini.h"

namespace {

using Key = std::pair<std::string, std::string>;  // section, key

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string Folder() {
  char pattern[] = "/tmp/ql_ini_XXXXXX";
  const char* dir = ::mkdtemp(pattern);
  return dir ? std::string(dir) + "/" : std::string("/tmp/");
}

// What the code reads from Quorlatine.ini, with the default it passes.
std::map<Key, std::string> KeysTheCodeReads(std::string& problems) {
  const std::string folder = Folder();
  std::ofstream(folder + "Quorlatine.ini", std::ios::binary)
      << "[Club]\r\nLocalCrowd=1\r\n[City]\r\nExperimentalLocalTraffic=1\r\n[DJClock]\r\nEnabled=1\r\n"
         "[Net]\r\nEnabled=1\r\n";
  // The bordered window reads its keys only under WndMode with a border.
  std::ofstream(folder + "wndmode.ini", std::ios::binary) << "[WINDOWMODE]\r\nBorder=1\r\n";
  const char* bin = std::getenv("QL_BIN_DIR");
  const std::string command = std::string(bin ? bin : QL_BINARY_DIR "/bin") + "/quorlatine-sim --folder " + folder +
                              " --frames 60 --vcmp --city --ini-reads " + folder + "reads.txt >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
  std::map<Key, std::string> keys;
  std::istringstream reads(ReadText(folder + "reads.txt"));
  for (std::string line; std::getline(reads, line);) {
    std::istringstream fields(line);
    std::string file, section, key, def;
    std::getline(fields, file, '\t');
    std::getline(fields, section, '\t');
    std::getline(fields, key, '\t');
    std::getline(fields, def);
    if (file != "Quorlatine.ini") continue;
    auto [it, added] = keys.emplace(Key{section, key}, def);
    if (!added && it->second != def)
      problems += "[" + section + "] " + key + " is read with the defaults " + it->second + " and " + def + "\n";
  }
  return keys;
}

// The sections and keys a file holds, in the private-profile engine's terms
// (comment lines are no keys).
std::map<Key, bool> KeysOfFile(const std::string& text) {
  std::map<Key, bool> keys;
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
  const std::map<Key, std::string> code = KeysTheCodeReads(problems);
  EXPECT_EQ(problems, "");
  ASSERT_GT(code.size(), 40u) << "the simulator's run read too few keys";
  const std::string path = QL_SOURCE_DIR "/dist/Quorlatine.ini";
  const std::string text = ReadText(path);
  ASSERT_FALSE(text.empty()) << "no " << path << " (run ./build.sh)";
  const std::map<Key, bool> shipped = KeysOfFile(text);
  for (const auto& [key, def] : code) {
    if (!shipped.count(key)) {
      ADD_FAILURE() << "[" << key.first << "] " << key.second << " is read but not in " << path;
      continue;
    }
    // Read back as the plug-in reads it.
    const std::string value =
        platform::IniReadText(platform::WideFromUtf8(path), key.first.c_str(), key.second.c_str(), "\x01", 1024);
    EXPECT_EQ(value, def) << "[" << key.first << "] " << key.second;
  }
  for (const auto& [key, present] : shipped)
    if (!code.count(key)) ADD_FAILURE() << "[" << key.first << "] " << key.second << " is in " << path << " but never read";
}
