#pragma once
// Where the network session's reports go: a replaceable sink for one text.
// The default sends "Quorlatine net: " + text + "\n" to the debugger's output;
// once the configuration is loaded the reports go into the plug-in log. A null
// sink swallows reports.
#include <string_view>

#include "net/session_record.h"

namespace net {

void DefaultNetLogSink(std::string_view text);
// Replaces the plug-in's sink.
void SetNetLogSink(NetLogSinkFn sink);

// Hands one report to the sink in force.
void NetLog(std::string_view text);

}  // namespace net
