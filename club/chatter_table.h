#pragma once
// The game's voice samples the club's guests may say: per ped model, the
// samples it talks or shouts with, and the samples that make a crowd shout.
#include <cstdint>
#include <span>

namespace club {

// Use mask bits of a row.
constexpr uint8_t kChatterTalk = 1;
constexpr uint8_t kChatterShout = 2;

struct ClubChatterRow {
  uint16_t model;
  uint8_t variant;  // voice variant of the model
  uint8_t use;      // kChatterTalk, kChatterShout or both
  uint16_t sample;  // the game's sample id
};

// 93 rows, model after model.
std::span<const ClubChatterRow> ClubChatterTable();
// The 13 samples a crowd shout may use (not every one of them is marked as
// a shout in its row: this list decides).
std::span<const uint16_t> CrowdShoutSamples();

bool IsCrowdShoutSample(uint16_t sample);
// The model has a row at all; it has a row whose sample is a crowd shout.
bool ModelHasChatter(int32_t model);
bool ModelCanShout(int32_t model);

}  // namespace club
