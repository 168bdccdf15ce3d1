#pragma once
// The texts the music player and the music tool's launcher hand to the
// system, and what the tool's exit code means. Plain functions: the paths in
// them come from the INI file, so each is quoted such that no path can add a
// word to the command it lands in.
#include <cstdint>
#include <optional>
#include <string>

namespace beat {

// "waveaudio" when the text after the path's last '.' is "wav" in any case
// (the whole path when it has no '.'), else "mpegvideo".
const wchar_t* MusicDeviceType(const std::wstring& path);

inline constexpr wchar_t kMusicAlias[] = L"QuorlatineMusic";

// The MCI open command: open "<path>" type <type> alias QuorlatineMusic. None
// when the path holds a double quote: MCI has no way to quote one, so the
// rest of the name would be read as more of the command.
std::optional<std::wstring> MusicOpenCommand(const std::wstring& path, const wchar_t* deviceType);

// Appends one argument in double quotes the way the C runtime's command-line
// split reads it back as exactly that argument: backslashes are doubled where
// a double quote follows them (the closing one included) and every double
// quote in the text is escaped.
void AppendQuotedArgument(std::wstring& line, const std::wstring& argument);

struct MusicToolCommand {
  std::wstring program;      // the tool's full path, next to the plug-in
  std::wstring folder;       // the plug-in folder, trailing separators allowed
  bool background = false;   // the quiet check of the source file, else the picker
  std::wstring sourceFile;   // background check only
  bool passGameWindow = false;  // picker only: the game window is in front
  uintptr_t gameWindow = 0;
  uint32_t gamePid = 0;
};

// The tool's whole command line. None when the program path holds a double
// quote or any part holds a NUL character, neither of which can be passed.
std::optional<std::wstring> BuildMusicToolCommandLine(const MusicToolCommand& c);

// What the end of a tool run means. Whether the run has ended is the wait's
// answer, never the exit code: a tool may end with 259 (STILL_ACTIVE) itself.
enum class MusicToolExit {
  Reload,  // 0: the INI file may have changed
  Failed,  // any other positive code, 259 included, or a failed query
  Silent,  // 2 or a negative code
};
MusicToolExit PlanMusicToolExit(bool queried, uint32_t exitCode);

inline constexpr const char* kMusicToolReloadLine = "local music import/check completed; reloading track profile";
inline constexpr const char* kMusicToolFailedLine =
    "music import failed; see QuorlatineImportStatus.json; previous profile retained";

}  // namespace beat
