#pragma once
// The Windows media control interface as the music player sees it: one string
// command to open a file under an alias, and the structure commands on the
// device id for everything after. Every call answers 0 or an MCI error
// number, the same numbers on Windows and on the host.
#include <cstdint>
#include <string>

namespace platform {

constexpr uint32_t kMciOk = 0;
constexpr uint32_t kMciErrorInvalidDeviceId = 257;  // MCIERR_INVALID_DEVICE_ID
constexpr uint32_t kMciErrorUnrecognizedKeyword = 259;  // MCIERR_UNRECOGNIZED_KEYWORD
constexpr uint32_t kMciErrorHardware = 262;         // MCIERR_HARDWARE
constexpr uint32_t kMciErrorFileNotFound = 275;     // MCIERR_FILE_NOT_FOUND
constexpr uint32_t kMciErrorDuplicateAlias = 289;   // MCIERR_DUPLICATE_ALIAS
constexpr uint32_t kMciErrorInvalidFile = 296;      // MCIERR_INVALID_FILE
constexpr uint32_t kMciErrorDeviceNotInstalled = 306;  // MCIERR_DEVICE_NOT_INSTALLED

constexpr uint32_t kMciStatusPosition = 2;  // MCI_STATUS_POSITION
constexpr uint32_t kMciStatusMode = 4;      // MCI_STATUS_MODE
constexpr uint32_t kMciModeStop = 525;      // MCI_MODE_STOP
constexpr uint32_t kMciModePlay = 526;      // MCI_MODE_PLAY

// mciSendStringW without a return buffer.
uint32_t MciSendString(const std::wstring& command);
// mciGetDeviceIDW: the device opened under the alias, 0 when none.
uint32_t MciDeviceIdOf(const std::wstring& alias);
// MCI_SET with MCI_SET_TIME_FORMAT (milliseconds) and MCI_WAIT.
uint32_t MciSetTimeFormatMilliseconds(uint32_t device);
// MCI_PLAY with MCI_FROM, not waiting for the end.
uint32_t MciPlayFrom(uint32_t device, uint32_t fromMs);
// MCI_STATUS of one item with MCI_WAIT; value is the returned 32-bit word.
uint32_t MciStatus(uint32_t device, uint32_t item, uint32_t& value);
// MCI_CLOSE with MCI_WAIT.
uint32_t MciClose(uint32_t device);

// The path in its short form (GetShortPathNameW into 32768 characters); false
// when there is none or it does not fit.
bool ShortPathOf(const std::wstring& path, std::wstring& out);

}  // namespace platform
