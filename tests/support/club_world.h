#pragma once
// The game as the club's code meets it (tests/support/doubles/club_game.h) in a synthetic 1.0
// EN game of its own, verified, with the log and the plug-in's files in a
// fresh folder and the keyboard, window and cursor as a new process finds
// them. Test data only.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/doubles/club_game.h"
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

  // The club running ([Club] LocalCrowd on), its animation blocks in
  // memory and the player standing on the dance floor (club-local 13.5, 0,
  // 9.94 m): the player.
  CPed* OpenClub();

  // From now on the help box's texts are kept, narrowed to ASCII, the latest
  // last; the world lets the help box go when it ends.
  void CaptureHelpTexts();
  const std::vector<std::string>& HelpTexts() const;

  // One frame of the club's crowd at `now`, with the game's pause and the
  // window as they are, then the game's own frame of `ms`; now and the
  // clock move on by ms.
  void CrowdFrame(uint64_t& now, uint32_t ms = 50);

 private:
  std::string folder_;
};

}  // namespace clubworld
