/*
 * Passes media control commands to the system's multimedia interface. It sends string commands,
 * looks up a device id by alias, and sends structured commands to set milliseconds as the time
 * format, play from a point, query a status item and close. Each function returns the system's
 * error code, which is 0 on success.
 */
#include <windows.h>
#include <mmsystem.h>

#include <string>

#include "platform/mci.h"

namespace platform {

uint32_t MciSendString(const std::wstring& command) {
  return static_cast<uint32_t>(mciSendStringW(command.c_str(), nullptr, 0, nullptr));
}

uint32_t MciDeviceIdOf(const std::wstring& alias) { return static_cast<uint32_t>(mciGetDeviceIDW(alias.c_str())); }

uint32_t MciSetTimeFormatMilliseconds(uint32_t device) {
  MCI_SET_PARMS p{};
  p.dwTimeFormat = MCI_FORMAT_MILLISECONDS;
  return static_cast<uint32_t>(
      mciSendCommandW(device, MCI_SET, MCI_SET_TIME_FORMAT | MCI_WAIT, reinterpret_cast<DWORD_PTR>(&p)));
}

uint32_t MciPlayFrom(uint32_t device, uint32_t fromMs) {
  MCI_PLAY_PARMS p{};
  p.dwFrom = fromMs;
  // Without MCI_WAIT the call returns without waiting for playback to finish.
  return static_cast<uint32_t>(mciSendCommandW(device, MCI_PLAY, MCI_FROM, reinterpret_cast<DWORD_PTR>(&p)));
}

uint32_t MciStatus(uint32_t device, uint32_t item, uint32_t& value) {
  MCI_STATUS_PARMS p{};
  p.dwItem = item;
  const MCIERROR e = mciSendCommandW(device, MCI_STATUS, MCI_STATUS_ITEM | MCI_WAIT, reinterpret_cast<DWORD_PTR>(&p));
  // value is written only on success; after an error it keeps what the caller had.
  if (e == 0) value = static_cast<uint32_t>(p.dwReturn);
  return static_cast<uint32_t>(e);
}

uint32_t MciClose(uint32_t device) {
  MCI_GENERIC_PARMS p{};
  return static_cast<uint32_t>(mciSendCommandW(device, MCI_CLOSE, MCI_WAIT, reinterpret_cast<DWORD_PTR>(&p)));
}

bool ShortPathOf(const std::wstring& path, std::wstring& out) {
  constexpr DWORD kCapacity = 32768;
  std::wstring buffer(kCapacity, L'\0');
  const DWORD n = GetShortPathNameW(path.c_str(), buffer.data(), kCapacity);
  // A result of 0 is a failure, and a result at or above the capacity is the length needed. Both
  // return false and leave out unchanged.
  if (n == 0 || n >= kCapacity) return false;
  buffer.resize(n);
  out = std::move(buffer);
  return true;
}

}  // namespace platform
