/*
 * Builds the texts handed to MCI and to the music tool's command line, and maps the tool's exit
 * code to an action. A path holding a character that cannot be passed (a double quote, or NUL
 * where it applies) is refused with nullopt rather than altered. Command-line arguments go through
 * AppendQuotedArgument's backslash rules.
 */
#include "beat/music_tool.h"

namespace beat {

const wchar_t* MusicDeviceType(const std::wstring& path) {
  // For example, "song.WAV" gives "WAV", which is waveaudio. "C:\dir.x\track" finds the dot in the
  // folder name, so its extension is "x\track", which is mpegvideo.
  const size_t dot = path.rfind(L'.');
  const std::wstring ext = dot == std::wstring::npos ? path : path.substr(dot + 1);
  if (ext.size() == 3) {
    auto lower = [](wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c; };
    if (lower(ext[0]) == L'w' && lower(ext[1]) == L'a' && lower(ext[2]) == L'v') return L"waveaudio";
  }
  return L"mpegvideo";
}

std::optional<std::wstring> MusicOpenCommand(const std::wstring& path, const wchar_t* deviceType) {
  if (path.find(L'"') != std::wstring::npos) return std::nullopt;
  std::wstring command = L"open \"";
  command += path;
  command += L"\" type ";
  command += deviceType;
  command += L" alias ";
  command += kMusicAlias;
  return command;
}

void AppendQuotedArgument(std::wstring& line, const std::wstring& argument) {
  line += L'"';
  size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') {
      line.append(backslashes * 2 + 1, L'\\');
    } else {
      line.append(backslashes, L'\\');
    }
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

namespace {

void AppendDecimal(std::wstring& line, uint64_t value) {
  wchar_t digits[24];
  size_t n = 0;
  // The do-while writes "0" for zero, and 24 slots hold the 20 digits of the largest uint64.
  do {
    digits[n++] = static_cast<wchar_t>(L'0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n > 0) line += digits[--n];
}

bool HoldsNul(const std::wstring& s) { return s.find(L'\0') != std::wstring::npos; }

}  // namespace

std::optional<std::wstring> BuildMusicToolCommandLine(const MusicToolCommand& c) {
  // The program's own name is read up to the next double quote with no
  // escapes at all, so it can only be passed when it holds none.
  if (c.program.find(L'"') != std::wstring::npos) return std::nullopt;
  // The source file is checked only for a background run, because only that run appends it.
  if (HoldsNul(c.program) || HoldsNul(c.folder) || (c.background && HoldsNul(c.sourceFile))) return std::nullopt;
  std::wstring line = L"\"";
  line += c.program;
  line += L'"';
  std::wstring folder = c.folder;
  while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
  line += L" --scripts-dir ";
  AppendQuotedArgument(line, folder);
  if (c.background) {
    line += L" --quiet --if-changed --source ";
    AppendQuotedArgument(line, c.sourceFile);
  } else if (c.passGameWindow) {
    line += L" --game-window ";
    AppendDecimal(line, c.gameWindow);
    line += L" --game-pid ";
    AppendDecimal(line, c.gamePid);
  }
  return line;
}

MusicToolExit PlanMusicToolExit(bool queried, uint32_t exitCode) {
  // A failed query counts as code 1, which lands in Failed.
  const uint32_t code = queried ? exitCode : 1u;
  // The signed view sorts the codes: 0xFFFFFFFF is -1 and gives Silent, 259 gives Failed, and 2
  // gives Silent.
  const int32_t signedCode = static_cast<int32_t>(code);
  if (signedCode == 0) return MusicToolExit::Reload;
  if (signedCode > 0 && signedCode != 2) return MusicToolExit::Failed;
  return MusicToolExit::Silent;
}

}  // namespace beat
