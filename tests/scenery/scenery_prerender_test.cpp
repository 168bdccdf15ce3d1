// Plants, building parts and street objects drawn through the patched scenery
// PreRender slot of a started plug-in: scaled along the world vertical about
// their base, restored exactly by the next frame, held still while the ground
// is unknown, and left alone whenever their class or the animation is off.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "beat/beat_clock.h"
#include "beat/dj_state.h"
#include "beat/state.h"
#include "bounce/building_groups.h"
#include "bounce/frame_math.h"
#include "bounce/render_restore.h"
#include "bounce/scenery_ground.h"
#include "bounce/scenery_prerender.h"
#include "bounce/state.h"
#include "club/stage_props.h"
#include "club/state.h"
#include "tests/scenery/scenery_fixture.h"

using namespace beat;
using namespace bounce;
using namespace club;

using game::RwFrame;
using game::RwMatrix;
using game::RwV3d;
using render_test::ExpectNear;
using render_test::Matrix;
using render_test::Placement;
using render_test::RwWorld;
using render_test::SameBytes;
using scenery_test::Box;
using scenery_test::SceneryTest;
using scenery_test::Surface;
using sim::Build;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

class SceneryPreRenderTest : public SceneryTest {
 protected:
  void SetUp() override {
    SceneryTest::SetUp();
    PrepareWorld();
  }
  void PrepareWorld() {
    beat::BounceSettings& s = beat::Beat().PluginBounceSettings;
    s.Vegetation = s.Buildings = s.StreetObjects = true;
    Model(50, "beach_sand01");  // what the ground trace hits
    groundEntity_ = rw_->New<CEntity>(0x80);
    groundEntity_->modelIndex = 50;
  }
  void Ground(float z) { surfaces_.push_back({groundEntity_, z, 1.0f}); }

  // Draws with the beat at phase 0, where every class stretches up.
  void DrawAtPhase0(CEntity* e, size_t vtable = 0) {
    beat::Beat().BeatPhase = 0.0;
    Draw(e, vtable);
  }

  CEntity* groundEntity_ = nullptr;
};

// The vertical factor of each class at phase 0 with the built-in settings
// (amplitude 0.2): plants 0.2 x 0.275, buildings 0.2 x 0.3, street objects
// 0.2 x 1, each within its travel cap for the heights used below.
constexpr float kPlantV = 1.055f;
constexpr float kBuildingV = 1.06f;

TEST_F(SceneryPreRenderTest, PlantIsScaledAboutItsLowestVertexAndRestoredAtTheNextFrame) {
  for (Build build : {Build::En10, Build::Steam}) {
    SCOPED_TRACE(sim::BuildName(build));
    StartScenery(build);
    PrepareWorld();
    beat::Beat().PluginBounceSettings.Buildings = beat::Beat().PluginBounceSettings.StreetObjects = false;
    Model(600, "VEG_Palm01");
    // The frame's origin 2 m above the lowest vertex; 4 m tall.
    CEntity* palm = Entity(kEntityBuilding, 600, {10, 20, 5}, {-1, -1, -2}, {1, 1, 2});
    RwFrame* frame = FrameOf(palm);
    frame->modelling.flags = 0x00020003u | 0x40u;
    const RwMatrix before = frame->modelling;

    DrawAtPhase0(palm, build == Build::En10 ? 7 : 3);
    // The game's PreRender ran first, on the matrix as it was, outside any
    // bounce (a plant's wind sway comes before the bounce).
    ASSERT_EQ(stock_.size(), 1u);
    EXPECT_EQ(stock_[0].entity, palm);
    EXPECT_EQ(stock_[0].bounce, nullptr);
    EXPECT_TRUE(SameBytes(&stock_[0].modelling, &before, sizeof(RwMatrix)));
    EXPECT_EQ(bounce::Bounce().CurrentBounceFrame, nullptr);

    const RwMatrix m = frame->modelling;
    EXPECT_FLOAT_EQ(m.at.z, kPlantV);
    EXPECT_FLOAT_EQ(m.right.x, 1.0f);
    EXPECT_FLOAT_EQ(m.up.y, 1.0f);
    EXPECT_EQ(m.pos.x, 10.0f);
    EXPECT_EQ(m.pos.y, 20.0f);
    EXPECT_FLOAT_EQ(m.pos.z, 3.0f + 2.0f * kPlantV);  // the lowest vertex stays at 3
    EXPECT_EQ(m.flags, 0x40u);
    ASSERT_EQ(bounce::Bounce().FrameRestoreList.size(), 1u);
    EXPECT_TRUE(bounce::Bounce().FrameRestoreList[0].scenery);
    EXPECT_NE(std::find(rw_->updates.begin(), rw_->updates.end(), frame), rw_->updates.end());

    game_->RunFrame();
    EXPECT_TRUE(SameBytes(&frame->modelling, &before, sizeof(RwMatrix)));
    EXPECT_TRUE(bounce::Bounce().FrameRestoreList.empty());
    EXPECT_EQ(SceneryLog(), (std::vector<std::string>{
                                "vegetation model catalog ready: 1 models; F7 refreshes catalog",
                                "plant bounce applied: veg_palm01 model=600 x=10.000000 y=20.000000 height=4.000000",
                                "vegetation uses world Z only, fixed XY, travel cap and parent-space correction",
                            }));
  }
}

