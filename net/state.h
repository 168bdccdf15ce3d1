#pragma once
// What the network session keeps: its [Net] settings, the session with the
// bridge and where its reports go. One record, owned by the plug-in object
// and reached through Net(). The token hand-over from the clipboard
// replacement is not here: it crosses threads under its own lock.
#include "core/bound_state.h"
#include "net/net_settings.h"
#include "net/session_record.h"

namespace net {

struct NetState {
  NetSettings PluginNetSettings;
  BridgeSession session;
  // The plug-in object starts it at DefaultNetLogSink; null swallows reports.
  NetLogSinkFn NetLogSink = nullptr;
  // A text the session channel refused (queue full, bad byte, too long) has
  // been logged; one line per run.
  bool refusedTextLogged = false;
};

inline NetState& Net() { return core::BoundState<NetState>::Get(); }

}  // namespace net
