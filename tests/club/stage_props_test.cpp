// The club's stage props on the club's stage: the pool scan and its count
// line, the ninth prop and the light rig, the game-process bounce and its
// restore, the room part, the once-per-frame rule, the PreRender tick that
// holds the game-process path for a second, every reason to hold still, and
// a prop removed or rewritten before its restore.
#include "club/stage_props.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "beat/state.h"
#include "bounce/render_restore.h"
#include "bounce/state.h"
#include "club/stage_prop_restore.h"
#include "club/state.h"
#include "platform/host/host_platform.h"
#include "tests/support/doubles/club_stage.h"
#include "tests/support/club_world.h"

namespace {

using club::Club;
using game::RwFrame;
using game::RwMatrix;

bool Same(const RwMatrix& a, const RwMatrix& b) { return std::memcmp(&a, &b, sizeof(RwMatrix)) == 0; }

struct StageProps : ::testing::Test {
  clubworld::ClubWorld world{8};
  sim::ClubStage stage{world.game()};
  uint64_t now = 200000;

  void SetUp() override {
    stage.rw().Install();
    // As the start-up does: the restore pass hands the club its records.
    club::RegisterStagePropHandlers();
    platform::host::SetTickMs(now);
    beat::BounceSettings& s = beat::Beat().PluginBounceSettings;
    s.Buildings = true;
    s.StreetObjects = true;
    beat::Beat().BeatPhase = 0.0;  // vertical 1.2 at the default amplitude
  }
  void Advance(uint64_t ms) {
    now += ms;
    platform::host::SetTickMs(now);
  }
  static RwFrame* Frame(const CEntity* e) { return sim::ClubStage::FrameOf(e); }
  std::vector<std::string> Lines(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& l : world.Log())
      if (l.rfind(prefix, 0) == 0) out.push_back(l);
    return out;
  }
  size_t Count(const std::string& line) const {
    const std::vector<std::string> log = world.Log();
    return static_cast<size_t>(std::count(log.begin(), log.end(), line));
  }
  std::vector<RwMatrix> Modelling() const {
    std::vector<RwMatrix> out;
    for (const CEntity* e : stage.objects()) out.push_back(Frame(e)->modelling);
    return out;
  }
};

// The first scan logs its count whatever it is, later scans only a change;
// a scan comes once a second.
TEST_F(StageProps, ScanLogsItsCountOnChange) {
  club::UpdateStageProps();
  EXPECT_EQ(Lines("stage props found"), std::vector<std::string>{"stage props found in the object pool: 0 "
                                                                 "(booth + speaker stacks)"});
  stage.BuildStage();
  Advance(999);
  club::UpdateStageProps();
  EXPECT_EQ(Lines("stage props found").size(), 1u);
  Advance(1);
  club::UpdateStageProps();
  Advance(1000);
  club::UpdateStageProps();
  EXPECT_EQ(Lines("stage props found").back(), "stage props found in the object pool: 3 (booth + speaker stacks)");
  EXPECT_EQ(Lines("stage props found").size(), 2u);
  // Each new prop of models 6000..6002 is probed once, the light rig too.
  const std::vector<std::string> probes = Lines("stage prop probe: ");
  ASSERT_EQ(probes.size(), 4u);
  EXPECT_NE(probes[3].find("model=6002 "), std::string::npos);
  EXPECT_NE(probes[0].find(" (game CObject) slot12=0x00000000 slot13=0x00000000 type=4 "), std::string::npos);
  EXPECT_NE(probes[0].find(" visible=1 "), std::string::npos);
  // Addresses as the game's own runtime prints a pointer, on every host.
  char booth[16];
  std::snprintf(booth, sizeof booth, "%08X", static_cast<unsigned>(game::AddrOf(stage.booth())));
  EXPECT_NE(probes[0].find(std::string(" entity=") + booth + " vtable=0x"), std::string::npos) << probes[0];
  EXPECT_NE(probes[0].find(" rwType=1 "), std::string::npos);
  EXPECT_NE(probes[0].find(" visibleList=0 invisibleList=0 preRenderSeen=0 poolRef=" +
                           std::to_string(stage.HandleOf(stage.booth()))),
            std::string::npos);
}

