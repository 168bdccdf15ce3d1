#pragma once
// Controls of the host's media control interface. The host plays a pretend
// track on the host clock: a device opened with a well-formed command plays
// from where it was told, its position follows the tick and it stops at the
// track's end. Tests make calls fail with chosen MCI errors and read back the
// calls the player made (the latest of a long run).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::host {

enum class MciCall { Open, DeviceId, SetTimeFormat, Play, StatusMode, StatusPosition, Close };

// Every later call of that kind answers the error (a device id query answers
// 0) until ClearMciFailures.
void FailMciCall(MciCall call, uint32_t error);
void ClearMciFailures();
// The length of the track that later opens find (180000 ms at first).
void SetMciTrackLengthMs(uint32_t ms);
// GetShortPathNameW answers shortPath for longPath; other paths have no short form.
void SetShortPath(const std::wstring& longPath, const std::wstring& shortPath);
// The calls the plug-in made since the last reset, oldest first, one UTF-8
// text each: "open <command>", "id <alias>", "set ms <device>", "play
// <device> from <ms>", "status <device> mode", "status <device> position",
// "close <device>". Only the last kMciCallsKept stay.
constexpr size_t kMciCallsKept = 1024;
std::vector<std::string> MciCalls();
void ClearMciCalls();
// Devices opened and not yet closed.
size_t OpenMciDeviceCount();
// The file and device type of the open device with that alias; false when none.
bool OpenMciDevice(const std::wstring& alias, std::wstring& file, std::wstring& type);
// Forgets devices, failures, short paths, calls and the track length.
void ResetMci();

}  // namespace platform::host
