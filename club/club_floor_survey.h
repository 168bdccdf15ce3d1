#pragma once
// The club's floor surveyed from the game's own collision, the way a floor
// table is made: a vertical line down through every cell point of the grid,
// spread over frames inside the club's update on the game thread. The result
// is used only when it meets the known facts of the floor (within a few
// cells) and the crowd layout stands on it; a built-in table, when there is
// one, wins, and a grid once adopted is kept for the run.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "club/club_floor_grid.h"
#include "club/club_vec.h"
#include "club/records.h"

namespace club {

// A few hundred cells a frame: the whole grid in 45 frames, about a second.
inline constexpr int32_t kFloorSurveyCellsPerFrame = 256;
// How far each count of a survey may lie from the stated facts. Rounding to
// whole centimetres moves a cell from one level to the next only where its
// surface lies within half a centimetre of a level, on a ramp, and the
// original survey may have rounded otherwise: a few cells. A missing wall,
// furniture not yet streamed in or another interior moves dozens.
inline constexpr int32_t kFloorSurveyTolerance = 10;
// The player must have stood in the room, with the collision loaded, this
// long before a survey starts, so that the room's objects are in place.
inline constexpr uint64_t kFloorSurveySettleMs = 1000;
// A layout spot stands at most this far above its floor cell (the layout's
// own spots stand 5.4 and 9.4 cm above theirs).
inline constexpr float kHomeAboveFloorMax = 0.15f;

// One step a game frame of the club's update (on 1.0 EN, the club running,
// the game not paused): waits for the player in the room and the collision
// loaded at the grid's corners and centre, surveys the next cells, judges a
// finished survey on the frame after its last cell and adopts it or says why
// not. Starts over when a gate closes half-way.
void UpdateClubFloorSurvey(uint64_t now, bool playerInRoom);

// One cell's height from the game's collision, kNoFloor when there is no
// floor a ped could stand on.
int16_t SurveyClubFloorCell(int32_t cell);

// The height in centimetres of a floor surface at world height z, rounded to
// a whole centimetre: a ped standing on it stands at the cell point, height
// / 100 + 8.95 m. kNoFloor for a height that is not finite or far outside the
// grid's range.
int16_t FloorCentimetres(float z);

// The crowd layout on a floor: every actor's home lies 0 to 15 cm above its
// nearest walkable cell, and the exit approach and the door point reach the
// middle of the dance floor. The first that fails, with what was found.
std::optional<std::string> CheckCrowdLayoutOnFloor(const ClubFloorGrid& grid, std::span<const ActorRecord> actors,
                                                   Vec3 exitApproach, Vec3 doorPoint);

}  // namespace club
