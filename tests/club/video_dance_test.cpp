// The video dances: the mirror of a pose and its table, the render hook on a
// club dancer (one mirror per frame, saved and restored), the dancers it
// leaves alone, the dance names and the floating dance label.
#include "club/video_dance_render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "bounce/render_restore.h"
#include "bounce/rw_calls.h"
#include "bounce/state.h"
#include "club/dance_names.h"
#include "club/state.h"
#include "game/addresses.h"
#include "game/call.h"
#include "game/hud.h"
#include "profiles/verified_build.h"
#include "sim/rw_world.h"
#include "tests/support/allocation_count.h"
#include "tests/support/club_world.h"

namespace {

using club::Club;
using game::RwMatrix;
using game::RwV3d;

// A skeleton of the ped's 24 bones, each turned and placed differently.
std::vector<RwMatrix> Pose(RwV3d at) {
  std::vector<RwMatrix> out;
  for (int i = 0; i < 24; ++i) {
    const float a = 0.3f * static_cast<float>(i), b = 0.17f * static_cast<float>(i);
    const float ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
    // Rz(a) * Rx(b): orthonormal axes.
    RwMatrix m = render_test::Matrix({ca, sa, 0}, {-sa * cb, ca * cb, sb}, {sa * sb, -ca * sb, cb},
                                     {at.x + 0.1f * static_cast<float>(i % 5), at.y - 0.07f * static_cast<float>(i),
                                      at.z + 0.05f * static_cast<float>(i)});
    m.pad3 = static_cast<uint32_t>(i);
    out.push_back(m);
  }
  return out;
}

club::MirrorIndexes IdentityIndexes() {
  const std::vector<int32_t> ids = sim::ClubGame::PedSkeletonBoneIds();
  auto index = [&](int32_t id) {
    for (size_t i = 0; i < ids.size(); ++i)
      if (ids[i] == id) return static_cast<int32_t>(i);
    return -1;
  };
  club::MirrorIndexes out;
  for (size_t row = 0; row < club::kVideoMirrorRows; ++row) {
    out.destination[row] = index(club::VideoMirrorTable[row].destination);
    out.source[row] = index(club::VideoMirrorTable[row].source);
  }
  return out;
}

void ExpectNearPose(const std::vector<RwMatrix>& got, const std::vector<RwMatrix>& want, float tolerance) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    const float* g = &got[i].right.x;
    const float* w = &want[i].right.x;
    for (int k : {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14}) EXPECT_NEAR(g[k], w[k], tolerance) << "bone " << i;
    EXPECT_EQ(got[i].pad3, want[i].pad3);
  }
}

// Every bone of the skeleton is named by one row as destination and one as
// source; mirroring twice through the same plane gives the pose back.
TEST(VideoMirror, TableCoversTheSkeletonAndMirroringTwiceGivesThePoseBack) {
  std::vector<int32_t> destinations, sources;
  for (const club::VideoMirrorRow& r : club::VideoMirrorTable) {
    destinations.push_back(r.destination);
    sources.push_back(r.source);
  }
  std::vector<int32_t> ids = sim::ClubGame::PedSkeletonBoneIds();
  std::sort(ids.begin(), ids.end());
  std::sort(destinations.begin(), destinations.end());
  std::sort(sources.begin(), sources.end());
  EXPECT_EQ(destinations, ids);
  EXPECT_EQ(sources, ids);

  const std::vector<RwMatrix> pose = Pose({10.0f, -4.0f, 11.0f});
  const RwV3d origin{10.2f, -4.5f, 11.0f};
  const RwV3d normal{0.8f, 0.6f, 0.0f};
  std::vector<RwMatrix> once = pose, twice;
  club::MirrorPose(pose.data(), once.data(), 24, IdentityIndexes(), origin, normal);
  // A mirror moves the pose: the root's position crosses the plane.
  EXPECT_GT(std::fabs(once[0].pos.x - pose[0].pos.x), 0.1f);
  twice = once;
  club::MirrorPose(once.data(), twice.data(), 24, IdentityIndexes(), origin, normal);
  ExpectNearPose(twice, pose, 2e-4f);

  // A bone the skeleton lacks skips its row and leaves the destination.
  club::MirrorIndexes missing = IdentityIndexes();
  missing.source[0] = -1;
  missing.destination[1] = 24;
  std::vector<RwMatrix> partial = pose;
  club::MirrorPose(pose.data(), partial.data(), 24, missing, origin, normal);
  EXPECT_EQ(std::memcmp(&partial[0], &pose[0], sizeof(RwMatrix)), 0);
  EXPECT_EQ(std::memcmp(&partial[1], &pose[1], sizeof(RwMatrix)), 0);
  EXPECT_NE(std::memcmp(&partial[2], &pose[2], sizeof(RwMatrix)), 0);
}

