#pragma once
// Club control from outside (the session's messages or the control file) and
// the club's status outputs (the layout and crowd files and the UI state
// line), both run by the crowd driver.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "club/records.h"

namespace club {

// One command of the panel: an action number and its value.
struct ClubControlAction {
  int32_t action = 0;
  int32_t value = 0;
};

// A session message: exactly two decimal integers (action, value) between
// white space; anything else is no command.
std::optional<ClubControlAction> ParseClubControlMessage(std::string_view text);

// One line of the control file: exactly three decimal numbers, an unsigned
// 64-bit sequence, then the action and the value.
struct ClubControlLine {
  uint64_t sequence = 0;
  ClubControlAction command;
};
std::optional<ClubControlLine> ParseClubControlLine(std::string_view line);

// The commands of a whole control file, in file order: only lines ended by a
// line feed, whose sequence is not 0 and above lastSequence (which follows
// each accepted line). A last line without its line feed is left for later.
std::vector<ClubControlAction> ReadClubControlFile(std::string_view text, uint64_t& lastSequence);

// Reads and applies the waiting commands. Every club frame, paused or not.
void ApplyClubControl();

// Applies one command at `now` and logs it.
void ApplyClubControlAction(const ClubControlAction& command, uint64_t now);

// The three status outputs, as they are written; the forms with `out`
// append to it.
std::string FormatClubLayoutStatus();
void FormatClubLayoutStatus(std::string& out);
std::string FormatClubCrowdStatus(const CrowdFrameCounts& counts, uint64_t now, bool windowFocused);
void FormatClubCrowdStatus(const CrowdFrameCounts& counts, uint64_t now, bool windowFocused, std::string& out);
std::string FormatClubUiStateLine(const CrowdFrameCounts& counts);
void FormatClubUiStateLine(const CrowdFrameCounts& counts, std::string& out);

// The status outputs of one club frame, once a second, from that frame's
// counts.
void WriteClubStatusOutputs(const CrowdFrameCounts& counts);

// The city's traffic switch, which club control may turn (the club cannot
// see the city): the city hands over its setter at start-up; null forgets it.
using TrafficSwitchSink = void (*)(bool on);
void SetTrafficSwitchSink(TrafficSwitchSink sink);

}  // namespace club