// A building part whose ground is not known stays still on the first frame,
// says so once for its model, and bounces from the frame after the next
// game-process drain; the lights it registers follow the bounce.
TEST_F(SceneryPreRenderTest, BuildingIsHeldUntilTheDrainFindsItsGroundThenBounces) {
  Model(700, "office_block");
  CEntity* a = Entity(kEntityBuilding, 700, {0, 0, 10}, {-5, -5, 0}, {5, 5, 20});
  CEntity* b = Entity(kEntityBuilding, 700, {40, 0, 10}, {-5, -5, 0}, {5, 5, 20});
  RwFrame* frame = FrameOf(a);
  const RwMatrix before = frame->modelling;
  Ground(9.5f);

  DrawAtPhase0(a);
  DrawAtPhase0(b);
  EXPECT_EQ(stock_.size(), 2u);
  EXPECT_EQ(stock_[0].bounce, nullptr);
  EXPECT_TRUE(SameBytes(&frame->modelling, &before, sizeof(RwMatrix)));
  EXPECT_TRUE(bounce::Bounce().FrameRestoreList.empty());
  EXPECT_TRUE(traceStarts_.empty());  // nothing traced inside rendering
  EXPECT_EQ(bounce::Bounce().SceneryGroundCache.deferred.size(), 2u);

  game_->RunFrame();  // the drain traces both boxes
  EXPECT_TRUE(bounce::Bounce().SceneryGroundCache.deferred.empty());
  EXPECT_FALSE(traceStarts_.empty());

  float lampTop = 0;
  onStock = [&](CEntity*) { lampTop = bounce::DeformPoint({5, 5, 30}).z; };
  stock_.clear();
  traceStarts_.clear();
  DrawAtPhase0(a);
  EXPECT_TRUE(traceStarts_.empty());
  ASSERT_EQ(stock_.size(), 1u);
  // The game's PreRender ran inside the bounce, before the frame changed.
  ASSERT_NE(stock_[0].bounce, nullptr);
  EXPECT_TRUE(SameBytes(&stock_[0].modelling, &before, sizeof(RwMatrix)));
  EXPECT_FLOAT_EQ(stock_[0].bounceCopy.vertical, kBuildingV);
  EXPECT_EQ(stock_[0].bounceCopy.horizontal, 1.0f);
  ExpectNear(stock_[0].bounceCopy.frame.pos, {0, 0, 9.5f}, 0);
  EXPECT_NEAR(lampTop, 9.5f + 20.5f * kBuildingV, 1e-4f);
  EXPECT_EQ(bounce::Bounce().CurrentBounceFrame, nullptr);

  EXPECT_FLOAT_EQ(frame->modelling.at.z, kBuildingV);
  EXPECT_FLOAT_EQ(frame->modelling.pos.z, 9.5f + 0.5f * kBuildingV);
  EXPECT_EQ(frame->modelling.pos.x, 0.0f);

  game_->RunFrame();
  EXPECT_TRUE(SameBytes(&frame->modelling, &before, sizeof(RwMatrix)));
  const std::vector<std::string> want = {
      "vegetation model catalog empty; retrying every 2 s",
      "scenery held still: ground unavailable for office_block model=700",
      "scenery groups: pool skipped size=-1; buildings use per-part bounds",
      "scenery groups: pool skipped size=-1; buildings use per-part bounds",
      "building bounce applied: office_block model=700 ground=9.500000 top=30.000000",
      "buildings use independent F4 shared-group world-Z-only deformation",
  };
  EXPECT_EQ(SceneryLog(), want);
}

