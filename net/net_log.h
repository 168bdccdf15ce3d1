#pragma once
// Where the network session's reports go: a replaceable sink for one text.
// The default sends "Quorlatine net: " + text + "\n" to the debugger's output;
// once the configuration is loaded the reports go into the plug-in log. A null
// sink swallows reports.
#include <string_view>

namespace net {

using NetLogSinkFn = void (*)(std::string_view text);

void DefaultNetLogSink(std::string_view text);
extern constinit NetLogSinkFn NetLogSink;

// Hands one report to the sink in force.
void NetLog(std::string_view text);

}  // namespace net
