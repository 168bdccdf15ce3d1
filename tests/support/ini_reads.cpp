#include "tests/support/ini_reads.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace testing_support {

std::string ReadWholeTextFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string ToolsFolder(const char* fallback) {
  const char* bin = std::getenv("QL_BIN_DIR");
  return bin ? bin : fallback;
}

std::map<IniKey, std::string> KeysTheCodeReads(const std::string& binDir, std::string& problems) {
  char pattern[] = "/tmp/ql_ini_XXXXXX";
  const char* dir = ::mkdtemp(pattern);
  const std::string folder = dir ? std::string(dir) + "/" : std::string("/tmp/");
  std::ofstream(folder + "Quorlatine.ini", std::ios::binary)
      << "[Club]\r\nLocalCrowd=1\r\n[City]\r\nExperimentalLocalTraffic=1\r\n[DJClock]\r\nEnabled=1\r\n"
         "[Net]\r\nEnabled=1\r\n";
  // The bordered window reads its keys only under WndMode with a border.
  std::ofstream(folder + "wndmode.ini", std::ios::binary) << "[WINDOWMODE]\r\nBorder=1\r\n";
  const std::string command = binDir + "/quorlatine-sim --folder " + folder + " --frames 60 --vcmp --city --ini-reads " +
                              folder + "reads.txt >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) problems += "failed: " + command + "\n";
  std::map<IniKey, std::string> keys;
  std::istringstream reads(ReadWholeTextFile(folder + "reads.txt"));
  for (std::string line; std::getline(reads, line);) {
    std::istringstream fields(line);
    std::string file, section, key, def;
    std::getline(fields, file, '\t');
    std::getline(fields, section, '\t');
    std::getline(fields, key, '\t');
    std::getline(fields, def);
    if (file != "Quorlatine.ini") continue;
    auto [it, added] = keys.emplace(IniKey{section, key}, def);
    if (!added && it->second != def)
      problems += "[" + section + "] " + key + " is read with the defaults " + it->second + " and " + def + "\n";
  }
  return keys;
}

}  // namespace testing_support