TEST_F(SceneryPreRenderTest, StreetObjectStandsOnTheGroundFoundUnderIt) {
  Model(800, "TrafficLight01");
  CEntity* pole = Entity(kEntityObject, 800, {3, 3, 1}, {-0.2f, -0.2f, -1}, {0.2f, 0.2f, 4});
  RwFrame* frame = FrameOf(pole);
  const RwMatrix before = frame->modelling;
  Ground(-0.5f);

  DrawAtPhase0(pole);
  EXPECT_TRUE(SameBytes(&frame->modelling, &before, sizeof(RwMatrix)));
  game_->RunFrame();
  DrawAtPhase0(pole);
  // 5.5 m from the ground to the top: the cap (0.75 m of travel) gives
  // 0.75 / 5.5 rather than the full amplitude 0.2.
  const float v = 1.0f + 0.75f / 5.5f;
  EXPECT_FLOAT_EQ(frame->modelling.at.z, v);
  EXPECT_FLOAT_EQ(frame->modelling.pos.z, -0.5f + 1.5f * v);
  game_->RunFrame();
  EXPECT_TRUE(SameBytes(&frame->modelling, &before, sizeof(RwMatrix)));
  const std::vector<std::string> log = SceneryLog();
  EXPECT_EQ(std::count(log.begin(), log.end(), "street objects use independent F3 grounded deformation"), 1);
  EXPECT_EQ(std::count(log.begin(), log.end(), "scenery held still: ground unavailable for trafficlight01 model=800"),
            1);
}

// Whenever the animation is held or the object's class is off, nothing is
// deformed and the game's PreRender still runs exactly once.
TEST_F(SceneryPreRenderTest, HeldAnimationOrSwitchedOffClassLeavesObjectsUndeformed) {
  Model(600, "palm01");
  Model(700, "office_block");
  Model(800, "lamppost");
  CEntity* plant = Entity(kEntityBuilding, 600, {0, 0, 0}, {-1, -1, 0}, {1, 1, 4});
  CEntity* building = Entity(kEntityBuilding, 700, {20, 0, 0}, {-5, -5, 0}, {5, 5, 20});
  CEntity* street = Entity(kEntityObject, 800, {40, 0, 0}, {-0.1f, -0.1f, 0}, {0.1f, 0.1f, 5});
  Ground(0);
  // Ground known for the building and the street object.
  DrawAtPhase0(building);
  DrawAtPhase0(street);
  game_->RunFrame();

  struct Case {
    const char* what;
    void (*apply)(BounceSettings&);
    bool pause;
    bool djWithoutClock;
    bool plantBounces, buildingBounces, streetBounces;
  } cases[] = {
      {"all on", [](BounceSettings&) {}, false, false, true, true, true},
      {"game paused", [](BounceSettings&) {}, true, false, false, false, false},
      {"DJ mode without a live clock", [](BounceSettings&) {}, false, true, false, false, false},
      {"amplitude 0", [](BounceSettings& s) { s.Amplitude = 0; }, false, false, false, false, false},
      {"all classes off",
       [](BounceSettings& s) { s.Vegetation = s.Buildings = s.StreetObjects = false; }, false, false, false, false,
       false},
      {"plants off", [](BounceSettings& s) { s.Vegetation = false; }, false, false, false, true, true},
      {"plant strength 0", [](BounceSettings& s) { s.VegetationStrength = 0; }, false, false, false, true, true},
      {"buildings off", [](BounceSettings& s) { s.Buildings = false; }, false, false, true, false, true},
      {"building strength 0", [](BounceSettings& s) { s.BuildingStrength = 0; }, false, false, true, false, true},
      {"street objects off", [](BounceSettings& s) { s.StreetObjects = false; }, false, false, true, true, false},
      {"street strength 0", [](BounceSettings& s) { s.StreetStrength = 0; }, false, false, true, true, false},
  };
  const BounceSettings on = beat::Beat().PluginBounceSettings;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    beat::Beat().PluginBounceSettings = on;
    c.apply(beat::Beat().PluginBounceSettings);
    SetUserPause(c.pause);
    beat::Beat().DjMode = c.djWithoutClock;
    beat::Beat().DjClockLive = false;
    const CEntity* entities[3] = {plant, building, street};
    const bool want[3] = {c.plantBounces, c.buildingBounces, c.streetBounces};
    for (int i = 0; i < 3; ++i) {
      CEntity* e = const_cast<CEntity*>(entities[i]);
      const RwMatrix before = FrameOf(e)->modelling;
      stock_.clear();
      DrawAtPhase0(e);
      EXPECT_EQ(stock_.size(), 1u) << i;
      EXPECT_EQ(!SameBytes(&FrameOf(e)->modelling, &before, sizeof(RwMatrix)), want[i]) << i;
      EXPECT_EQ(bounce::Bounce().FrameRestoreList.size(), want[i] ? 1u : 0u) << i;
      bounce::RestoreRenderFrames();
    }
  }
  SetUserPause(false);
  beat::Beat().DjMode = false;
}

