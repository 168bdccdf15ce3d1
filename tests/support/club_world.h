#pragma once
// The game as the club's code meets it (sim/club_game.h) in a synthetic 1.0
// EN game of its own, verified, with the log and the plug-in's files in a
// fresh folder and the keyboard, window and cursor as a new process finds
// them. Test data only.
#include <cstdint>
#include <string>
#include <vector>

#include "sim/club_game.h"
#include "sim/synthetic_game.h"

namespace clubworld {

using sim::BlendCall;

// The synthetic game, built ahead of the club's world that lives in it.
struct OwnSyntheticGame {
  sim::SyntheticGame ownGame{sim::Build::En10};
};

class ClubWorld : private OwnSyntheticGame, public sim::ClubGame {
 public:
  explicit ClubWorld(int32_t slots = 8);
  ~ClubWorld();

  // The plug-in's folder (with its separator) and the log's texts after
  // their tick.
  const std::string& folder() const { return folder_; }
  std::vector<std::string> Log() const;

 private:
  std::string folder_;
};

}  // namespace clubworld
