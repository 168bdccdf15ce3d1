#pragma once
// The private taxi's game for tests: a fresh plug-in object (so a table of
// cases can build one world per case), the taxi street of the synthetic
// 1.0 EN game (pools, the player, the cab, traffic and the fakes the taxi
// asks), a verified retail build with [Club] LocalCrowd on, the plug-in's
// files in a fresh folder and the clock at 1,000,000 ms. Frames call the
// taxi's per-frame entry directly.
#include <cstdint>
#include <string>
#include <vector>

#include "sim/synthetic_game.h"
#include "tests/support/doubles/taxi_street.h"

namespace taxiworld {

class TaxiWorld {
 public:
  explicit TaxiWorld(int32_t vehicleSlots = 32, int32_t pedSlots = 32);
  ~TaxiWorld();
  TaxiWorld(const TaxiWorld&) = delete;
  TaxiWorld& operator=(const TaxiWorld&) = delete;

  sim::SyntheticGame& game() { return game_; }
  sim::TaxiStreet& street() { return street_; }
  CPed* player() const { return street_.player(); }
  CVehicle* cab() const { return street_.cab(); }
  const std::string& folder() const { return folder_; }

  // "QuorlatineTaxiStep.txt" in the folder.
  void WriteStep(const std::string& text);
  void RemoveStep();
  // The answer and exit files; empty when missing.
  std::string Answer() const;
  std::string ExitRequest() const;
  void RemoveAnswer();

  // One taxi frame at the clock's tick; then the clock moves on.
  void Frame(uint64_t advanceMs = 20);
  uint64_t Now() const;

  // The log's texts after their tick.
  std::vector<std::string> Log() const;
  // The log lines that begin with the prefix.
  std::vector<std::string> LogLines(const std::string& prefix) const;

 private:
  // Built first: the world's state lives in the plug-in object it binds.
  struct FreshPlugin {
    FreshPlugin();
  } fresh_;
  sim::SyntheticGame game_;
  sim::TaxiStreet street_;
  std::string folder_;
};

}  // namespace taxiworld