// A second PreRender of the same frame undoes the first bounce and applies a
// fresh one on what the game's PreRender left, never one on top of another.
TEST_F(SceneryPreRenderTest, RepeatedPreRenderRestoresAndReappliesOnce) {
  Model(700, "office_block");
  Model(600, "palm01");
  CEntity* building = Entity(kEntityBuilding, 700, {0, 0, 10}, {-5, -5, 0}, {5, 5, 20});
  RwFrame* frame = FrameOf(building);
  const RwMatrix before = frame->modelling;
  Ground(10);
  DrawAtPhase0(building);
  game_->RunFrame();

  DrawAtPhase0(building);
  const RwMatrix once = frame->modelling;
  DrawAtPhase0(building);
  EXPECT_TRUE(SameBytes(&frame->modelling, &once, sizeof(RwMatrix)));
  ASSERT_EQ(bounce::Bounce().FrameRestoreList.size(), 1u);
  EXPECT_TRUE(SameBytes(&bounce::Bounce().FrameRestoreList[0].saved, &before, sizeof(RwMatrix)));

  // A plant whose PreRender sways it: each PreRender sways the restored
  // matrix and the bounce follows the sway.
  CEntity* palm = Entity(kEntityBuilding, 600, {30, 0, 0}, {-1, -1, 0}, {1, 1, 4});
  RwFrame* palmFrame = FrameOf(palm);
  onStock = [&](CEntity* e) {
    if (e == palm) palmFrame->modelling.pos.x += 0.25f;
  };
  DrawAtPhase0(palm);
  DrawAtPhase0(palm);
  EXPECT_FLOAT_EQ(palmFrame->modelling.pos.x, 30.5f);
  EXPECT_FLOAT_EQ(palmFrame->modelling.at.z, kPlantV);
  EXPECT_EQ(bounce::Bounce().FrameRestoreList.size(), 2u);

  game_->RunFrame();
  EXPECT_TRUE(SameBytes(&frame->modelling, &before, sizeof(RwMatrix)));
  EXPECT_FLOAT_EQ(palmFrame->modelling.pos.x, 30.5f);  // the game's own sway stays
  EXPECT_FLOAT_EQ(palmFrame->modelling.at.z, 1.0f);
  DrawAtPhase0(building);
  DrawAtPhase0(building);
  EXPECT_EQ(CountLog("repeated scenery PreRender safely restored and reapplied; native wind cannot erase bounce"),
            1u);
}

