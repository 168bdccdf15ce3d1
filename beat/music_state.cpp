#include "beat/music_state.h"

MusicImportState MusicImport{};
bool MusicReloadPending = false;
bool MusicAutoImportPending = false;
bool MusicUnavailableLogged = false;
bool MusicPlaybackLogged = false;
