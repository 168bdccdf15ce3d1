/*
 * Stands in for MCI with a table of devices keyed by id. The only string command accepted is an
 * open, which adds a device of a preset length. Later calls address that device by the id found
 * through its alias. While a device plays, its position is worked out from the tick clock, and a
 * status query is where a finished track stops. Each call is first written to a bounded log and
 * then checked against an injected error for its kind; if one is set, that error is returned
 * before the call acts.
 */
#include <algorithm>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/host/host_mci.h"
#include "platform/mci.h"

namespace platform {
namespace {

constexpr uint32_t kMciErrorInvalidDeviceName = 263;  // MCIERR_INVALID_DEVICE_NAME
constexpr uint32_t kMciErrorNoClosingQuote = 294;     // MCIERR_NO_CLOSING_QUOTE
constexpr uint32_t kMciErrorUnrecognizedCommand = 261;  // MCIERR_UNRECOGNIZED_COMMAND
// Every opened device gets this length, 180000 ms, unless a test sets another one with
// SetMciTrackLengthMs.
constexpr uint32_t kDefaultTrackMs = 180000;

// While playing, the position is fromMs plus the ticks since startTick; while stopped, it is
// stoppedAtMs, which is 0 for a device that never played.
struct Device {
  std::wstring alias;
  std::wstring file;
  std::wstring type;
  uint32_t lengthMs = 0;
  bool playing = false;
  uint32_t fromMs = 0;
  uint64_t startTick = 0;
  uint32_t stoppedAtMs = 0;
};

struct MciHost {
  // Ids start at 1 and are never handed out again after a close, because nextId only grows.
  std::map<uint32_t, Device> devices;
  uint32_t nextId = 1;
  uint32_t trackMs = kDefaultTrackMs;
  // Maps a call kind to the error that call returns in place of acting.
  std::map<host::MciCall, uint32_t> failures;
  std::map<std::wstring, std::wstring> shortPaths;
  std::deque<std::string> calls;  // the last kMciCallsKept
};

MciHost& Mci() {
  static MciHost m;
  return m;
}

std::optional<uint32_t> Failure(host::MciCall call) {
  auto it = Mci().failures.find(call);
  if (it == Mci().failures.end()) return std::nullopt;
  return it->second;
}

// A run of hours polls the device each frame: only the latest calls stay.
void Record(const std::string& text) {
  std::deque<std::string>& calls = Mci().calls;
  calls.push_back(text);
  // Once the log is full, each new entry drops the oldest one.
  if (calls.size() > host::kMciCallsKept) calls.pop_front();
}

Device* Find(uint32_t id) {
  auto it = Mci().devices.find(id);
  return it == Mci().devices.end() ? nullptr : &it->second;
}

uint32_t PositionOf(const Device& d) {
  if (!d.playing) return d.stoppedAtMs;
  const uint64_t ran = TickCount64() - d.startTick;
  const uint64_t at = d.fromMs + ran;
  // For example, a play from 1000 started at tick 5000 reads 3500 at tick 7500; the result never
  // passes lengthMs.
  return at >= d.lengthMs ? d.lengthMs : static_cast<uint32_t>(at);
}

// Words as MCI's string parser splits them: blanks apart, a word that starts
// with a double quote runs to the next one.
uint32_t SplitWords(const std::wstring& text, std::vector<std::wstring>& words) {
  // Only the space character separates words. For open "a b.mp3" type mpegvideo alias m, this
  // gives six words, and the first keeps its blank but loses its quotes.
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == L' ') {
      ++i;
      continue;
    }
    if (text[i] == L'"') {
      const size_t end = text.find(L'"', i + 1);
      // A quote that is never closed fails the whole command.
      if (end == std::wstring::npos) return kMciErrorNoClosingQuote;
      words.push_back(text.substr(i + 1, end - i - 1));
      i = end + 1;
      continue;
    }
    size_t end = text.find(L' ', i);
    if (end == std::wstring::npos) end = text.size();
    words.push_back(text.substr(i, end - i));
    i = end;
  }
  return kMciOk;
}

// Folds only ASCII letters, so any other character must match exactly.
bool SameIgnoringCase(const std::wstring& a, const wchar_t* b) {
  const std::wstring bs(b);
  if (a.size() != bs.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    wchar_t x = a[i], y = bs[i];
    if (x >= L'A' && x <= L'Z') x = static_cast<wchar_t>(x - L'A' + L'a');
    if (y >= L'A' && y <= L'Z') y = static_cast<wchar_t>(y - L'A' + L'a');
    if (x != y) return false;
  }
  return true;
}

