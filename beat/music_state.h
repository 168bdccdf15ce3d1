#pragma once
// The music tool's import state and the music reload requests that LoadConfig
// raises for the drawing frame.
#include <cstdint>
#include <string>

#include "platform/file_stamp.h"

namespace beat {

struct MusicImportState {
  void* process = nullptr;          // the running music tool's process handle; null when none runs
  std::wstring sourceFile;          // [Quorlatine] MusicSourceFile, resolved; may be empty
  platform::FileStamp fingerprint;  // last-write time and size of the source file when last seen
  uint64_t nextCheckMs = 0;         // tick (ms) of the next background check
  bool autoImport = false;          // [Quorlatine] MusicAutoImport
};

extern MusicImportState MusicImport;

// The next drawn frame re-opens the music file and reloads the beat map.
extern bool MusicReloadPending;
// The next drawn frame (outside DJ mode) starts the music tool's background check.
extern bool MusicAutoImportPending;
// The "music unavailable" and "music playback active" lines were logged since
// the last configuration load.
extern bool MusicUnavailableLogged;
extern bool MusicPlaybackLogged;

}  // namespace beat
