#pragma once
// Runs a PE32 console program (an .exe) the way Windows starts one: the image
// loaded at its preferred base (or elsewhere, relocated), its TLS callbacks,
// then its entry point, whose C runtime start-up takes the command line from
// the host (__wgetmainargs, __p__wcmdln, GetCommandLineW) and whose exit()
// ends the process with its exit code. Each run is a child process of its
// own, its standard output and error going to files; the C runtime's text
// mode writes "\r\n" for "\n" there, as on Windows.
#include <string>
#include <vector>

namespace dllhost {

struct ExeRun {
  int exitCode = -1;     // the code given to exit() or returned by the entry; -1 when the run did not end so
  std::string out, err;  // what the program wrote, CR LF line ends as written
  std::string failure;   // why the program could not run or how it ended abnormally (empty when it exited)
};

// Runs the program in folder (its working folder) with the arguments given
// (UTF-8, without the program's own name, which is its Windows path).
ExeRun RunExe(const std::string& exePath, const std::vector<std::string>& args, const std::string& folder);

// The arguments of the running process, program name first (UTF-8), as the
// C runtime and GetCommandLine see them; empty outside RunExe.
const std::vector<std::string>& ProcessArguments();

}  // namespace dllhost
