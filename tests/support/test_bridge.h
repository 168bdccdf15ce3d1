#pragma once
// The tests' name of the bridge end the simulator's tools share.
#include "sim/bridge_end.h"

using namespace net;

namespace testbridge {
using TestBridge = sim::BridgeEnd;
using Heard = sim::HeardDatagram;
}  // namespace testbridge
