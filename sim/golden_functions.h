#pragma once
// The golden function list: the game's vtables, the game functions the
// profile and the menu binding name, and the game objects a scene fills in,
// each at the build's address. golden_image writes it for the DLL host; the
// simulator registers a shared fake at each function of it.
#include <vector>

#include "sim/profile_image.h"
#include "sim/scenario/world.h"
#include "sim/synthetic_game.h"

namespace sim {

std::vector<scenario::GoldenName> GoldenFunctionList(Build build);

// The executable's own header where the plug-in knows it by its time stamp
// (1.0 EN): one write at the image base; none for the other builds.
std::vector<ImageWrite> GameHeaderWrites(Build build);

}  // namespace sim