// A club dancer in its video dance, drawn by the game.
struct VideoDancer : ::testing::Test {
  clubworld::ClubWorld world{8};
  render_test::RwWorld rw{world.game()};
  CPed* ped = nullptr;
  CAnimBlendAssociation* dance = nullptr;
  RwMatrix* bones = nullptr;
  std::vector<RwMatrix> pose;

  void SetUp() override {
    rw.Install();
    Club().VideoDance = 1;
    ped = world.AddPed(20);
    ped->entity.placement.pos = {10.0f, -4.0f, 11.0f};
    pose = Pose({10.0f, -4.0f, 11.0f});
    game::SkinHierarchy* h = rw.Skin(ped->entity.rwObject.get(), pose);
    world.SetBoneIds(h, sim::ClubGame::PedSkeletonBoneIds());
    bones = h->matrices.get();
    dance = world.AddAssociation(ped, 28, 228, 0, 1.0f, 0.0f);
    club::ActorRecord r;
    r.ped = ped;
    r.handle = world.HandleOf(ped);
    r.danceAnim = 228;
    r.videoPose = 1;
    Club().ClubActors = {r};
  }
  std::vector<RwMatrix> Bones() const { return {bones, bones + 24}; }
  bool Untouched() const { return std::memcmp(bones, pose.data(), 24 * sizeof(RwMatrix)) == 0; }
};

TEST_F(VideoDancer, MirroredOncePerFrameAndRestoredAfterIt) {
  club::VideoDanceRenderHook(ped);
  const std::vector<RwMatrix> mirrored = Bones();
  std::vector<RwMatrix> want = pose;
  club::MirrorPose(pose.data(), want.data(), 24, IdentityIndexes(), ped->entity.placement.pos,
                   ped->entity.placement.right);
  EXPECT_EQ(std::memcmp(mirrored.data(), want.data(), sizeof(RwMatrix) * 24), 0);
  ASSERT_EQ(bounce::Bounce().SavedBlockList.size(), 1u);
  EXPECT_EQ(bounce::Bounce().PosedBoneArrays, std::vector<RwMatrix*>{bones});

  // A second render pass in the same frame mirrors nothing.
  club::VideoDanceRenderHook(ped);
  EXPECT_EQ(std::memcmp(bones, mirrored.data(), sizeof(RwMatrix) * 24), 0);
  EXPECT_EQ(bounce::Bounce().SavedBlockList.size(), 1u);

  bounce::RestoreRenderFrames();
  EXPECT_TRUE(Untouched());
  club::VideoDanceRenderHook(ped);
  EXPECT_FALSE(Untouched());
}

// Dancers drawn as the game posed them.
TEST_F(VideoDancer, LeftAloneUnlessFullyInAVideoDance) {
  struct Case {
    const char* what;
    void (*change)(club::ActorRecord&, CAnimBlendAssociation&);
  } cases[] = {
      {"video pose flag 0", [](club::ActorRecord& r, CAnimBlendAssociation&) { r.videoPose = 0; }},
      {"blend 0.99", [](club::ActorRecord&, CAnimBlendAssociation& a) { a.blendAmount = 0.99f; }},
      {"fading out", [](club::ActorRecord&, CAnimBlendAssociation& a) { a.blendDelta = -1.0f; }},
      {"another dance playing", [](club::ActorRecord&, CAnimBlendAssociation& a) { a.animId = 229; }},
      {"choreography started", [](club::ActorRecord& r, CAnimBlendAssociation&) { r.choreoStarted = 1; }},
      {"busy", [](club::ActorRecord& r, CAnimBlendAssociation&) { r.busy = 1; }},
      {"removed", [](club::ActorRecord& r, CAnimBlendAssociation&) { r.removed = 1; }},
      {"not a video dance", [](club::ActorRecord& r, CAnimBlendAssociation& a) { r.danceAnim = a.animId = 230; }},
      {"stale handle", [](club::ActorRecord& r, CAnimBlendAssociation&) { r.handle ^= 1; }},
      {"foreign association", [](club::ActorRecord&, CAnimBlendAssociation& a) { a.vtable = 0x1234; }},
  };
  const club::ActorRecord kept = Club().ClubActors[0];
  const CAnimBlendAssociation keptDance = *dance;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Club().ClubActors[0] = kept;
    *dance = keptDance;
    c.change(Club().ClubActors[0], *dance);
    club::VideoDanceRenderHook(ped);
    EXPECT_TRUE(Untouched());
    EXPECT_TRUE(bounce::Bounce().SavedBlockList.empty());
  }
  Club().ClubActors[0] = kept;
  *dance = keptDance;
  Club().VideoDance = 0;
  club::VideoDanceRenderHook(ped);
  EXPECT_TRUE(Untouched());
}

