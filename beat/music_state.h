#pragma once
// The music tool's import state and the music reload requests that LoadConfig
// raises for the drawing frame.
#include <cstdint>
#include <string>

#include "platform/file_stamp.h"

namespace beat {

struct MusicPlayerState {
  uint32_t deviceId = 0;       // the open media device, 0 when closed
  std::wstring file;           // the music file to play (absolute)
  bool enabled = false;        // playback wanted
  bool openAttempted = false;  // opened or tried since the last reset; a failed open waits for the next reset
  uint32_t lastError = 0;      // last media error, 0 when none
};

struct MusicImportState {
  void* process = nullptr;          // the running music tool's process handle; null when none runs
  std::wstring sourceFile;          // [Quorlatine] MusicSourceFile, resolved; may be empty
  platform::FileStamp fingerprint;  // last-write time and size of the source file when last seen
  uint64_t nextCheckMs = 0;         // tick (ms) of the next background check
  bool autoImport = false;          // [Quorlatine] MusicAutoImport
};

// The next drawn frame re-opens the music file and reloads the beat map.
// The next drawn frame (outside DJ mode) starts the music tool's background check.
// The "music unavailable" and "music playback active" lines were logged since
// the last configuration load.

}  // namespace beat
