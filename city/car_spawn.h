#pragma once
// One attempt to put a city car with a seated driver on the road ahead of
// the player: a free or parked slot, the car and driver models, a road node
// ahead, the car made or reused, joined to the game's road system, placed on
// a point of its lane and on the road surface, checked against the world and
// the traffic, the driver seated and the car handed to the game's autopilot.
// A check that fails once the car was touched rolls the attempt back: car
// and driver hidden again and kept in the slot for the next attempt. Cars
// are never deleted here.
#include <array>
#include <cstdint>

#include "game/entity.h"

namespace city {

// The car models made in turn.
inline constexpr std::array<int16_t, 8> CityCarModels = {130, 135, 140, 141, 145, 151, 152, 149};

// The driver models and the car classes each may drive (bits 1, 2, 4, 8, 16;
// the further bits of a mask mean nothing here).
struct CityDriverModel {
  int16_t model;
  uint32_t mask;
};
inline constexpr std::array<CityDriverModel, 29> CityDriverModels = {{
    {9, 19},    {11, 1451}, {12, 1079}, {13, 653},  {14, 653},  {15, 781},  {17, 655},  {21, 141},
    {27, 447},  {31, 1207}, {33, 1855}, {39, 1965}, {49, 159},  {51, 1343}, {53, 652},  {55, 781},
    {57, 655},  {67, 13},   {16, 525},  {29, 1983}, {52, 1271}, {54, 653},  {56, 525},  {58, 1299},
    {61, 1203}, {62, 655},  {63, 653},  {64, 655},  {68, 524},
}};

// The points along the chosen lane that are tried, in this order.
inline constexpr std::array<float, 3> SpawnLaneFractions = {0.55f, 0.75f, 0.35f};

// The class bit of a car model.
uint32_t CarModelClass(int32_t carModel);
// The driver model for a new driver of slot `slot` in a car of the model,
// searched from the row the model counter and the slot give.
int32_t ChooseDriverModel(int32_t carModel, uint32_t modelCounter, int32_t slot);

// The lane's link-level verdict before any point on it is tried: "links"
// without lane end points, "span" for a lane shorter than 6 m or longer than
// 80 m, "bad-link" for a link pair whose cars failed to settle three times;
// null when the lane may be tried.
const char* LaneReason(bool have, float span, uint32_t badLinkCount);

// Of the two road hits above and below the path height, the one nearer to
// it (the upward one on a tie); false when neither counts.
bool ChooseRoadHeight(bool upHit, float up, bool downHit, float down, float pathZ, float& road);

// false: nothing was tried (no vehicle control installed, no usable slot).
// true: an attempt was made; the counters tell whether it created a car or
// rolled back.
bool SpawnCityCar(CPed* player, uint64_t now);

}  // namespace city