// A skeleton the mirror cannot use is drawn as the game posed it: local-space
// bones, no bones or more than 128, or no skeleton at all.
TEST_F(VideoDancer, UnusableSkeletonIsLeftAlone) {
  game::SkinHierarchy* h = rw.Skin(ped->entity.rwObject.get(), pose);
  world.SetBoneIds(h, sim::ClubGame::PedSkeletonBoneIds());
  bones = h->matrices.get();
  struct Case {
    const char* what;
    uint32_t flags;
    int32_t count;
  } cases[] = {{"local space", game::kSkinLocalSpaceMatrices, 24}, {"no bones", 0, 0}, {"too many", 0, 129}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    h->flags = c.flags;
    h->nodeCount = c.count;
    club::VideoDanceRenderHook(ped);
    EXPECT_TRUE(Untouched());
    EXPECT_TRUE(bounce::Bounce().PosedBoneArrays.empty());
  }
  profiles::Verified().SkinClumpHierarchyGetter = 0;
  h->flags = 0;
  h->nodeCount = 24;
  club::VideoDanceRenderHook(ped);
  EXPECT_TRUE(Untouched());
}

// A club night: the dancers drawn frame after frame, a quarter of them
// bounced by the ped bounce first (which saves their bones before the
// mirror), and every third frame only half the floor in view. The copies of
// the saved bones come back from the restores and serve the next frames:
// the spare storage never holds more copies than the busiest frame saved,
// and once every dancer has been drawn a frame allocates nothing.
TEST(VideoDanceNight, SavedCopiesAndThePoseAreKeptFromFrameToFrame) {
  clubworld::ClubWorld world{16};
  render_test::RwWorld rw{world.game()};
  rw.Install();
  Club().VideoDance = 1;
  constexpr size_t kDancers = 8;
  std::vector<CPed*> peds;
  for (size_t i = 0; i < kDancers; ++i) {
    CPed* ped = world.AddPed(static_cast<int16_t>(20 + i));
    const RwV3d at{10.0f + static_cast<float>(i), -4.0f, 11.0f};
    ped->entity.placement.pos = at;
    ped->entity.rwObject->parent.set(rw.Frame(ped->entity.placement));
    world.SetBoneIds(rw.Skin(ped->entity.rwObject.get(), Pose(at)), sim::ClubGame::PedSkeletonBoneIds());
    club::ActorRecord r;
    r.ped = ped;
    r.handle = world.HandleOf(ped);
    r.danceAnim = i % 2 ? 228 : 231;
    r.videoPose = 1;
    world.AddAssociation(ped, 28, static_cast<int16_t>(r.danceAnim), 0, 1.0f, 0.0f);
    Club().ClubActors.push_back(r);
    peds.push_back(ped);
  }
  bounce::ReserveRenderRestoreLists();
  rw.updates.reserve(4 * kDancers);  // the fake's own record of updates
  const bounce::BounceState& b = bounce::Bounce();

  size_t busiest = 0, mostSpare = 0;
  auto frame = [&](int n) {
    // As the game runs it: restored early in the game's frame and again at
    // the start of the drawing pass, then the dancers drawn.
    bounce::RestoreRenderFrames();
    bounce::RestoreRenderFrames();
    mostSpare = std::max(mostSpare, b.SpareBlockCopies.size());
    const size_t inView = n % 3 == 2 ? kDancers / 2 : kDancers;
    for (size_t i = 0; i < inView; ++i) {
      if (i % 4 == 0) bounce::BounceEntityFrame(&peds[i]->entity, &peds[i]->entity.placement, 0.0f);
      club::VideoDanceRenderHook(peds[i]);
    }
    busiest = std::max(busiest, b.SavedBlockList.size());
    rw.updates.clear();
  };
  frame(0);
  ASSERT_EQ(b.PosedBoneArrays.size(), kDancers);
  testing_support::StartCountingAllocations();
  for (int n = 1; n <= 600; ++n) frame(n);
  const int64_t allocations = testing_support::StopCountingAllocations();
  EXPECT_EQ(allocations, 0);
  EXPECT_EQ(busiest, kDancers);
  EXPECT_LE(mostSpare, busiest);
  // Every dancer was mirrored in the last frame, and is given back whole.
  EXPECT_EQ(b.PosedBoneArrays.size(), kDancers);
  bounce::RestoreRenderFrames();
  for (size_t i = 0; i < kDancers; ++i) {
    const game::SkinHierarchy* h = bounce::GetSkinHierarchy(peds[i]->entity.rwObject.get());
    const std::vector<RwMatrix> pose = Pose({10.0f + static_cast<float>(i), -4.0f, 11.0f});
    EXPECT_EQ(std::memcmp(h->matrices.get(), pose.data(), pose.size() * sizeof(RwMatrix)), 0) << i;
  }
}

