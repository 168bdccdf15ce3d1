#pragma once
// What is around the cab, read from the game: the vehicles and people within
// 110 m as plain agents, with velocities that survive the game's own quirks
// and how hard each vehicle is braking; and the line written when the cab
// touches something.
#include <cstdint>
#include <span>
#include <vector>

#include "game/entity.h"
#include "taxi/taxi_records.h"

namespace taxi {

constexpr float kAgentReach = 110.0f;  // m, horizontal

// Empties both lists and fills them in step: every vehicle of the pool but
// the cab that is visible or collidable, then every ped on foot that is
// alive and not the cosmetic driver, each within 110 m of the cab. A
// vehicle's velocity is the game's, or its displacement since the last
// collection when that is faster (and below 60 m/s); its braking is measured
// against its speed 0.15 s to 1 s before. The lists keep their capacity.
void CollectTaxiAgents(CVehicle* cab, std::vector<TaxiAgent>& agents, std::vector<CEntity*>& objects,
                       int32_t& vehicleCount);

// One contact line for the cab touching the entity (kind "box" or
// "damage-entity"; gap in metres, -1 when unknown), relating the other party
// to the route the cab is steered along (while it is braked to a stop, the
// one it was last driven along, not the newest step's). Every contact is
// counted; 200 lines per drive state are written.
void LogTaxiContact(const char* kind, CVehicle* cab, const void* entity, float gap, std::span<const Vec3> route,
                    std::span<const TaxiAgent> agents, std::span<CEntity* const> objects);

}  // namespace taxi
