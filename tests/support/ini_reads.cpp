/*
 * Runs the simulator once over a scratch folder and turns its record of INI reads into a map from
 * (section, key) to the default the code passed, then compares such maps with a file's own
 * listing. KeysTheCodeReads writes an INI that switches on the optional features and runs
 * quorlatine-sim with --ini-reads. It then parses the tab-separated record (file, section, key,
 * default), keeping only Quorlatine.ini lines. Every irregularity is appended to the caller's
 * `problems` text rather than stopping the run, so one call reports all of them.
 */
#include "tests/support/ini_reads.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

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
  // When mkdtemp fails, the files go straight into /tmp/ itself.
  const std::string folder = dir ? std::string(dir) + "/" : std::string("/tmp/");
  std::ofstream(folder + "Quorlatine.ini", std::ios::binary)
      << "[Club]\r\nLocalCrowd=1\r\n[City]\r\nExperimentalLocalTraffic=1\r\n[DJClock]\r\nEnabled=1\r\n"
         "[Net]\r\nEnabled=1\r\n";
  // The bordered window reads its keys only under WndMode with a border.
  std::ofstream(folder + "wndmode.ini", std::ios::binary) << "[WINDOWMODE]\r\nBorder=1\r\n";
  const std::string command = binDir + "/quorlatine-sim --folder " + folder + " --frames 60 --vcmp --city --ini-reads " +
                              folder + "reads.txt >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  // system returns a wait status, so a run killed by a signal is reported as well as a nonzero
  // exit. The record is still parsed afterwards; a missing file reads as empty and then trips the
  // key-count check.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) problems += "failed: " + command + "\n";
  std::map<IniKey, std::string> keys;
  std::istringstream reads(ReadWholeTextFile(folder + "reads.txt"));
  for (std::string line; std::getline(reads, line);) {
    std::istringstream fields(line);
    std::string file, section, key, def;
    std::getline(fields, file, '\t');
    std::getline(fields, section, '\t');
    std::getline(fields, key, '\t');
    // The default takes the rest of the line, so a tab inside it stays part of it.
    std::getline(fields, def);
    if (file != "Quorlatine.ini") continue;
    // emplace keeps the first default seen. For example, a key read first with "1" and later with
    // "0" stays mapped to "1", and the problem line names "1 and 0".
    auto [it, added] = keys.emplace(IniKey{section, key}, def);
    if (!added && it->second != def)
      problems += "[" + section + "] " + key + " is read with the defaults " + it->second + " and " + def + "\n";
  }
  // Fewer keys than the configuration load alone reads means the run fell
  // short of the features that read their own.
  if (keys.size() < 40) problems += "the simulator's run read only " + std::to_string(keys.size()) + " keys\n";
  return keys;
}

std::string KeyListDifferences(const std::map<IniKey, std::string>& code, const std::map<IniKey, std::string>& listed,
                               const std::string& where) {
  std::string out;
  for (const auto& [key, def] : code) {
    const std::string name = "[" + key.first + "] " + key.second;
    const auto it = listed.find(key);
    if (it == listed.end())
      out += name + " is read but not in " + where + "\n";
    else if (it->second != def)
      out += name + " is read with the default \"" + def + "\" but " + where + " gives \"" + it->second + "\"\n";
  }
  // This second pass finds keys listed but never read. The first pass already covered keys read
  // but not listed, and keys listed with another default.
  for (const auto& [key, def] : listed)
    if (!code.count(key)) out += "[" + key.first + "] " + key.second + " is in " + where + " but never read\n";
  return out;
}

}  // namespace testing_support
