#pragma once
// What a shell command printed on its standard output, and its exit code,
// for the doc tests that run the tools the way a reader does.
#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace doc_commands {

struct CommandOutput {
  int exitCode = -1;  // -1: it did not exit by itself
  std::string text;
};

inline CommandOutput RunCommand(const std::string& command) {
  CommandOutput out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.text.append(buffer, n);
  const int status = ::pclose(pipe);
  out.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

}  // namespace doc_commands