TEST_F(StageProps, ANinthPropIsIgnoredAndTheLightRigNeverBounces) {
  stage.BuildStage();
  for (int i = 0; i < 6; ++i) stage.AddObject(6001, {float(i), 0, 0}, {-0.5f, -0.5f, 0}, {0.5f, 0.5f, 2});
  club::UpdateStageProps();
  EXPECT_EQ(Lines("stage props found").back(), "stage props found in the object pool: 8 (booth + speaker stacks)");
  const std::vector<const CEntity*> objects(stage.objects().begin(), stage.objects().end());
  // In pool order: booth, stack, stack, light rig, then six stacks; the last
  // is the ninth prop.
  EXPECT_TRUE(Same(Frame(objects[3])->modelling, render_test::Placement({-375.0f, -12.0f, 14.0f})));
  EXPECT_FALSE(Same(Frame(objects[8])->modelling, render_test::Placement({4, 0, 0})));
  EXPECT_TRUE(Same(Frame(objects[9])->modelling, render_test::Placement({5, 0, 0})));
  EXPECT_EQ(bounce::Bounce().StagePropRestoreList.size(), 8u);
}

// Without the room group each prop gets its own grounded squash (and says so
// once per kind); the restore brings every frame back.
TEST_F(StageProps, GameProcessBounceAndRestore) {
  stage.BuildStage();
  const std::vector<RwMatrix> before = Modelling();
  club::UpdateStageProps();
  const RwMatrix& booth = Frame(stage.booth())->modelling;
  EXPECT_FLOAT_EQ(booth.at.z, 1.2f);    // squashed up about its base
  EXPECT_FLOAT_EQ(booth.pos.z, 11.4f);  // which stays on the floor
  EXPECT_FLOAT_EQ(booth.right.x, 1.0f);
  ASSERT_EQ(bounce::Bounce().StagePropRestoreList.size(), 3u);
  const bounce::StagePropRestoreRecord& r = bounce::Bounce().StagePropRestoreList[0];
  EXPECT_EQ(r.prop, stage.booth());
  EXPECT_EQ(r.handle, stage.HandleOf(stage.booth()));
  EXPECT_TRUE(Same(r.saved, before[0]));
  EXPECT_TRUE(Same(r.applied, booth));
  EXPECT_EQ(Lines("stage prop held still: "),
            (std::vector<std::string>{"stage prop held still: Malibu room group not ready (cl_stage ungrounded or not "
                                      "loaded); own squash only model=6000",
                                      "stage prop held still: Malibu room group not ready (cl_stage ungrounded or not "
                                      "loaded); own squash only model=6001"}));
  EXPECT_EQ(Lines("stage prop bounce applied: "),
            (std::vector<std::string>{"stage prop bounce applied: DJ booth model=6000 path=game-process update "
                                      "bottom=11.400000 top=12.500000 followsRoom=0",
                                      "stage prop bounce applied: speaker stack model=6001 path=game-process update "
                                      "bottom=11.400000 top=13.599999 followsRoom=0"}));

  // A second bounce of the same frame before the restore changes nothing.
  const RwMatrix once = booth;
  club::ApplyStagePropBounce(stage.booth(), "PreRender");
  EXPECT_TRUE(Same(booth, once));
  EXPECT_EQ(bounce::Bounce().StagePropRestoreList.size(), 3u);

  bounce::RestoreRenderFrames();
  const std::vector<RwMatrix> after = Modelling();
  for (size_t i = 0; i < before.size(); ++i) EXPECT_TRUE(Same(after[i], before[i])) << i;
  EXPECT_TRUE(bounce::Bounce().StagePropRestoreList.empty());
  EXPECT_TRUE(Lines("stage prop removed").empty());
  EXPECT_TRUE(Lines("stage prop frame was rewritten").empty());
}

// With the stage room grounded the prop rides on the squashed room: its base
// moves up with the room floor, then it squashes about that base.
TEST_F(StageProps, RoomPartMovesThePropsBase) {
  stage.BuildStage();
  bounce::Bounce().StageRoomGroup = {-390.0f, -20.0f, 10.0f, -360.0f, 0.0f, 20.0f, true};
  club::UpdateStageProps();
  const RwMatrix& booth = Frame(stage.booth())->modelling;
  EXPECT_GT(booth.pos.z, 11.4f);
  EXPECT_TRUE(Lines("stage prop held still: ").empty());
  const std::vector<std::string> applied = Lines("stage prop bounce applied: DJ booth");
  ASSERT_EQ(applied.size(), 1u);
  EXPECT_NE(applied[0].find(" followsRoom=1 roomGround=10.000000 roomTop=20.000000"), std::string::npos);
}

// The PreRender path holds the game-process path off for a second; without a
// PreRender for that long the game-process path bounces again.
TEST_F(StageProps, PreRenderTickHoldsTheFallbackForASecond) {
  stage.BuildStage();
  const RwMatrix before = Frame(stage.booth())->modelling;
  Club().StagePropPreRenderTick = now - 999;
  club::UpdateStageProps();
  EXPECT_TRUE(Same(Frame(stage.booth())->modelling, before));
  Club().StagePropPreRenderTick = now - 1000;
  club::UpdateStageProps();
  EXPECT_FALSE(Same(Frame(stage.booth())->modelling, before));
}

