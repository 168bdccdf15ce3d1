#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "beat/bounce_curve.h"
#include "bounce/frame_math.h"
#include "bounce/render_restore.h"
#include "bounce/state.h"
#include "core/stage.h"
#include "tests/support/render_fixture.h"

using namespace beat;
using namespace bounce;
using namespace core;

using game::RwFrame;
using game::RwMatrix;
using game::RwV3d;
using render_test::ExpectNear;
using render_test::Matrix;
using render_test::Placement;
using render_test::RenderTest;
using render_test::SameBytes;

namespace {

// Bones of a standing figure: bone i at height 0.1 * i above the origin.
std::vector<RwMatrix> Bones(size_t n, RwV3d origin) {
  std::vector<RwMatrix> bones;
  for (size_t i = 0; i < n; ++i) {
    RwMatrix b = Placement({origin.x + 0.01f * static_cast<float>(i), origin.y, origin.z + 0.1f * static_cast<float>(i)});
    b.flags = 0x00020003u;
    b.pad3 = 0x1000u + static_cast<uint32_t>(i);
    bones.push_back(b);
  }
  return bones;
}

class RestoreTest : public RenderTest {
 protected:
  // An entity whose RW object (of the type given) hangs on a frame at pos.
  CEntity* NewEntity(uint8_t type, RwV3d pos, RwFrame** frame) {
    auto* e = rw_->New<CEntity>(0x400);
    e->placement = Placement(pos);
    *frame = rw_->Frame(Matrix({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, pos, 0x00020003u));
    auto* object = type == game::kRwClump ? rw_->Clump(*frame) : rw_->AtomicObject(*frame);
    object->type = type;
    e->rwObject.set(object);
    return e;
  }
};

TEST_F(RestoreTest, BouncedFrameAndBonesAreScaledOnceAndRestoredBitForBit) {
  RwFrame* frame;
  CEntity* ped = NewEntity(game::kRwClump, {10, 20, 5}, &frame);
  const std::vector<RwMatrix> bones = Bones(20, {10, 20, 5});
  game::SkinHierarchy* skin = rw_->Skin(ped->rwObject.get(), bones);
  const RwMatrix frameBefore = frame->modelling;
  const RwMatrix pivot = Placement({10, 20, 4});
  const BounceScales s = CurrentBounceAmount();
  ASSERT_FLOAT_EQ(s.horizontal, 0.8f);
  ASSERT_FLOAT_EQ(s.vertical, 1.2f);

  bounce::BounceEntityFrame(ped, &pivot, 0.25f);
  // The frame: scaled about the pivot, lifted, type bits cleared, then
  // pushed to its children.
  RwMatrix want = bounce::ScaleMatrixInFrame(frameBefore, &pivot, 0.8f, 1.2f);
  want.pos.z += 0.25f;
  EXPECT_TRUE(SameBytes(&frame->modelling, &want, sizeof(RwMatrix)));
  ExpectNear(frame->modelling.pos, {10, 20, 4 + 1.2f + 0.25f}, 1e-5f);
  EXPECT_EQ(frame->modelling.flags, 0u);
  EXPECT_EQ(rw_->updates, std::vector<RwFrame*>{frame});
  EXPECT_EQ(rw_->ltmCalls, 1);
  // Every bone likewise, padding kept.
  for (size_t i = 0; i < bones.size(); ++i) {
    RwMatrix b = bounce::ScaleMatrixInFrame(bones[i], &pivot, 0.8f, 1.2f);
    b.pos.z += 0.25f;
    ASSERT_TRUE(SameBytes(&skin->matrices.get()[i], &b, sizeof(RwMatrix))) << i;
    EXPECT_EQ(skin->matrices.get()[i].pad3, 0x1000u + i);
  }

  // A second render in the same frame leaves everything as the first left it.
  const RwMatrix afterFirst = frame->modelling;
  std::vector<RwMatrix> bonesAfterFirst(skin->matrices.get(), skin->matrices.get() + bones.size());
  bounce::BounceEntityFrame(ped, &pivot, 0.25f);
  EXPECT_TRUE(SameBytes(&frame->modelling, &afterFirst, sizeof(RwMatrix)));
  EXPECT_TRUE(SameBytes(skin->matrices.get(), bonesAfterFirst.data(), bones.size() * sizeof(RwMatrix)));
  EXPECT_EQ(bounce::Bounce().FrameRestoreList.size(), 1u);
  EXPECT_EQ(bounce::Bounce().SavedBlockList.size(), 1u);

  // The restore writes back exactly what was there and empties every list.
  bounce::Bounce().WheelAnchorCache.push_back({nullptr, 1.0f});
  bounce::Bounce().CutscenePivotCache.push_back({nullptr, {}, 0, 0});
  bounce::Bounce().PosedBoneArrays.push_back(skin->matrices.get());
  rw_->updates.clear();
  bounce::RestoreRenderFrames();
  EXPECT_TRUE(SameBytes(&frame->modelling, &frameBefore, sizeof(RwMatrix)));
  EXPECT_TRUE(SameBytes(skin->matrices.get(), bones.data(), bones.size() * sizeof(RwMatrix)));
  EXPECT_EQ(rw_->updates, std::vector<RwFrame*>{frame});
  EXPECT_TRUE(bounce::Bounce().FrameRestoreList.empty() && bounce::Bounce().SavedBlockList.empty() &&
              bounce::Bounce().WheelAnchorCache.empty() && bounce::Bounce().CutscenePivotCache.empty() &&
              bounce::Bounce().StagePropRestoreList.empty() && bounce::Bounce().PosedBoneArrays.empty());
  EXPECT_GE(bounce::Bounce().FrameRestoreList.capacity(), 1u);  // emptying keeps the storage
  EXPECT_TRUE(BounceLog().empty());
}

// Only the frame is bounced when the skeleton cannot be.
TEST_F(RestoreTest, UnusableSkeletonsAndOtherObjectsLeaveTheBones) {
  struct Case {
    const char* name;
    uint8_t type;
    size_t bones;
    uint32_t flags;
    bool nullArray;
    bool bonesScaled;
  } cases[] = {
      {"clump, 128 bones", game::kRwClump, 128, 0, false, true},
      {"clump, 1 bone", game::kRwClump, 1, 0, false, true},
      {"clump, 129 bones", game::kRwClump, 129, 0, false, false},
      {"clump, no bones", game::kRwClump, 0, 0, false, false},
      {"clump, local-space bones", game::kRwClump, 20, game::kSkinLocalSpaceMatrices, false, false},
      {"clump, no matrix array", game::kRwClump, 20, 0, true, false},
      {"atomic with a skin", game::kRwAtomic, 20, 0, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RwFrame* frame;
    CEntity* e = NewEntity(c.type, {0, 0, 1}, &frame);
    const std::vector<RwMatrix> bones = Bones(c.bones, {0, 0, 1});
    game::SkinHierarchy* skin = rw_->Skin(e->rwObject.get(), bones, c.flags);
    RwMatrix* array = skin->matrices.get();
    if (c.nullArray) skin->matrices.set(nullptr);
    const RwMatrix pivot = Placement({0, 0, 0});
    bounce::BounceEntityFrame(e, &pivot, 0.0f);
    EXPECT_EQ(bounce::Bounce().FrameRestoreList.size(), 1u);
    EXPECT_EQ(bounce::Bounce().SavedBlockList.size(), c.bonesScaled ? 1u : 0u);
    const bool unchanged = SameBytes(array, bones.data(), bones.size() * sizeof(RwMatrix));
    EXPECT_EQ(unchanged, !c.bonesScaled || bones.empty());
    bounce::RestoreRenderFrames();
    EXPECT_TRUE(SameBytes(array, bones.data(), bones.size() * sizeof(RwMatrix)));
  }
}

TEST_F(RestoreTest, EntitiesWithoutAUsableObjectOrFrameAreLeftAlone) {
  RwFrame* frame;
  CEntity* noObject = rw_->New<CEntity>(0x400);
  CEntity* otherType = NewEntity(3, {0, 0, 0}, &frame);
  CEntity* noFrame = NewEntity(game::kRwAtomic, {0, 0, 0}, &frame);
  noFrame->rwObject->parent.set(nullptr);
  const RwMatrix pivot = Placement({0, 0, 0});
  for (CEntity* e : {static_cast<CEntity*>(nullptr), noObject, otherType, noFrame})
    bounce::BounceEntityFrame(e, &pivot, 1.0f);
  EXPECT_TRUE(bounce::Bounce().FrameRestoreList.empty());
  EXPECT_TRUE(rw_->updates.empty());
}

TEST_F(RestoreTest, SavedBlocksRestoreWholeMatricesOnly) {
  std::vector<uint8_t> live(3 * 64, 0xEE);
  uint8_t* destination = rw_->New<uint8_t>(live.size());
  std::memset(destination, 0xEE, live.size());
  bounce::SavedBlockRecord record{reinterpret_cast<RwMatrix*>(destination), std::vector<uint8_t>(100, 0x11)};
  bounce::Bounce().SavedBlockList.push_back(std::move(record));
  bounce::RestoreRenderFrames();
  for (size_t i = 0; i < live.size(); ++i) ASSERT_EQ(destination[i], i < 64 ? 0x11 : 0xEE) << i;
  EXPECT_TRUE(bounce::Bounce().SavedBlockList.empty());
}

// Blocks saved frame after frame, busy frames and quiet ones, one of them
// each frame by a pusher that brings a copy of its own: every block is
// written back, and the restores keep no more spare copies than the busiest
// frame saved blocks.
TEST_F(RestoreTest, SpareCopiesNeverOutnumberTheBusiestFrame) {
  constexpr size_t kMost = 6;
  RwMatrix* blocks[kMost];
  for (size_t i = 0; i < kMost; ++i) blocks[i] = rw_->New<RwMatrix>(2 * sizeof(RwMatrix));
  size_t busiest = 0;
  for (size_t saved : {3u, 1u, 5u, 2u, 0u, 5u, 1u, 4u}) {
    SCOPED_TRACE(saved);
    for (size_t i = 0; i < saved; ++i) {
      std::memset(blocks[i], static_cast<int>(0x10 + i), 2 * sizeof(RwMatrix));
      const uint8_t* copy = bounce::SaveBlock(blocks[i], 2 * sizeof(RwMatrix));
      EXPECT_TRUE(SameBytes(copy, blocks[i], 2 * sizeof(RwMatrix)));
      std::memset(blocks[i], 0xEE, 2 * sizeof(RwMatrix));  // the render's change
    }
    std::memset(blocks[kMost - 1], 0xEE, sizeof(RwMatrix));
    bounce::Bounce().SavedBlockList.push_back({blocks[kMost - 1], std::vector<uint8_t>(sizeof(RwMatrix), 0x77)});
    busiest = std::max(busiest, saved + 1);
    bounce::RestoreRenderFrames();
    for (size_t i = 0; i < saved; ++i) EXPECT_EQ(reinterpret_cast<uint8_t*>(blocks[i])[127], 0x10 + i) << i;
    EXPECT_EQ(reinterpret_cast<uint8_t*>(blocks[kMost - 1])[0], 0x77);
    EXPECT_LE(bounce::Bounce().SpareBlockCopies.size(), busiest);
  }
  EXPECT_EQ(bounce::Bounce().SpareBlockCopies.size(), busiest);
}

// A frame that does not read back as saved (here the game rewrites it while
// its children are updated) is reported once per process; the pass goes on.
TEST_F(RestoreTest, ChangedRootMatrixIsReportedOnce) {
  RwFrame* first;
  RwFrame* second;
  CEntity* a = NewEntity(game::kRwAtomic, {0, 0, 0}, &first);
  CEntity* b = NewEntity(game::kRwAtomic, {5, 0, 0}, &second);
  const RwMatrix secondBefore = second->modelling;
  const RwMatrix pivot = Placement({0, 0, 0});
  rw_->onUpdate = [&](RwFrame* f) {
    if (f == first) f->modelling.pos.x += 1.0f;
  };
  for (int frame = 0; frame < 2; ++frame) {
    bounce::BounceEntityFrame(a, &pivot, 0.0f);
    bounce::BounceEntityFrame(b, &pivot, 0.0f);
    bounce::RestoreRenderFrames();
    EXPECT_TRUE(SameBytes(&second->modelling, &secondBefore, sizeof(RwMatrix)));
  }
  EXPECT_EQ(BounceLog(), std::vector<std::string>{"ERROR: root matrix changed during restoration"});
}

TEST_F(RestoreTest, RestoreRunsUnderItsStage) {
  const char* seen = nullptr;
  int32_t model = 0;
  RwFrame* frame;
  CEntity* e = NewEntity(game::kRwAtomic, {0, 0, 0}, &frame);
  const RwMatrix pivot = Placement({0, 0, 0});
  bounce::BounceEntityFrame(e, &pivot, 0.0f);
  rw_->onUpdate = [&](RwFrame*) {
    seen = core::ThreadStage().stage;
    model = core::ThreadStage().model;
  };
  bounce::RestoreRenderFrames();
  EXPECT_STREQ(seen, "restore render frames");
  EXPECT_EQ(model, -1);
  EXPECT_STRNE(core::ThreadStage().stage, "restore render frames");
}

TEST_F(RestoreTest, DeformPointAndDirectionFollowTheBounceBeingDrawn) {
  const RwV3d p{3, 4, 5}, d{0, 0.6f, 0.8f};
  // Outside a bounce: the input, bit for bit.
  RwV3d gp = bounce::DeformPoint(p), gd = bounce::DeformDirection(d);
  EXPECT_TRUE(SameBytes(&gp, &p, sizeof(p)));
  EXPECT_TRUE(SameBytes(&gd, &d, sizeof(d)));

  // A scenery bounce frame: about its position with its own pair, no lift.
  bounce::BounceFrame scenery{Placement({1, 1, 0}), 0.5f, 2.0f};
  bounce::Bounce().CurrentBounceFrame = &scenery;
  ExpectNear(bounce::DeformPoint(p), {2, 2.5f, 10}, 1e-5f);
  ExpectNear(bounce::DeformDirection(d), {0, 0.3f, 1.6f}, 1e-6f);

  // A bouncing vehicle wins over the scenery frame: about its origin with the
  // present pair, lifted by its ground anchor (a boat: none).
  auto* boat = rw_->New<CVehicle>(0x400);
  boat->vehicleType = kVehicleBoat;
  boat->entity.placement = Placement({0, 0, 1});
  bounce::Bounce().CurrentBouncingVehicle = boat;
  ExpectNear(bounce::DeformPoint(p), {2.4f, 3.2f, 1 + 4 * 1.2f}, 1e-5f);
  ExpectNear(bounce::DeformDirection(d), {0, 0.48f, 0.96f}, 1e-6f);
  // A ground anchor (here one already cached) lifts points, not directions.
  bounce::Bounce().WheelAnchorCache.push_back({boat, 0.125f});
  ExpectNear(bounce::DeformPoint(p), {2.4f, 3.2f, 1 + 4 * 1.2f + 0.125f}, 1e-5f);
  ExpectNear(bounce::DeformDirection(d), {0, 0.48f, 0.96f}, 1e-6f);
}

}  // namespace
