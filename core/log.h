#pragma once
// The plug-in's text log, "Quorlatine.log" next to the plug-in.
#include <string>
#include <string_view>

// The C runtime's printf of the DLL is the standard one (__USE_MINGW_ANSI_STDIO),
// so formats are checked as standard formats there too.
#if defined(__MINGW32__)
#define QL_PRINTF_FORMAT(f, a) __attribute__((format(gnu_printf, f, a)))
#else
#define QL_PRINTF_FORMAT(f, a) __attribute__((format(printf, f, a)))
#endif

namespace core {

// Appends one line to the log (CoreState::PluginLog, UTF-8, set at start-up;
// nothing is written while it is empty): the millisecond tick in decimal, a
// blank, the text, CR LF. Opens, writes and closes the file on every call.
void WriteLogLine(std::string_view text);

// One line formatted as printf formats it, cut to 511 characters.
void LogLine(const char* format, ...) QL_PRINTF_FORMAT(1, 2);
// The line only while `done` is false, which it then sets: for what is said
// once per run. True when it wrote.
bool LogOnce(bool& done, const char* format, ...) QL_PRINTF_FORMAT(2, 3);

}  // namespace core
