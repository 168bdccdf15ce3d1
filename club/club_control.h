#pragma once
// Club control from outside (the session's messages or the control file) and
// the club's status outputs (the layout and crowd files and the UI state
// line), both run by the crowd driver.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "club/control_file.h"
#include "club/records.h"

namespace club {

// Reads and applies the waiting commands, at most kClubControlCommandsPerPoll
// a poll (the file's first, then the session's). Every club frame, paused or
// not; a poll every 75 ms.
void ApplyClubControl();

// Applies one command at `now` and logs it.
void ApplyClubControlAction(const ClubControlAction& command, uint64_t now);

// The three status outputs, as they are written.
std::string FormatClubLayoutStatus();
std::string FormatClubCrowdStatus(const CrowdFrameCounts& counts, uint64_t now, bool windowFocused);
std::string FormatClubUiStateLine(const CrowdFrameCounts& counts);

// The status outputs of one club frame, once a second, from that frame's
// counts.
void WriteClubStatusOutputs(const CrowdFrameCounts& counts);

// The city's traffic switch, which club control may turn (the club cannot
// see the city): the city hands over its setter at start-up; null forgets it.
using TrafficSwitchSink = void (*)(bool on);
void SetTrafficSwitchSink(TrafficSwitchSink sink);

}  // namespace club