// Every reason not to bounce changes nothing and is logged once per kind.
TEST_F(StageProps, HeldStillWithItsReason) {
  stage.BuildStage();
  const std::vector<RwMatrix> before = Modelling();
  beat::Beat().DjMode = true;
  club::UpdateStageProps();
  club::UpdateStageProps();
  EXPECT_EQ(Lines("stage prop held still: DJ mode").size(), 2u);
  beat::Beat().DjMode = false;

  beat::BounceSettings& s = beat::Beat().PluginBounceSettings;
  s.Buildings = false;
  s.StreetStrength = 0.0;
  club::UpdateStageProps();  // street objects on, but no strength: nothing to do
  s.StreetObjects = false;
  club::ApplyStagePropBounce(stage.booth(), "PreRender");
  EXPECT_EQ(Count("stage prop held still: Buildings and Street objects are off model=6000"), 1u);
  EXPECT_TRUE(bounce::Bounce().StagePropRestoreList.empty());
  EXPECT_TRUE(bounce::Bounce().FrameRestoreList.empty());
  const std::vector<RwMatrix> unchanged = Modelling();
  for (size_t i = 0; i < before.size(); ++i) EXPECT_TRUE(Same(unchanged[i], before[i])) << i;

  // Street objects off, buildings on: the own squash still applies.
  s.Buildings = true;
  s.StreetStrength = 1.0;
  club::UpdateStageProps();
  EXPECT_FALSE(Same(Frame(stage.booth())->modelling, before[0]));
  bounce::RestoreRenderFrames();

  // No frame; no mesh.
  CEntity* bare = stage.AddObject(6001, {0, 0, 0}, {0, 0, 0}, {1, 1, 1});
  bare->rwObject->parent.raw = 0;
  club::ApplyStagePropBounce(bare, "PreRender");
  EXPECT_EQ(Count("stage prop held still: no RW frame model=6001"), 1u);
  CEntity* empty = stage.AddObject(6001, {0, 0, 0}, {0, 0, 0}, {1, 1, 1});
  reinterpret_cast<game::RpAtomic*>(empty->rwObject.get())->geometry->vertexCount = 0;
  club::ApplyStagePropBounce(empty, "PreRender");
  EXPECT_EQ(Count("stage prop held still: mesh bounds unavailable model=6001"), 1u);

  // A parent whose axes cannot be inverted.
  RwFrame* flat = stage.rw().Frame(render_test::Matrix({0, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}));
  CEntity* child = stage.AddObject(6000, {0, 0, 0}, {0, 0, 0}, {1, 1, 1}, flat);
  club::ApplyStagePropBounce(child, "PreRender");
  EXPECT_EQ(Count("stage prop held still: parent frame not invertible model=6000"), 1u);
  EXPECT_TRUE(bounce::Bounce().StagePropRestoreList.empty());
}

// A prop that is not an object pool entry still bounces; its restore goes
// through the frame list, which carries the scenery flag.
TEST_F(StageProps, PropOutsideThePoolRestoresThroughTheFrameList) {
  CEntity* outside = stage.AddObject(6001, {0, 0, 0}, {0, 0, 0}, {1, 1, 2});
  stage.FreeSlot(outside);
  const RwMatrix before = Frame(outside)->modelling;
  club::ApplyStagePropBounce(outside, "PreRender");
  EXPECT_FALSE(Same(Frame(outside)->modelling, before));
  ASSERT_EQ(bounce::Bounce().FrameRestoreList.size(), 1u);
  EXPECT_TRUE(bounce::Bounce().FrameRestoreList[0].scenery);
  EXPECT_EQ(Count("stage prop held still: not in the object pool; restored with scenery frames (logged once, still "
                  "bouncing) model=6001"),
            1u);
  bounce::RestoreRenderFrames();
  EXPECT_TRUE(Same(Frame(outside)->modelling, before));
}

