/*
 * Defines the shared music import state and the music flags, all starting cleared.
 */
#include "beat/music_state.h"

namespace beat {

MusicImportState MusicImport{};
bool MusicReloadPending = false;
bool MusicAutoImportPending = false;
bool MusicUnavailableLogged = false;
bool MusicPlaybackLogged = false;

}  // namespace beat
