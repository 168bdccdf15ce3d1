#include "net/net_log.h"

#include <string>

#include "platform/debug_output.h"

namespace net {

void DefaultNetLogSink(std::string_view text) {
  std::string line = "Quorlatine net: ";
  line.append(text);
  line.push_back('\n');
  platform::WriteDebugOutput(line);
}

constinit NetLogSinkFn NetLogSink = &DefaultNetLogSink;

void NetLog(std::string_view text) {
  NetLogSinkFn sink = NetLogSink;
  if (sink) sink(text);
}

}  // namespace net