// A prop gone (or its slot reused) before the restore, or a matrix the game
// wrote since, is left as it is; each line once per run.
TEST_F(StageProps, RemovedOrRewrittenBeforeRestoreIsLeft) {
  stage.BuildStage();
  for (int round = 0; round < 2; ++round) {
    club::UpdateStageProps();
    const std::vector<CEntity*>& objects = stage.objects();
    const RwMatrix bouncedBooth = Frame(objects[0])->modelling;
    stage.ReuseSlot(objects[0]);
    RwMatrix rewritten = Frame(objects[1])->modelling;
    rewritten.pos.x += 1.0f;
    Frame(objects[1])->modelling = rewritten;
    const std::vector<RwMatrix> before = Modelling();
    bounce::RestoreRenderFrames();
    EXPECT_TRUE(Same(Frame(objects[0])->modelling, bouncedBooth));
    EXPECT_TRUE(Same(Frame(objects[1])->modelling, rewritten));
    EXPECT_FALSE(Same(Frame(objects[2])->modelling, before[2]));  // the other stack is restored
    Advance(1000);
  }
  EXPECT_EQ(Count("stage prop removed before restore; its frame was left alone"), 1u);
  EXPECT_EQ(Count("stage prop frame was rewritten before restore (VC:MP/game UpdateRW); kept the newer matrix"), 1u);
}

TEST_F(StageProps, PoolHandleOnlyForLiveEntries) {
  stage.BuildStage();
  CEntity* booth = stage.booth();
  EXPECT_EQ(club::ObjectPoolHandle(booth), stage.HandleOf(booth));
  EXPECT_EQ(club::ObjectPoolHandle(nullptr), -1);
  EXPECT_EQ(club::ObjectPoolHandle(reinterpret_cast<CEntity*>(reinterpret_cast<uint8_t*>(booth) + 4)), -1);
  stage.FreeSlot(booth);
  EXPECT_EQ(club::ObjectPoolHandle(booth), -1);
  stage.RemovePool();
  EXPECT_EQ(club::ObjectPoolHandle(stage.objects()[1]), -1);
}

// Off 1.0 EN the game-process path neither scans nor bounces.
TEST_F(StageProps, OnlyOnTheRetailBuild) {
  stage.BuildStage();
  profiles::Verified().IsRetailExecutable = false;
  club::UpdateStageProps();
  EXPECT_TRUE(Lines("stage props found").empty());
  EXPECT_TRUE(bounce::Bounce().StagePropRestoreList.empty());
}

}  // namespace

namespace {

// The scenery hook's side: every PreRender of a stage prop is noted once per
// model; the bounce behind the stock PreRender notes the time and names its
// path.
TEST_F(StageProps, SceneryPreRenderSide) {
  stage.BuildStage();
  for (int i = 0; i < 2; ++i)
    for (CEntity* e : stage.objects()) club::LogStagePropPreRender(e);
  const std::vector<std::string> seen = Lines("stage prop seen in scenery PreRender: ");
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0],
            "stage prop seen in scenery PreRender: model=6000 type=4 visible=1 rw=1 name=<no model info> "
            "poolRef=" +
                std::to_string(stage.HandleOf(stage.booth())) + " buildings=1 street=1");
  EXPECT_NE(seen[2].find("model=6002 "), std::string::npos);

  club::BounceStagePropAfterPreRender(stage.booth());
  EXPECT_EQ(Club().StagePropPreRenderTick, now);
  EXPECT_EQ(Lines("stage prop bounce applied: ").front(),
            "stage prop bounce applied: DJ booth model=6000 path=PreRender bottom=11.400000 top=12.500000 "
            "followsRoom=0");
  // The game-process path now leaves the props to the hook.
  bounce::RestoreRenderFrames();
  const RwMatrix before = Frame(stage.booth())->modelling;
  Advance(500);
  club::UpdateStageProps();
  EXPECT_TRUE(Same(Frame(stage.booth())->modelling, before));
}

// The game's entity lists: found by a linear search, refused when the count
// is out of range or the array cannot be read.
TEST_F(StageProps, EntityInGameList) {
  stage.BuildStage();
  const game::GameAddr countAt = game::En10(game::Sym::VisibleEntityCount);
  const game::GameAddr arrayAt = game::En10(game::Sym::VisibleEntityArray);
  const CEntity* booth = stage.booth();
  struct Case {
    uint32_t count;
    bool boothListed;
    bool found;
  } cases[] = {{3, true, true}, {3, false, false}, {0, true, false}, {4001, true, false}, {4000, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    world.game().WriteU32(countAt, c.count);
    for (uint32_t i = 0; i < 3; ++i) world.game().WriteU32(arrayAt + 4 * i, 0x1000 + i);
    if (c.boothListed) world.game().WriteU32(arrayAt + 4, game::AddrOf(booth));
    EXPECT_EQ(club::IsEntityInGameList(countAt, arrayAt, booth), c.found);
  }
  world.MakeUnreadable(countAt);
  EXPECT_FALSE(club::IsEntityInGameList(countAt, arrayAt, booth));
}

}  // namespace
