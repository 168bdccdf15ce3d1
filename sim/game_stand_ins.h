#pragma once
// Stand-ins for the game functions the plug-in may call in a run of the
// synthetic game that no scene or fixture answers: the help box, the font and
// rectangle calls of the menu panel, the pad and the player lookup. They do
// nothing the plug-in could observe beyond answering.
#include "sim/synthetic_game.h"

namespace sim {

// Registers each at the running build's address unless something is there.
void StandInForGameFunctions(SyntheticGame& game);

}  // namespace sim
