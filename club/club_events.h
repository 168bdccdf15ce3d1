#pragma once
// The club's one-line events ("<ms> <value>") that leave through the session
// when one runs, and otherwise through the file that stands for the message.
#include <cstdint>

namespace club {

// Sends "<GetTickCount64 ms> <value>" reliably with the tag; without a
// session the file next to the plug-in is rewritten with the line (its ms
// read again) and a line feed.
void SendClubEvent(uint8_t tag, const wchar_t* fileName, int32_t value);

}  // namespace club