// Another bounce owning the frame this frame (a vehicle's, a ped's) or a
// stage prop record keeps the scenery hook off it.
TEST_F(SceneryPreRenderTest, FrameOwnedByAnotherBounceIsLeftAlone) {
  Model(600, "palm01");
  CEntity* palm = Entity(kEntityBuilding, 600, {0, 0, 0}, {-1, -1, 0}, {1, 1, 4});
  RwFrame* frame = FrameOf(palm);
  RwMatrix other = frame->modelling;
  other.pos.x = 77;
  bounce::Bounce().FrameRestoreList.push_back({frame, frame->modelling, false});
  frame->modelling = other;
  DrawAtPhase0(palm);
  EXPECT_TRUE(SameBytes(&frame->modelling, &other, sizeof(RwMatrix)));
  EXPECT_EQ(bounce::Bounce().FrameRestoreList.size(), 1u);
  bounce::RestoreRenderFrames();

  bounce::Bounce().StagePropRestoreList.push_back(
      {palm, 1, palm->rwObject.get(), frame, frame->modelling, frame->modelling});
  const RwMatrix before = frame->modelling;
  DrawAtPhase0(palm);  // the record is handed back, then the bounce applies afresh
  EXPECT_TRUE(bounce::Bounce().StagePropRestoreList.empty());
  EXPECT_FALSE(SameBytes(&frame->modelling, &before, sizeof(RwMatrix)));
  EXPECT_EQ(stock_.size(), 2u);
}