TEST(DanceNames, BothNameSetsAndIdle) {
  struct Case {
    uint8_t video;
    int32_t dance;
    std::u16string name;
  } cases[] = {
      {1, 228, u"Zandoval Groove [228]"},
      {0, 228, u"strip C [228]"},
      {1, 227, u"Berliner Long [227]"},
      {1, 229, u"Zandoval Long [229]"},
      {1, 231, u"Berliner Steps [231]"},
      {1, 230, u"strip E [230]"},
      {0, 226, u"strip A [226]"},
      {0, 232, u"strip G [232]"},
      {1, 5, u"Idle"},
      {0, 5, u"Idle"},
      {0, 233, u"Idle"},
  };
  for (const Case& c : cases) {
    Club().VideoDance = c.video;
    EXPECT_EQ(std::u16string(club::DanceDisplayName(c.dance)), c.name) << c.dance;
  }
  EXPECT_TRUE(club::IsVideoDance(227) && club::IsVideoDance(228) && club::IsVideoDance(229) && club::IsVideoDance(231));
  EXPECT_FALSE(club::IsVideoDance(230) || club::IsVideoDance(226) || club::IsVideoDance(232));
}

// The label 1.15 m above a living ped, printed where the projection puts it
// while that is on screen, 1..32 m away and below the top band.
TEST(DanceLabel, PrintedOnlyWhereItCanBeSeen) {
  clubworld::ClubWorld world{8};
  CPed* ped = world.AddPed(20);
  ped->entity.placement.pos = {1.0f, 2.0f, 3.0f};
  auto* rs = reinterpret_cast<RsGlobalType*>(world.game().At(game::En10(game::Sym::RsGlobal)));
  rs->maximumWidth = 640;
  rs->maximumHeight = 448;
  RwV3d screen{320.0f, 200.0f, 10.0f};
  bool projects = true;
  RwV3d projected{};
  bool farClip = false;
  world.game().RegisterFunction<bool(const RwV3d*, RwV3d*, float*, float*, bool)>(
      game::En10(game::Sym::WorldToScreen), [&](const RwV3d* p, RwV3d* out, float* w, float* h, bool clip) {
        projected = *p;
        farClip = clip;
        *out = screen;
        *w = *h = 1.0f;
        return projects;
      });
  struct Print {
    float x, y;
    std::u16string text;
  };
  std::vector<Print> prints;
  world.game().RegisterFunction<void(float, float, const char16_t*)>(game::En10(game::Sym::FontPrintString),
                                                                     [&](float x, float y, const char16_t* text) {
                                                                       prints.push_back({x, y, text});
                                                                     });

  club::DrawDanceLabel(ped, 228, nullptr, 1.0f);
  ASSERT_EQ(prints.size(), 1u);
  EXPECT_EQ(prints[0].text, u"strip C [228]");
  EXPECT_EQ(prints[0].x, 320.0f);
  EXPECT_EQ(prints[0].y, 200.0f);
  EXPECT_EQ(projected.z, 3.0f + 1.15f);
  EXPECT_TRUE(farClip);
  club::DrawDanceLabel(ped, 228, u"mine", 1.0f);
  EXPECT_EQ(prints.back().text, u"mine");

  struct Case {
    const char* what;
    RwV3d screen;
    bool projects;
    int32_t dance;
    float health;
    int32_t state;
    float unit;
  } cases[] = {
      {"no dance", {320, 200, 10}, true, 0, 100, 1, 1},
      {"dead health", {320, 200, 10}, true, 228, 0, 1, 1},
      {"dying", {320, 200, 10}, true, 228, 100, 54, 1},
      {"dead", {320, 200, 10}, true, 228, 100, 55, 1},
      {"not projected", {320, 200, 10}, false, 228, 100, 1, 1},
      {"too near", {320, 200, 1}, true, 228, 100, 1, 1},
      {"too far", {320, 200, 32}, true, 228, 100, 1, 1},
      {"left of screen", {0, 200, 10}, true, 228, 100, 1, 1},
      {"right of screen", {640, 200, 10}, true, 228, 100, 1, 1},
      {"top band", {320, 45, 10}, true, 228, 100, 1, 1},
      {"top band, larger unit", {320, 200, 10}, true, 228, 100, 1, 4.5f},
      {"below screen", {320, 448, 10}, true, 228, 100, 1, 1},
  };
  for (const Case& c : cases) {
    screen = c.screen;
    projects = c.projects;
    world.SetHealth(ped, c.health);
    ped->pedState = c.state;
    prints.clear();
    club::DrawDanceLabel(ped, c.dance, nullptr, c.unit);
    EXPECT_TRUE(prints.empty()) << c.what;
  }
  prints.clear();
  club::DrawDanceLabel(nullptr, 228, nullptr, 1.0f);
  EXPECT_TRUE(prints.empty());
}

}  // namespace
