#pragma once
// The plug-in's text log, "Quorlatine.log" next to the plug-in.
#include <string>
#include <string_view>

namespace core {

// The log's path (narrow); set at start-up. Nothing is written while empty.
extern std::string PluginLog;

// Appends one line: the millisecond tick in decimal, a blank, the text, CR LF.
// Opens, writes and closes the file on every call.
void WriteLogLine(std::string_view text);

}  // namespace core