// Models 6000 and 6001 are the club's to bounce; 6002 is only seen.
TEST_F(SceneryPreRenderTest, StagePropsGoToTheClub) {
  Model(6000, "dj_booth");
  Model(6001, "speakers");
  Model(6002, "lightrig");
  struct Case {
    uint8_t type;
    int16_t model;
    bool clubDrives;
  } cases[] = {{kEntityObject, 6000, true}, {kEntityObject, 6001, true}, {kEntityObject, 6002, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    CEntity* prop = Entity(c.type, c.model, {0, 0, 0}, {-1, -1, 0}, {1, 1, 3});
    const RwMatrix before = FrameOf(prop)->modelling;
    club::Club().StagePropPreRenderTick = 0;
    stock_.clear();
    DrawAtPhase0(prop);
    EXPECT_EQ(stock_.size(), 1u);
    EXPECT_EQ(club::Club().StagePropPreRenderTick != 0, c.clubDrives);
    // The club bounces a prop outside the object pool through the frame list.
    EXPECT_EQ(!SameBytes(&FrameOf(prop)->modelling, &before, sizeof(RwMatrix)), c.clubDrives);
    EXPECT_EQ(bounce::Bounce().FrameRestoreList.size(), c.clubDrives ? 1u : 0u);
    bounce::RestoreRenderFrames();
    EXPECT_TRUE(SameBytes(&FrameOf(prop)->modelling, &before, sizeof(RwMatrix)));
  }
  // With every class off the club is not driven from here either.
  beat::Beat().PluginBounceSettings.Vegetation = beat::Beat().PluginBounceSettings.Buildings =
      beat::Beat().PluginBounceSettings.StreetObjects = false;
  club::Club().StagePropPreRenderTick = 0;
  DrawAtPhase0(Entity(kEntityObject, 6000, {0, 0, 0}, {-1, -1, 0}, {1, 1, 3}));
  EXPECT_EQ(club::Club().StagePropPreRenderTick, 0u);
}

// Under a turned parent the new modelling matrix is the scaled world matrix
// brought back into the parent's space; a parent whose axes cannot be
// inverted leaves the object as it is.
TEST_F(SceneryPreRenderTest, ChildFrameIsCorrectedIntoItsParentSpace) {
  Model(600, "palm01");
  RwFrame* parent = rw_->Frame(Matrix({0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {100, 0, 50}));
  CEntity* palm = Entity(kEntityBuilding, 600, {2, 0, 1}, {-1, -1, -1}, {1, 1, 2}, parent);
  RwFrame* frame = FrameOf(palm);
  DrawAtPhase0(palm);
  const RwMatrix world = RwWorld::World(frame);
  ExpectNear(world.right, {0, 1, 0}, 1e-6f);
  ExpectNear(world.up, {-1, 0, 0}, 1e-6f);
  ExpectNear(world.at, {0, 0, kPlantV}, 1e-6f);
  ExpectNear(world.pos, {100, 2, 50 + kPlantV}, 1e-5f);
  bounce::RestoreRenderFrames();

  RwFrame* flat = rw_->Frame(Matrix({1, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, 0, 0}));
  CEntity* squashed = Entity(kEntityBuilding, 600, {0, 0, 0}, {-1, -1, 0}, {1, 1, 2}, flat);
  const RwMatrix before = FrameOf(squashed)->modelling;
  stock_.clear();
  DrawAtPhase0(squashed);
  EXPECT_EQ(stock_.size(), 1u);
  EXPECT_TRUE(SameBytes(&FrameOf(squashed)->modelling, &before, sizeof(RwMatrix)));
  EXPECT_TRUE(bounce::Bounce().FrameRestoreList.empty());
}

// Building parts that the group update mapped squash about their group's box
// and ground at once; an entry whose entity has moved is ignored.
TEST_F(SceneryPreRenderTest, MappedBuildingPartUsesItsGroupBox) {
  Model(700, "office_block");
  CEntity* part = Entity(kEntityBuilding, 700, {0, 0, 10}, {-5, -5, 0}, {5, 5, 20});
  CEntity* moved = Entity(kEntityBuilding, 700, {50, 0, 10}, {-5, -5, 0}, {5, 5, 20});
  const BoundsBox group = Box(-20, -20, 8, 20, 20, 40);
  bounce::Bounce().BuildingGroupMap[part] = {700, part->rwObject.get(), {0, 0, 10}, group, true};
  bounce::Bounce().BuildingGroupMap[moved] = {700, moved->rwObject.get(), {50, 0, 10.5f}, group, true};

  DrawAtPhase0(part);
  ASSERT_EQ(stock_.size(), 1u);
  ASSERT_NE(stock_[0].bounce, nullptr);
  ExpectNear(stock_[0].bounceCopy.frame.pos, {0, 0, 8}, 0);
  // 32 m from the group's ground to its top: 0.2 x 0.3 is within the 4 m cap.
  EXPECT_FLOAT_EQ(FrameOf(part)->modelling.pos.z, 8 + 2 * kBuildingV);
  EXPECT_TRUE(bounce::Bounce().SceneryGroundCache.deferred.empty());

  const RwMatrix before = FrameOf(moved)->modelling;
  DrawAtPhase0(moved);
  EXPECT_TRUE(SameBytes(&FrameOf(moved)->modelling, &before, sizeof(RwMatrix)));
  EXPECT_EQ(bounce::Bounce().SceneryGroundCache.deferred.size(), 1u);
}

TEST_F(SceneryPreRenderTest, ObjectWithoutMeshesIsHeldStillOncePerModel) {
  Model(601, "bush_bare");
  auto bare = [&] {
    auto* e = rw_->New<CEntity>(0x80);
    e->typeAndStatus = kEntityBuilding;
    e->modelIndex = 601;
    e->rwObject.set(rw_->Clump(rw_->Frame(Placement({0, 0, 0}))));
    return e;
  };
  DrawAtPhase0(bare());
  DrawAtPhase0(bare());
  EXPECT_EQ(stock_.size(), 2u);
  EXPECT_EQ(CountLog("scenery held still: mesh bounds unavailable for bush_bare model=601"), 1u);
}

TEST_F(SceneryPreRenderTest, ClassificationInItsOrder) {
  Model(600, "palm01");
  Model(700, "office_block");
  Model(701, "roadsign01");
  Model(702, "roadsign02", 1, 0x04);  // flagged: no street object
  Model(703, "beach_sand01");
  struct Case {
    uint8_t type;
    int32_t model;
    bool plant;
    SceneryKind want;
  } cases[] = {
      {kEntityObject, 6000, false, SceneryKind::StageProp},
      {kEntityObject, 6002, false, SceneryKind::StageProp},
      {kEntityBuilding, 6000, false, SceneryKind::None},  // not an object: an ordinary model without info
      {kEntityBuilding, 600, true, SceneryKind::Plant},
      {kEntityBuilding, 703, true, SceneryKind::None},  // ground is never a plant
      {kEntityBuilding, 701, false, SceneryKind::StreetObject},
      {kEntityObject, 701, false, SceneryKind::StreetObject},
      {kEntityBuilding, 702, false, SceneryKind::BuildingPart},
      {kEntityBuilding, 700, false, SceneryKind::BuildingPart},
      {kEntityBuilding, 6500, false, SceneryKind::None},
      {kEntityBuilding, -1, false, SceneryKind::None},
      {kEntityBuilding, 999, false, SceneryKind::None},  // no model info
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    EXPECT_EQ(bounce::ClassifySceneryEntity(c.type, c.model, c.plant, bounce::FindModelInfo(c.model)), c.want);
  }
}

// The top of an object never travels further than its class's cap, at any
// phase; the horizontal factor is always 1.
TEST(SceneryBounceScales, TravelStaysWithinTheCap) {
  struct Case {
    const char* what;
    BounceScales (*scales)(double, const BounceSettings&, float);
    BounceSettings settings;
    float height;
    float cap;       // metres of travel at most
    float fullTravel;  // travel on the beat
  };
  beat::BounceSettings strong;
  strong.Amplitude = 0.75;
  strong.BuildingStrength = 1.0;
  strong.VegetationStrength = 1.0;
  strong.BuildingMaxDisplacement = 50.0;     // at most 10 m
  strong.VegetationMaxDisplacement = 5.0;    // at most 2 m
  beat::BounceSettings plain;
  const Case cases[] = {
      {"building, amplitude share", &bounce::BuildingBounceScales, plain, 20.0f, 4.0f, 20.0f * 0.06f},
      {"building, capped", &BuildingBounceScales, plain, 100.0f, 4.0f, 4.0f},
      {"building, cap at most 10 m", &BuildingBounceScales, strong, 100.0f, 10.0f, 10.0f},
      {"street, amplitude", &bounce::StreetObjectBounceScales, plain, 2.0f, 0.75f, 0.4f},
      {"street, capped", &StreetObjectBounceScales, plain, 10.0f, 0.75f, 0.75f},
      {"plant, amplitude share", &bounce::VegetationBounceScales, plain, 4.0f, 1.0f, 4.0f * 0.055f},
      {"plant, capped", &VegetationBounceScales, plain, 30.0f, 1.0f, 1.0f},
      {"plant, cap at most 2 m", &VegetationBounceScales, strong, 8.0f, 2.0f, 2.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int i = 0; i <= 40; ++i) {
      const BounceScales s = c.scales(i / 40.0, c.settings, c.height);
      EXPECT_EQ(s.horizontal, 1.0f);
      EXPECT_LE(std::fabs(s.vertical - 1.0f) * c.height, c.cap * (1 + 1e-5f));
    }
    EXPECT_NEAR((c.scales(0.0, c.settings, c.height).vertical - 1.0f) * c.height, c.fullTravel, 1e-4f);
    EXPECT_NEAR((1.0f - c.scales(0.5, c.settings, c.height).vertical) * c.height, c.fullTravel, 1e-4f);
  }

  // Heights that give no bounce.
  struct Flat {
    BounceScales (*scales)(double, const BounceSettings&, float);
    float height;
  } flats[] = {
      {&BuildingBounceScales, 0.0099f}, {&BuildingBounceScales, kNaN}, {&BuildingBounceScales, kInf},
      {&BuildingBounceScales, -5.0f},   {&StreetObjectBounceScales, 0.005f}, {&StreetObjectBounceScales, kNaN},
      {&VegetationBounceScales, 0.00001f}, {&VegetationBounceScales, -kInf}, {&VegetationBounceScales, 0.0f},
  };
  for (const Flat& f : flats) {
    const BounceScales s = f.scales(0.0, plain, f.height);
    EXPECT_EQ(s.horizontal, 1.0f);
    EXPECT_EQ(s.vertical, 1.0f) << f.height;
  }
  EXPECT_NE(BuildingBounceScales(0.0, plain, 0.01f).vertical, 1.0f);
  EXPECT_NE(VegetationBounceScales(0.0, plain, 0.0001f).vertical, 1.0f);
}

}  // namespace
