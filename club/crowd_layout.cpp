#include "club/crowd_layout.h"

#include <cmath>
#include <cstddef>

#include "club/club_local_transform.h"
#include "club/crowd_anims.h"
#include "club/state.h"
#include "core/angles.h"

namespace club {

namespace {

// How a row's position is given: club-local on the floor (placed 1 m up),
// club-local from a block's grid rule (kept at its height), or world metres.
enum class Place : uint8_t { Local, Grid, World };

// Role and look of a row beyond its model and dance.
struct Role {
  uint8_t security = 0;
  uint8_t door = 0;
  uint8_t dj = 0;
  uint8_t bartender = 0;
  uint8_t doorActor = 0;
  int32_t state = kActorAtSpot;
  const char* specialModel = nullptr;
};

struct Row {
  int32_t model;
  int32_t dance;
  Place place;
  float a, b, z;  // (u, v) or (x, y)
  float heading;
  Role role;
};

constexpr Role kBartender{.bartender = 1};
constexpr Role kSecurity{.security = 1, .specialModel = "bga"};
constexpr Role kDoorStaff{.security = 1, .door = 1, .state = kActorDoorPost, .specialModel = "bgb"};
constexpr Role kDj{.dj = 1};

constexpr float kJitterU[12] = {0.2f, -0.3f, 0.18f, -0.12f, -0.22f, 0.31f, -0.18f, 0.24f, 0.17f, -0.26f, 0.28f, -0.15f};
constexpr float kJitterV[12] = {-0.13f, 0.28f,  -0.27f, 0.12f, 0.21f,  -0.18f,
                                0.27f,  -0.14f, -0.22f, 0.11f, -0.12f, 0.24f};
constexpr int32_t kDances12[12] = {228, 228, 229, 227, 231, 229, 228, 231, 227, 228, 231, 228};
constexpr int32_t kDanceCycle[3] = {228, 229, 231};

// Heights as the rows are written: the homes of the grid blocks, the
// club-local rows at the room's low-u end (the DJ's among them; placed 1 m
// higher) and the line of fifteen.
constexpr float kGridZ = 9.94364f;
constexpr float kFrontRowsZ = 9.4438f;
constexpr float kLineZ = 11.4838f;
// The grid's heading and the blocks' differ in their last digits; both stay
// as the layout was worked out.
constexpr float kGridHeading = 2.3561947f;
constexpr float kBlocksHeading = 2.35619f;
constexpr float kFrontRowsHeading = -0.785398f;

// Records 0-11: three rows of four.
constexpr int32_t kGridModels[12] = {9, 11, 13, 15, 21, 22, 27, 88, 49, 51, 55, 67};

// Records 12-26, one by one.
constexpr Row kSingles[] = {
    {83, 228, Place::Local, -0.8f, -2.55f, kFrontRowsZ, kFrontRowsHeading, {}},
    {85, 227, Place::Local, -0.8f, -0.95f, kFrontRowsZ, kFrontRowsHeading, {}},
    {73, 228, Place::Local, -0.8f, 0.95f, kFrontRowsZ, kFrontRowsHeading, {}},
    {95, 229, Place::Local, -0.8f, 2.55f, kFrontRowsZ, kFrontRowsHeading, {}},
    {42, 232, Place::World, 466.02f, -53.53f, 11.4838f, 0.785398f, kBartender},
    {67, 0, Place::Local, 8.0f, -7.0f, 8.94364f, -0.8f, {}},
    {127, 0, Place::World, 487.8f, -77.3f, 11.48f, 0.959931f, kSecurity},
    {127, 0, Place::World, 490.9f, -74.4f, 11.48f, 0.959931f, kSecurity},
    {123, 0, Place::World, 489.6f, -79.8f, 11.48f, 3.92699f, kDoorStaff},
    {123, 0, Place::World, 492.5f, -76.17f, 11.48f, 3.92699f, kDoorStaff},
    {13, 231, Place::Local, 0.15f, -2.2f, kFrontRowsZ, -0.5515928f, {}},
    {55, 228, Place::Local, 0.15f, -0.7f, kFrontRowsZ, -0.9515927f, {}},
    {53, 229, Place::Local, 0.15f, 0.7f, kFrontRowsZ, -0.6515927f, {}},
    {48, 231, Place::Local, 0.15f, 2.2f, kFrontRowsZ, -0.8515928f, {}},
    {37, 232, Place::Local, 1.16f, 0.0f, kFrontRowsZ, 2.356194f, kDj},
};

// Records 27-34: a block in rows of five.
constexpr int32_t kBlockModels[8] = {90, 14, 17, 65, 31, 33, 93, 57};
// The block's sixth guest (record 32) dances 227 whatever the cycle gives.
constexpr int32_t kBlockSoloIndex = 5;

// Records 35-49: a line of fifteen, facing the room centre.
constexpr int32_t kLineModels[15] = {9, 84, 13, 58, 17, 89, 21, 24, 27, 31, 33, 48, 53, 57, 65};
constexpr Vec2 kLinePoints[15] = {
    {480.6f, -53.2f}, {482.2f, -53.2f}, {482.6f, -54.4f}, {483.8f, -53.6f}, {483.8f, -55.2f},
    {485.0f, -54.8f}, {485.0f, -56.4f}, {486.2f, -56.8f}, {486.6f, -58.0f}, {487.8f, -58.4f},
    {488.2f, -59.6f}, {489.4f, -60.0f}, {489.8f, -61.2f}, {491.0f, -61.6f}, {491.4f, -62.8f},
};
// The room centre the line faces, as the line's headings were worked out.
constexpr float kLineFacingX = 471.5617f;
constexpr float kLineFacingY = -70.9095f;

// Records 50-59: two lines of five at v = -4.05 and +4.05.
constexpr int32_t kSideModels[10] = {87, 14, 17, 86, 21, 96, 31, 33, 53, 57};

// Records 60-61: the door-side actors.
constexpr Row kDoorActors[] = {
    {109, 228, Place::Local, 1.2f, -1.9f, kFrontRowsZ, kFrontRowsHeading, {.doorActor = 1, .specialModel = "igbuddy"}},
    {110, 229, Place::Local, 1.2f, 1.9f, kFrontRowsZ, kFrontRowsHeading, {.doorActor = 1, .specialModel = "igken"}},
};

// Dance 227 needs room: a dancer keeps it only with its home below 10.1 m and
// no other home within 1.6 m across and 1.4 m in height.
constexpr float kSoloMaxHomeZ = 10.1f;
constexpr float kSoloClearanceSquared = 2.5600002f;
constexpr float kSoloClearanceHeight = 1.4f;

ActorRecord& Append(int32_t model, int32_t dance, Vec3 home, float heading) {
  ActorRecord& record = Club().ClubActors.emplace_back();
  record.model = RemapLayoutModel(model);
  record.danceAnim = dance;
  record.home = home;
  record.heading = heading;
  return record;
}

Vec3 GridHome(float u, float v, float z) {
  const Vec2 w = ClubLocalToWorld(u, v);
  return {w.x, w.y, z};
}

void AddRow(const Row& row) {
  ActorRecord* record = nullptr;
  if (row.place == Place::Local) {
    AddLayoutActor(row.model, row.dance, row.a, row.b, row.z, row.heading);
    record = &Club().ClubActors.back();
  } else {
    const Vec3 home = row.place == Place::Grid ? GridHome(row.a, row.b, row.z) : Vec3{row.a, row.b, row.z};
    record = &Append(row.model, row.dance, home, row.heading);
  }
  record->security = row.role.security;
  record->door = row.role.door;
  record->dj = row.role.dj;
  record->bartender = row.role.bartender;
  record->doorActor = row.role.doorActor;
  record->state = row.role.state;
  record->specialModel = row.role.specialModel;
  if (record->doorActor) record->present = Club().control.doorOpen;
}

bool HasRoomForSolo(const std::vector<ActorRecord>& actors, size_t index) {
  const Vec3 home = actors[index].home;
  if (!(home.z < kSoloMaxHomeZ)) return false;
  for (size_t j = 0; j < actors.size(); ++j) {
    if (j == index) continue;
    if (HorizontalDistanceSquared(home, actors[j].home) < kSoloClearanceSquared &&
        std::fabs(home.z - actors[j].home.z) < kSoloClearanceHeight)
      return false;
  }
  return true;
}

}  // namespace

int32_t RemapLayoutModel(int32_t model) {
  switch (model) {
    case 27: return 55;
    case 33: return 37;
    case 45: return 15;
    default: return model;
  }
}

void AddLayoutActor(int32_t model, int32_t dance, float u, float v, float z, float heading) {
  Append(model, dance, GridHome(u, v, z + 1.0f), heading);
}

void BuildClubLayout() {
  std::vector<ActorRecord>& actors = Club().ClubActors;
  if (!actors.empty()) return;
  actors.reserve(kClubCastSize);

  for (int32_t i = 0; i < 12; ++i) {
    const float u = static_cast<float>(i / 4) * 1.8f + 4.8f + kJitterU[i];
    const float v = static_cast<float>(i % 4) * 1.7f - 2.55f + kJitterV[i];
    const float heading = static_cast<float>((7 * i) % 9 - 4) * 0.2f + kGridHeading;
    AddRow({kGridModels[i], kDances12[i], Place::Grid, u, v, kGridZ, heading, {}});
  }
  for (const Row& row : kSingles) AddRow(row);
  for (int32_t i = 0; i < 8; ++i) {
    const float u = static_cast<float>(i / 5) * 1.8f + 10.3f + 0.5f * kJitterU[i];
    const float v = static_cast<float>(i % 5) * 1.55f - 3.15f + 0.5f * kJitterV[i];
    const int32_t dance = i == kBlockSoloIndex ? 227 : kDances12[(5 * i) % 12];
    AddRow({kBlockModels[i], dance, Place::Grid, u, v, kGridZ, kJitterU[i] + kBlocksHeading, {}});
  }
  for (int32_t i = 0; i < 15; ++i) {
    const Vec2 p = kLinePoints[i];
    const float heading = core::Atan2(p.x - kLineFacingX, kLineFacingY - p.y);
    AddRow({kLineModels[i], kDanceCycle[i % 3], Place::World, p.x, p.y, kLineZ, heading, {}});
  }
  for (int32_t i = 0; i < 10; ++i) {
    const float u = static_cast<float>(i / 2) * 1.6f + 4.2f;
    const float v = i % 2 == 0 ? -4.05f : 4.05f;
    AddRow({kSideModels[i], kDanceCycle[i % 3], Place::Grid, u, v, kGridZ, kJitterU[i] + kBlocksHeading, {}});
  }
  for (const Row& row : kDoorActors) AddRow(row);

  for (size_t i = 0; i < actors.size(); ++i) {
    const auto n = static_cast<int32_t>(i);
    actors[i].beatSlot = (n / 4 + 7 * n) % 16;
    actors[i].videoPose = static_cast<uint8_t>((n / 3 + n) % 2);
  }
  for (size_t i = 0; i < actors.size(); ++i)
    if (actors[i].danceAnim == 227 && !HasRoomForSolo(actors, i)) actors[i].danceAnim = kAnimFallbackDance;
}

}  // namespace club
