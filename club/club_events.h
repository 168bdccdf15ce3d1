#pragma once
// The club's one-line events ("<ms> <value>") that leave through the session
// when one runs, and otherwise through the file that stands for the message.
#include <cstdint>
#include <string_view>

#include "core/one_line_file.h"

namespace club {

// Sends "<GetTickCount64 ms> <value>" reliably with the tag; without a
// session the file next to the plug-in is rewritten with the line (its ms
// read again) and a line feed.
void SendClubEvent(uint8_t tag, core::OneLineFile& file, int32_t value);

// Sends the line reliably with the tag; without a session the file is
// rewritten with the line and a line feed.
void SendClubEventLine(uint8_t tag, core::OneLineFile& file, std::string_view line);

// Writes the event lines their files did not take yet. Every club frame.
void RetryClubEventFiles();

}  // namespace club