// "open <element> type <type> alias <alias>", the only command the plug-in sends.
uint32_t Open(const std::wstring& command) {
  std::vector<std::wstring> w;
  if (uint32_t e = SplitWords(command, w)) return e;
  if (w.empty() || !SameIgnoringCase(w[0], L"open")) return kMciErrorUnrecognizedCommand;
  // The command needs exactly six words, with type and alias as the third and fifth.
  if (w.size() != 6 || !SameIgnoringCase(w[2], L"type") || !SameIgnoringCase(w[4], L"alias"))
    return kMciErrorUnrecognizedKeyword;
  if (!SameIgnoringCase(w[3], L"waveaudio") && !SameIgnoringCase(w[3], L"mpegvideo")) return kMciErrorInvalidDeviceName;
  // Aliases are compared ignoring case, so "Music" clashes with an open "music".
  for (const auto& [id, d] : Mci().devices)
    if (SameIgnoringCase(d.alias, w[5].c_str())) return kMciErrorDuplicateAlias;
  Device d;
  d.file = w[1];
  d.type = w[3];
  d.alias = w[5];
  // The length is fixed when the device opens; changing the track length later leaves open devices
  // as they are.
  d.lengthMs = Mci().trackMs;
  Mci().devices[Mci().nextId++] = d;
  return kMciOk;
}

}  // namespace

uint32_t MciSendString(const std::wstring& command) {
  // Every string command is logged as an open, whatever its text, and it is logged before the
  // failure check so failed calls show up too.
  Record("open " + Utf8FromWide(command));
  if (auto e = Failure(host::MciCall::Open)) return *e;
  return Open(command);
}

uint32_t MciDeviceIdOf(const std::wstring& alias) {
  Record("id " + Utf8FromWide(alias));
  // An injected failure gives 0, the same value as an alias that is not open.
  if (Failure(host::MciCall::DeviceId)) return 0;
  for (const auto& [id, d] : Mci().devices)
    if (SameIgnoringCase(d.alias, alias.c_str())) return id;
  return 0;
}

uint32_t MciSetTimeFormatMilliseconds(uint32_t device) {
  Record("set ms " + std::to_string(device));
  if (auto e = Failure(host::MciCall::SetTimeFormat)) return *e;
  return Find(device) ? kMciOk : kMciErrorInvalidDeviceId;
}

uint32_t MciPlayFrom(uint32_t device, uint32_t fromMs) {
  Record("play " + std::to_string(device) + " from " + std::to_string(fromMs));
  if (auto e = Failure(host::MciCall::Play)) return *e;
  Device* d = Find(device);
  if (!d) return kMciErrorInvalidDeviceId;
  d->playing = true;
  // A start past the end is clamped to the length, so the next status query finds the track
  // already finished.
  d->fromMs = std::min(fromMs, d->lengthMs);
  d->startTick = TickCount64();
  return kMciOk;
}

uint32_t MciStatus(uint32_t device, uint32_t item, uint32_t& value) {
  const bool mode = item == kMciStatusMode;
  Record("status " + std::to_string(device) + (mode ? " mode" : item == kMciStatusPosition ? " position" : " other"));
  // Every item other than mode is checked against the position failure.
  if (auto e = Failure(mode ? host::MciCall::StatusMode : host::MciCall::StatusPosition)) return *e;
  Device* d = Find(device);
  if (!d) return kMciErrorInvalidDeviceId;
  const uint32_t at = PositionOf(*d);
  // For example, a 180000 ms track played from 0 and queried 200000 ms later reads 180000 with
  // mode stop, and stays at that position.
  if (d->playing && at >= d->lengthMs) {
    d->playing = false;
    d->stoppedAtMs = at;
  }
  if (mode) {
    value = d->playing ? kMciModePlay : kMciModeStop;
    return kMciOk;
  }
  // Other items still pass the end check above before they are refused.
  if (item != kMciStatusPosition) return kMciErrorUnrecognizedKeyword;
  value = at;
  return kMciOk;
}

uint32_t MciClose(uint32_t device) {
  Record("close " + std::to_string(device));
  if (auto e = Failure(host::MciCall::Close)) return *e;
  // erase returns 1 only when the id was open.
  return Mci().devices.erase(device) ? kMciOk : kMciErrorInvalidDeviceId;
}

// Short names come only from the table filled by SetShortPath; any other path has none.
bool ShortPathOf(const std::wstring& path, std::wstring& out) {
  auto it = Mci().shortPaths.find(path);
  if (it == Mci().shortPaths.end()) return false;
  out = it->second;
  return true;
}

namespace host {

void FailMciCall(MciCall call, uint32_t error) { Mci().failures[call] = error; }
void ClearMciFailures() { Mci().failures.clear(); }
void SetMciTrackLengthMs(uint32_t ms) { Mci().trackMs = ms; }
void SetShortPath(const std::wstring& longPath, const std::wstring& shortPath) {
  Mci().shortPaths[longPath] = shortPath;
}
std::vector<std::string> MciCalls() { return {Mci().calls.begin(), Mci().calls.end()}; }
void ClearMciCalls() { Mci().calls.clear(); }
size_t OpenMciDeviceCount() { return Mci().devices.size(); }
bool OpenMciDevice(const std::wstring& alias, std::wstring& file, std::wstring& type) {
  for (const auto& [id, d] : Mci().devices) {
    if (SameIgnoringCase(d.alias, alias.c_str())) {
      file = d.file;
      type = d.type;
      return true;
    }
  }
  return false;
}
// Replaces all state, so device ids start again at 1 and the track length returns to the default.
void ResetMci() { Mci() = MciHost(); }

}  // namespace host
}  // namespace platform
