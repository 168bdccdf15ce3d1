#include <string>

#include "net/net_log.h"
#include "net/state.h"
#include "platform/debug_output.h"

namespace net {

void DefaultNetLogSink(std::string_view text) {
  std::string line = "Quorlatine net: ";
  line.append(text);
  line.push_back('\n');
  platform::WriteDebugOutput(line);
}

void SetNetLogSink(NetLogSinkFn sink) { Net().NetLogSink = sink; }

void NetLog(std::string_view text) {
  // The clipboard replacement may report before the plug-in object exists.
  const NetLogSinkFn sink = core::BoundState<NetState>::IsBound() ? Net().NetLogSink : &DefaultNetLogSink;
  if (sink) sink(text);
}

}  // namespace net
