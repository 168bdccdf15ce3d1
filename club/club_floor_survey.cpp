#include "club/club_floor_survey.h"

#include <algorithm>
#include <cmath>

#include "club/club_local_transform.h"
#include "club/club_path.h"
#include "club/club_walk.h"
#include "club/join_fade.h"
#include "club/stage_props.h"
#include "club/state.h"
#include "core/log.h"
#include "game/binding.h"
#include "game/entity.h"
#include "game/functions.h"

namespace club {

namespace {

// The line starts above the gallery's level and ends below the main floor's.
constexpr float kLineTop = 13.5f;
constexpr float kLineBottom = 8.5f;
// A surface this steep or steeper is no floor (about 45 degrees).
constexpr float kSteepNormalZ = 0.7f;
// The room a standing ped needs above its floor.
constexpr float kHeadroomFrom = 0.3f;
constexpr float kHeadroomTo = 1.8f;
constexpr int16_t kLowestFloor = 94;
constexpr int16_t kHighestFloor = 244;

// Buildings, objects and dummies, not vehicles or peds. The line passes
// through see-through surfaces, as the game's own ground trace does: a glass
// bar top or a table is no floor, and the headroom test, which sees them,
// finds the floor under it covered.
constexpr game::WorldTestFlags kFloorLineFlags{
    .buildings = true, .vehicles = false, .peds = false, .objects = true, .dummies = true, .seeThrough = true};

// Where the collision must be loaded before cells are surveyed: the grid's
// four corners and its centre.
constexpr Vec2 kGridProbePoints[] = {
    {459.0f, -88.0f}, {503.0f, -88.0f}, {459.0f, -47.2f}, {503.0f, -47.2f}, {481.0f, -67.6f}};

// The middle of the dance floor, where the crowd's grid of dancers stands.
constexpr float kDanceFloorU = 6.0f;
constexpr float kDanceFloorV = 0.0f;
constexpr float kDanceFloorZ = 9.94364f;

// The hit entity of the last cell and whether it may carry floor: most cells
// of a frame hit the same building.
struct EntityVerdict {
  const CEntity* entity = nullptr;
  bool floor = false;
};

// A hit that names no entity, or one that cannot be read, is not trusted as
// floor; the stage props the club moves are never floor.
bool MayBeFloor(const CEntity* entity, EntityVerdict& last) {
  if (!entity) return false;
  if (entity == last.entity) return last.floor;
  last.entity = entity;
  last.floor = game::IsReadableMemory(entity, sizeof(CEntity)) &&
               !(EntityType(entity) == kEntityObject && IsStagePropModel(entity->modelIndex));
  return last.floor;
}

int16_t SurveyCell(int32_t cell, EntityVerdict& last) {
  // Only x and y of the cell's point: its height is what the line finds.
  const Vec3 point = *FloorCellPoint(ClubFloorGrid{}, cell);
  game::LineHit hit{};
  CEntity* entity = nullptr;
  if (!game::VerticalLineTest({point.x, point.y, kLineTop}, kLineBottom, hit, entity, kFloorLineFlags))
    return kNoFloor;
  const float z = hit.position.z;
  // A normal that is not a number is no floor either.
  if (!(hit.normal.z >= kSteepNormalZ)) return kNoFloor;
  const int16_t height = FloorCentimetres(z);
  if (height < kLowestFloor || height > kHighestFloor) return kNoFloor;
  if (!MayBeFloor(entity, last)) return kNoFloor;
  if (!game::IsLineOfSightClear({point.x, point.y, z + kHeadroomFrom}, {point.x, point.y, z + kHeadroomTo},
                                game::LineOfSightFlags{}))
    return kNoFloor;
  return height;
}

bool CollisionLoadedOverGrid() {
  for (const Vec2& p : kGridProbePoints)
    if (!IsCollisionStoreLoadedAt(p.x, p.y)) return false;
  return true;
}

ClubFloorGrid SurveyedGrid(const ClubFloorSurvey& s) {
  return ClubFloorGrid(std::span<const int16_t, kClubFloorCells>(s.heights.data(), kClubFloorCells));
}

void Judge(ClubFloorSurvey& s) {
  const ClubFloorGrid grid = SurveyedGrid(s);
  const ClubFloorGridCounts counts = CountClubFloorGrid(grid);
  const ClubFloorJudgement judgement = JudgeClubFloorGrid(counts, kFloorSurveyTolerance);
  std::optional<std::string> failed = judgement.failed;
  if (!failed) {
    const ClubEscortState& escort = Club().security.escort;
    failed = CheckCrowdLayoutOnFloor(grid, Club().ClubActors, escort.exitApproach, escort.exitPoint);
  }
  if (failed) {
    core::WriteLogLine(ClubFloorGridUnavailableLine("the surveyed floor fails " + *failed));
    s.phase = ClubFloorSurveyPhase::kRefused;
    return;
  }
  for (const std::string& deviation : judgement.deviations)
    core::LogLine("Club floor survey within tolerance: %s; up to %d cells accepted", deviation.c_str(),
                  static_cast<int>(kFloorSurveyTolerance));
  Club().floor = {true, grid, ClubFloorSource::kSurveyed};
  s.phase = ClubFloorSurveyPhase::kAdopted;
  core::WriteLogLine(ClubFloorGridSourceLine("surveyed", counts));
}

}  // namespace

int16_t FloorCentimetres(float z) {
  const float centimetres = (z - 8.0f) * 100.0f;
  if (!std::isfinite(centimetres) || std::fabs(centimetres) > 30000.0f) return kNoFloor;
  return static_cast<int16_t>(std::lround(centimetres));
}

int16_t SurveyClubFloorCell(int32_t cell) {
  EntityVerdict last;
  return SurveyCell(cell, last);
}

std::optional<std::string> CheckCrowdLayoutOnFloor(const ClubFloorGrid& grid, std::span<const ActorRecord> actors,
                                                   Vec3 exitApproach, Vec3 doorPoint) {
  int32_t standing = 0;
  const ActorRecord* firstAstray = nullptr;
  int32_t firstCell = -1;
  for (const ActorRecord& actor : actors) {
    const int32_t cell = NearestFloorCell(grid, actor.home);
    const float above = cell < 0 ? 0.0f : actor.home.z - FloorCellPoint(grid, cell)->z;
    if (cell >= 0 && above >= 0.0f && above <= kHomeAboveFloorMax) {
      ++standing;
    } else if (!firstAstray) {
      firstAstray = &actor;
      firstCell = cell;
    }
  }
  if (firstAstray) {
    std::string where = "no walkable cell";
    if (firstCell >= 0) {
      const float above = firstAstray->home.z - FloorCellPoint(grid, firstCell)->z;
      where = std::to_string(static_cast<int>(std::lround(above * 100.0f))) + " cm above cell " + std::to_string(firstCell);
    }
    return std::to_string(actors.size()) + " actor homes 0..15 cm above their nearest walkable cell (found " +
           std::to_string(standing) + "; model " + std::to_string(firstAstray->model) + " at " + where + ")";
  }
  const Vec2 middle = ClubLocalToWorld(kDanceFloorU, kDanceFloorV);
  const Vec3 danceFloor{middle.x, middle.y, kDanceFloorZ};
  if (FindClubPath(grid, exitApproach, danceFloor).empty())
    return std::string("the exit approach reaches the dance floor (found no path)");
  if (FindClubPath(grid, doorPoint, danceFloor).empty())
    return std::string("the door point reaches the dance floor (found no path)");
  return std::nullopt;
}

void UpdateClubFloorSurvey(uint64_t now, bool playerInRoom) {
  ClubFloorSurvey& s = Club().floorSurvey;
  switch (s.phase) {
    case ClubFloorSurveyPhase::kAdopted:
    case ClubFloorSurveyPhase::kNotNeeded:
      return;
    case ClubFloorSurveyPhase::kRefused:
      // A refused survey is tried again on the player's next visit.
      if (!playerInRoom) {
        s.phase = ClubFloorSurveyPhase::kWaiting;
        s.readySince = 0;
      }
      return;
    case ClubFloorSurveyPhase::kJudging:
      Judge(s);
      return;
    default:
      break;
  }
  // A table the plug-in already has (built in, or the host's) wins. Without
  // built-in values the grid is not asked for here: its "not built in" line
  // belongs to the first path the club needs.
  const ActiveClubFloor& floor = Club().floor;
  if (floor.chosen ? floor.grid.HasTable() : HasBuiltInClubFloorValues() && ClubFloor().HasTable()) {
    s.phase = ClubFloorSurveyPhase::kNotNeeded;
    return;
  }

  if (!playerInRoom || !CollisionLoadedOverGrid()) {
    if (s.phase == ClubFloorSurveyPhase::kSurveying) {
      core::LogLine("Club floor survey starts over: %s after %d of %d cells",
                    playerInRoom ? "the collision unloaded" : "the player left the room", static_cast<int>(s.nextCell),
                    static_cast<int>(kClubFloorCells));
      s.phase = ClubFloorSurveyPhase::kWaiting;
    }
    s.readySince = 0;
    return;
  }
  if (s.phase == ClubFloorSurveyPhase::kWaiting) {
    if (s.readySince == 0) s.readySince = now;
    if (now - s.readySince < kFloorSurveySettleMs) return;
    s.heights.assign(kClubFloorCells, kNoFloor);
    s.nextCell = 0;
    s.phase = ClubFloorSurveyPhase::kSurveying;
    core::LogLine("Club floor survey started: %d cells, %d a frame, collision check %s",
                  static_cast<int>(kClubFloorCells), static_cast<int>(kFloorSurveyCellsPerFrame),
                  IsCollisionTestVerified() ? "0x62A050" : "unavailable");
  }

  EntityVerdict last;
  const int32_t end = std::min(s.nextCell + kFloorSurveyCellsPerFrame, kClubFloorCells);
  for (; s.nextCell < end; ++s.nextCell)
    s.heights[static_cast<size_t>(s.nextCell)] = SurveyCell(s.nextCell, last);
  if (s.nextCell == kClubFloorCells) s.phase = ClubFloorSurveyPhase::kJudging;
}

}  // namespace club
