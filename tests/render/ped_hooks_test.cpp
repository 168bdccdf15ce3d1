/*
 * Tests which peds and cutscene objects get their render frames scaled about a pivot and lifted to
 * the beat, and when nothing is touched. Each test builds entities in synthetic game memory, calls
 * the render hook directly, and compares frame and bone matrices byte for byte against Bounced.
 * After a deforming render, RestoreRenderFrames must give the original bytes back. Cutscene tests
 * replace the game's original render, destructor and delete slots with fakes, so they can record
 * calls and check state at the moment the hook forwards.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "beat/state.h"
#include "bounce/frame_math.h"
#include "bounce/ped_render_hooks.h"
#include "bounce/state.h"
#include "core/stage.h"
#include "tests/support/render_fixture.h"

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

using render_test::Figure;

class PedTest : public RenderTest {
 protected:
  // Scene() builds the ped; by default it gets model 7 and skin is left unset.
  CPed* NewPed(RwV3d pos, RwFrame** frame, game::SkinHierarchy** skin = nullptr, int16_t model = 7) {
    return Scene().NewPed(pos, frame, skin, model);
  }

  CAutomobile* Car(RwV3d pos, int32_t type = kVehicleAutomobile) {
    RwFrame* body;
    CAutomobile* car = NewVehicle<CAutomobile>(type, 130, Placement(pos), &body);
    // The four wheels sit at y -1.5, -0.5, 0.5 and 1.5 under the body. Each has radius 0.35 at z
    // -0.2, so its lowest point is 0.55 below the body.
    for (int i = 1; i <= 4; ++i) car->frames[i].set(Wheel(body, {0, float(i) - 2.5f, -0.2f}, 0.35f));
    return car;
  }

  CCutsceneObject* NewCutsceneObject(int16_t model, RwV3d pos, size_t bones, RwFrame** frame,
                                     RwFrame* parent = nullptr) {
    auto* o = rw_->New<CCutsceneObject>(0x400);
    o->entity.modelIndex = model;
    o->entity.placement = Placement(pos);
    *frame = rw_->Frame(Placement(pos), parent);
    // With bones the object is a clump with a skin; with none it is a bare atomic, as a prop would
    // be.
    auto* object = bones ? rw_->Clump(*frame) : rw_->AtomicObject(*frame);
    o->entity.rwObject.set(object);
    if (bones) rw_->Skin(object, Figure(pos, bones));
    return o;
  }

  void SetCutsceneObjects(const std::vector<CCutsceneObject*>& objects, int32_t count = -1) {
    const uintptr_t array = game::Resolve(game::Sym::CutsceneObjectArray);
    for (size_t i = 0; i < objects.size(); ++i) game_->WriteU32(array + 4 * i, game::AddrOf(objects[i]));
    // A negative count stores the vector's length; tests pass other counts to make the hook see
    // fewer or more slots than were written.
    game_->WriteU32(game::Resolve(game::Sym::CutsceneObjectCount),
                    static_cast<uint32_t>(count >= 0 ? count : static_cast<int32_t>(objects.size())));
  }

  // The same scale the hooks apply at beat phase 0: 0.8 across and 1.2 upward about the pivot,
  // then the lift raises the result.
  static RwMatrix Bounced(const RwMatrix& m, const RwMatrix& pivot, float lift) {
    RwMatrix out = bounce::ScaleMatrixInFrame(m, &pivot, 0.8f, 1.2f);
    out.pos.z += lift;
    return out;
  }
};

TEST(DoorTest, StatesAndAnimations) {
  // Of states 0 to 0x5F, only 0x38, 0x3A and 0x3C count as door states.
  for (int32_t s = 0; s < 0x60; ++s) EXPECT_EQ(bounce::IsDoorState(s), s == 0x38 || s == 0x3A || s == 0x3C) << s;
  const std::vector<int16_t> listed = {72,  76,  77,  78,  79,  80,  81,  82,  83,  84,  85,  86,  87,
                                       88,  89,  92,  93,  94,  95,  96,  97,  98,  99,  100, 101, 119,
                                       120, 121, 122, 123, 124, 127, 128, 129};
  // From -2 to 199, only the listed ids are door animations; -1, meaning no animation, is never
  // one.
  for (int16_t id = -2; id < 200; ++id)
    EXPECT_EQ(bounce::IsDoorAnimation(id), std::find(listed.begin(), listed.end(), id) != listed.end()) << id;
}

// Who is bounced, about which frame and with which lift.
TEST_F(PedTest, WhoBouncesAndAboutWhat) {
  enum Frame { kNone, kOwn, kVehicle };
  struct Case {
    const char* name;
    bool allPeople, carsOn;
    uint8_t inVehicle;
    int32_t state;
    int16_t anim;  // -1: no animation
    bool viaSecondPointer;
    int32_t vehicleType;
    Frame want;
    bool doorLine;
  } cases[] = {
      {"walker", false, true, 0, 1, -1, false, kVehicleAutomobile, kNone, false},
      {"walker, all people", true, true, 0, 1, -1, false, kVehicleAutomobile, kOwn, false},
      {"driver of a bouncing car", false, true, 1, 0x32, -1, false, kVehicleAutomobile, kVehicle, false},
      {"driver of a car that does not bounce", false, false, 1, 0x32, -1, false, kVehicleAutomobile, kNone, false},
      {"driver of such a car, all people", true, false, 1, 0x32, -1, false, kVehicleAutomobile, kOwn, false},
      {"passenger of a bouncing boat", false, false, 1, 0x32, -1, false, kVehicleBoat, kVehicle, false},
      {"at the door, state 0x3A, animation 80", false, true, 0, 0x3A, 80, false, kVehicleAutomobile, kOwn, true},
      {"at the door through the second pointer", false, true, 0, 0x38, 72, true, kVehicleAutomobile, kOwn, true},
      {"at the door, state 0x3C, animation 129", false, true, 0, 0x3C, 129, false, kVehicleAutomobile, kOwn, true},
      {"door state, other animation", false, true, 0, 0x3A, 75, false, kVehicleAutomobile, kNone, false},
      {"door state, no animation", false, true, 0, 0x3A, -1, false, kVehicleAutomobile, kNone, false},
      {"door animation, other state", false, true, 0, 0x39, 80, false, kVehicleAutomobile, kNone, false},
      {"at the door of a train", false, true, 0, 0x3A, 80, false, kVehicleTrain, kNone, false},
  };
  // The settings and log are reset for each case. Only the lines a case adds are compared,
  // starting from logBefore.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FreshBounce();
    beat::Beat().PluginBounceSettings = beat::BounceSettings{};
    beat::Beat().PluginBounceSettings.AllPeople = c.allPeople;
    beat::Beat().PluginBounceSettings.Enabled = c.carsOn;
    const size_t logBefore = BounceLog().size();

    RwFrame* frame;
    CPed* ped = NewPed({10, 10, 1}, &frame);
    CAutomobile* car = Car({8, 10, 0.6f}, c.vehicleType);
    ped->inVehicle = c.inVehicle;
    ped->pedState = c.state;
    if (c.anim >= 0) {
      auto* anim = rw_->New<CAnimBlendAssociation>(0x40);
      anim->animId = c.anim;
      ped->animation.set(anim);
    }
    (c.viaSecondPointer ? ped->otherVehicle : ped->vehicle).set(&car->vehicle);
    const RwMatrix before = frame->modelling;

    bounce::OnPedRender(ped);

    RwMatrix want = before;
    // For a ped's own pivot at z 1 the lift is its bone anchor of 0.18, giving 1.18. The feet at
    // 0.1 then land at 1.18 - 1.2 * 0.9 = 0.1.
    if (c.want == kOwn) want = Bounced(before, ped->entity.placement, bounce::PedBoneAnchor(ped));
    if (c.want == kVehicle)
      want = Bounced(before, car->vehicle.entity.placement, bounce::GetVehicleGroundAnchor(&car->vehicle));
    EXPECT_TRUE(SameBytes(&frame->modelling, &want, sizeof(RwMatrix)));
    if (c.want == kOwn) {
      EXPECT_NEAR(want.pos.z, 1.18f, 1e-5f);  // the feet, 0.9 below, stay where they were
    }
    if (c.want == kVehicle && c.vehicleType == kVehicleBoat) {
      // The ped at z 1 is 0.4 above the boat's pivot at 0.6, so that offset is scaled by 1.2 with
      // no lift.
      EXPECT_NEAR(want.pos.z, 0.6f + 0.4f * 1.2f, 1e-5f);  // a boat has no ground anchor
    }

    std::vector<std::string> log = BounceLog();
    std::vector<std::string> lines(log.begin() + static_cast<long>(logBefore), log.end());
    // Ground-anchor lines depend on how often the anchor is computed, so they are dropped before
    // comparing.
    lines.erase(std::remove_if(lines.begin(), lines.end(),
                               [](const std::string& l) { return l.find("ground anchor") != std::string::npos; }),
                lines.end());
    std::vector<std::string> wantLines;
    if (c.want != kNone) wantLines.push_back("first person rendered; skeleton and held weapon hand matrix deformed");
    if (c.doorLine) wantLines.push_back("door contact/entry actor rendered before in-vehicle flag");
    EXPECT_EQ(lines, wantLines);
    // The restore must give back the exact bytes, whichever pivot was used.
    bounce::RestoreRenderFrames();
    EXPECT_TRUE(SameBytes(&frame->modelling, &before, sizeof(RwMatrix)));
  }
}

TEST_F(PedTest, HeldOrFlatNothingBounces) {
  beat::Beat().PluginBounceSettings.AllPeople = true;
  struct Case {
    const char* name;
    std::function<void()> set;
  } cases[] = {
      {"amplitude 0", [] { beat::Beat().PluginBounceSettings.Amplitude = 0; }},
      {"amplitude NaN", [] { beat::Beat().PluginBounceSettings.Amplitude = std::nan(""); }},
      {"paused", [this] { SetUserPause(true); }},
      {"DJ clock not live", [] { beat::Beat().DjMode = true; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case sets one blocking condition. The lines after the render reset amplitude, pause and
    // DJ mode, so the next case starts from a bouncing setup.
    c.set();
    RwFrame* frame;
    CPed* ped = NewPed({0, 0, 1}, &frame);
    bounce::OnPedRender(ped);
    // Nothing saved for restore means the ped's frames were left alone.
    EXPECT_TRUE(bounce::Bounce().FrameRestoreList.empty());
    beat::Beat().PluginBounceSettings.Amplitude = 0.2;
    SetUserPause(false);
    beat::Beat().DjMode = false;
  }
  // A null ped must be ignored without touching memory or writing a log line.
  bounce::OnPedRender(nullptr);
  EXPECT_TRUE(BounceLog().empty());
}

// Drawn twice: deformed once, and the second bone anchor reads the saved,
// undeformed bones.
TEST_F(PedTest, DrawnTwiceDeformedOnceFromTheUndeformedBones) {
  beat::Beat().PluginBounceSettings.AllPeople = true;
  RwFrame* frame;
  game::SkinHierarchy* skin;
  CPed* ped = NewPed({3, 4, 1}, &frame, &skin);
  // The 20 bones are copied before any render, so the restore can be checked against them.
  const std::vector<RwMatrix> bones(skin->matrices.get(), skin->matrices.get() + 20);
  const float anchor = bounce::PedBoneAnchor(ped);
  EXPECT_NEAR(anchor, 0.18f, 1e-5f);
  bounce::OnPedRender(ped);
  const RwMatrix once = frame->modelling;
  std::vector<RwMatrix> bonesOnce(skin->matrices.get(), skin->matrices.get() + 20);
  // The anchor is the same after deforming because it is read from the saved bones, not the scaled
  // ones.
  EXPECT_EQ(bounce::PedBoneAnchor(ped), anchor);
  // A second render of the same ped in the same frame must neither scale again nor save again.
  bounce::OnPedRender(ped);
  EXPECT_TRUE(SameBytes(&frame->modelling, &once, sizeof(RwMatrix)));
  EXPECT_TRUE(SameBytes(skin->matrices.get(), bonesOnce.data(), 20 * sizeof(RwMatrix)));
  // The feet stay on the ground: the lowest bone keeps its height.
  float lowest = 100;
  for (int i = 0; i < 20; ++i) lowest = std::fmin(lowest, skin->matrices.get()[i].pos.z);
  EXPECT_NEAR(lowest, 0.1f, 1e-5f);
  bounce::RestoreRenderFrames();
  EXPECT_TRUE(SameBytes(skin->matrices.get(), bones.data(), 20 * sizeof(RwMatrix)));
  EXPECT_EQ(BounceLog(), std::vector<std::string>{"first person rendered; skeleton and held weapon hand matrix deformed"});
}

TEST_F(PedTest, BoneAnchorWithoutAUsableSkeletonIsZero) {
  RwFrame* frame;
  game::SkinHierarchy* skin;
  CPed* ped = NewPed({0, 0, 1}, &frame, &skin);
  // Each change alone must give an anchor of 0: local-space matrices, 129 nodes, all heights NaN,
  // and an RW object that is an atomic rather than a clump.
  skin->flags = game::kSkinLocalSpaceMatrices;
  EXPECT_EQ(bounce::PedBoneAnchor(ped), 0.0f);
  skin->flags = 0;
  skin->nodeCount = 129;
  EXPECT_EQ(bounce::PedBoneAnchor(ped), 0.0f);
  skin->nodeCount = 20;
  for (int i = 0; i < 20; ++i) skin->matrices.get()[i].pos.z = std::nanf("");
  EXPECT_EQ(bounce::PedBoneAnchor(ped), 0.0f);
  ped->entity.rwObject->type = game::kRwAtomic;
  EXPECT_EQ(bounce::PedBoneAnchor(ped), 0.0f);
}

TEST_F(PedTest, PedRenderRunsUnderItsStage) {
  beat::Beat().PluginBounceSettings.AllPeople = true;
  RwFrame* frame;
  CPed* ped = NewPed({0, 0, 1}, &frame, nullptr, 93);
  const char* stage = nullptr;
  int32_t model = 0;
  // RwFrameUpdateObjects runs inside the hook, so the fake records the thread's stage and model at
  // that moment.
  rw_->onUpdate = [&](RwFrame*) {
    stage = core::ThreadStage().stage;
    model = core::ThreadStage().model;
  };
  bounce::OnPedRender(ped);
  EXPECT_STREQ(stage, "ped render");
  EXPECT_EQ(model, 93);
}

// ---- cutscene objects ----

class CutsceneTest : public PedTest {
 protected:
  void SetUp() override {
    PedTest::SetUp();
    // A fresh fake stands in for the game's cutscene render, so every hook call can be seen
    // forwarding to it.
    const auto render = static_cast<game::GameAddr>(game_->NewFakeFunctionAddress());
    game_->RegisterFunction<void(CCutsceneObject*)>(render, [this](CCutsceneObject* o) { rendered.push_back(o); });
    bounce::Bounce().OriginalCutsceneSlots[bounce::kCutsceneRender] = render;
  }
  std::vector<CCutsceneObject*> rendered;
};

TEST_F(CutsceneTest, ActorsAndHeldPropsBounceWithAllPeopleAlone) {
  beat::Beat().PluginBounceSettings.Enabled = false;
  beat::Beat().PluginBounceSettings.AllPeople = true;
  RwFrame* actorFrame;
  CCutsceneObject* actor = NewCutsceneObject(300, {5, 5, 1}, 20, &actorFrame);
  // The hand is two frames below the actor's frame, so the prop can reach the actor only by
  // walking parents.
  RwFrame* hand = rw_->Frame(Placement({0.3f, 0, 0.2f}), rw_->Frame(Placement({0, 0, 0.3f}), actorFrame));
  RwFrame* propFrame;
  CCutsceneObject* prop = NewCutsceneObject(301, {5.3f, 5, 1.5f}, 0, &propFrame);
  prop->attachFrame.set(hand);  // no attachment object: found through the frame chain
  RwFrame* aloneFrame;
  CCutsceneObject* alone = NewCutsceneObject(302, {9, 9, 0}, 0, &aloneFrame);
  RwFrame* smallFrame;
  CCutsceneObject* small = NewCutsceneObject(303, {1, 1, 1}, 14, &smallFrame);  // 14 bones: no actor
  // The null first slot checks that empty array entries are skipped during the holder search.
  SetCutsceneObjects({nullptr, prop, actor, alone, small});
  const RwMatrix actorBefore = actorFrame->modelling, propBefore = propFrame->modelling,
                 aloneBefore = aloneFrame->modelling, smallBefore = smallFrame->modelling;

  // Every object is still handed to the game's render, whether it bounces or not.
  for (CCutsceneObject* o : {prop, actor, alone, small}) bounce::CutsceneRenderHook(o);
  EXPECT_EQ(rendered, (std::vector<CCutsceneObject*>{prop, actor, alone, small}));

  // The actor's pivot: world axes at bone 0, lifted so that its lowest bone
  // (0.1 high) stays: 0.1 - (1 + 1.2 * (0.1 - 1)) = 0.18.
  const CutscenePivot pivot = ComputeCutscenePivot(actor);
  EXPECT_TRUE(pivot.grounded);
  EXPECT_NEAR(pivot.groundOffset, 0.18f, 1e-5f);
  ExpectNear(pivot.matrix.pos, {5, 5, 1}, 0);
  ExpectNear(pivot.matrix.right, {1, 0, 0}, 0);
  RwMatrix want = Bounced(actorBefore, pivot.matrix, pivot.groundOffset);
  EXPECT_TRUE(SameBytes(&actorFrame->modelling, &want, sizeof(RwMatrix)));
  want = Bounced(propBefore, pivot.matrix, pivot.groundOffset);
  EXPECT_TRUE(SameBytes(&propFrame->modelling, &want, sizeof(RwMatrix)));
  // Alone has no bones and no holder, and small has too few bones to be an actor; with Enabled
  // off, neither moves.
  EXPECT_TRUE(SameBytes(&aloneFrame->modelling, &aloneBefore, sizeof(RwMatrix)));
  EXPECT_TRUE(SameBytes(&smallFrame->modelling, &smallBefore, sizeof(RwMatrix)));

  // The prop renders first, so its pivot line, taken from its holder, comes before the actor's own
  // line. The shared line is written once.
  EXPECT_EQ(BounceLog(), (std::vector<std::string>{"cutscene own animated pivot model=301 grounded=1 held=1",
                                                   "cutscene actors and attached props rendered with bounce",
                                                   "cutscene own animated pivot model=300 grounded=1 held=0"}));
  bounce::RestoreRenderFrames();
  EXPECT_TRUE(SameBytes(&propFrame->modelling, &propBefore, sizeof(RwMatrix)));
  EXPECT_TRUE(SameBytes(&actorFrame->modelling, &actorBefore, sizeof(RwMatrix)));
}

// With Enabled every cutscene object bounces: a prop about the centre of its
// mesh, one without mesh about its frame position.
TEST_F(CutsceneTest, EveryObjectBouncesWhenEnabled) {
  RwFrame* meshFrame;
  CCutsceneObject* mesh = NewCutsceneObject(310, {2, 2, 0}, 0, &meshFrame);
  rw_->Atomic(meshFrame, {{-1, -1, 0}, {1, 3, 2}});
  // The child atomic's vertex lands at world z 3, so child frames widen the bounds too.
  rw_->Atomic(rw_->Frame(Placement({0, 0, 2}), meshFrame), {{0, 0, 1}});  // a child reaching up to z 3
  RwFrame* bareFrame;
  CCutsceneObject* bare = NewCutsceneObject(311, {7, 8, 9}, 0, &bareFrame);
  SetCutsceneObjects({mesh, bare});
  const RwMatrix meshBefore = meshFrame->modelling, bareBefore = bareFrame->modelling;
  bounce::CutsceneRenderHook(mesh);
  bounce::CutsceneRenderHook(bare);
  // The third call still forwards to the game's render, but mesh stays in the restore list and
  // pivot cache only once.
  bounce::CutsceneRenderHook(mesh);  // once per frame

  const CutscenePivot meshPivot = ComputeCutscenePivot(mesh);
  EXPECT_FALSE(meshPivot.grounded);
  ExpectNear(meshPivot.matrix.pos, {2, 3, 1.5f}, 1e-6f);  // x 1..3, y 1..5, z 0..3
  RwMatrix want = Bounced(meshBefore, meshPivot.matrix, 0);
  EXPECT_TRUE(SameBytes(&meshFrame->modelling, &want, sizeof(RwMatrix)));
  const CutscenePivot barePivot = ComputeCutscenePivot(bare);
  ExpectNear(barePivot.matrix.pos, {7, 8, 9}, 0);
  want = Bounced(bareBefore, barePivot.matrix, 0);
  EXPECT_TRUE(SameBytes(&bareFrame->modelling, &want, sizeof(RwMatrix)));
  EXPECT_EQ(bounce::Bounce().FrameRestoreList.size(), 2u);
  EXPECT_EQ(bounce::Bounce().CutscenePivotCache.size(), 2u);
  EXPECT_EQ(rendered.size(), 3u);
  EXPECT_EQ(BounceLog(), (std::vector<std::string>{"cutscene own animated pivot model=310 grounded=0 held=0",
                                                   "cutscene actors and attached props rendered with bounce",
                                                   "cutscene own animated pivot model=311 grounded=0 held=0"}));
  // The pivot line is written once per model, in later frames too.
  bounce::RestoreRenderFrames();
  // After a restore the object deforms again, but its model's pivot line is not repeated, so the
  // log stays at three lines.
  bounce::CutsceneRenderHook(mesh);
  EXPECT_EQ(BounceLog().size(), 3u);
}

// Finding the actor that holds a prop.
TEST_F(CutsceneTest, HolderSearch) {
  beat::Beat().PluginBounceSettings.Enabled = false;
  beat::Beat().PluginBounceSettings.AllPeople = true;
  struct Case {
    const char* name;
    bool byAttachment;  // the attachment object names the actor
    // A named but different attachment settles the search: the hand chain is never walked.
    bool otherAttachment;  // it names someone else: the frame chain is not tried
    int32_t count;
    int depth;  // ancestors between the hand and the actor's frame
    bool wantHeld;
  } cases[] = {
      {"through the frame chain", false, false, 3, 2, true},
      {"by the attachment object", true, false, 3, 40, true},
      {"attachment names another object", false, true, 3, 0, false},
      {"32 ancestors up", false, false, 3, 31, true},
      {"33 ancestors up", false, false, 3, 32, false},
      {"count 0", false, false, 0, 0, false},
      {"count 51", false, false, 51, 0, false},
      {"actor beyond the count", false, false, 1, 0, false},
  };
  int16_t model = 400;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Restoring between cases drops the previous case's saved frames, so only this case's prop is
    // measured.
    ClearRenderRestore();
    RwFrame* actorFrame;
    // Each object gets a new model number, so no case shares a model with an earlier one.
    CCutsceneObject* actor = NewCutsceneObject(model++, {0, 0, 1}, 20, &actorFrame);
    RwFrame* hand = actorFrame;
    // The loop adds depth + 1 frames, leaving depth frames between the hand and the actor. Depth
    // 31 is still found and depth 32 is not.
    for (int i = 0; i <= c.depth; ++i) hand = rw_->Frame(Placement({0, 0, 0.01f}), hand);
    RwFrame* propFrame;
    CCutsceneObject* prop = NewCutsceneObject(model++, {0, 0, 1}, 0, &propFrame);
    prop->attachFrame.set(hand);
    RwFrame* otherFrame;
    CCutsceneObject* other = NewCutsceneObject(model++, {0, 0, 0}, 0, &otherFrame);
    // With an attachment naming the actor, a depth of 40 still finds it, because the frame chain
    // is not needed.
    if (c.byAttachment) prop->attachment.set(actor);
    if (c.otherAttachment) prop->attachment.set(other);
    // The array holds prop, other and actor. A count of 1 hides the actor, and counts of 0 or 51
    // find no holder.
    SetCutsceneObjects({prop, other, actor}, c.count);
    const RwMatrix before = propFrame->modelling;
    bounce::CutsceneRenderHook(prop);
    EXPECT_EQ(!SameBytes(&propFrame->modelling, &before, sizeof(RwMatrix)), c.wantHeld);
  }
}

TEST_F(CutsceneTest, HeldOrSwitchedOffNothingBouncesButTheGameStillDraws) {
  struct Case {
    const char* name;
    std::function<void()> set;
  } cases[] = {
      {"cars and people off", [] { beat::Beat().PluginBounceSettings.Enabled = false; }},
      {"amplitude 0", [] { beat::Beat().PluginBounceSettings.Amplitude = 0; }},
      {"paused", [this] { SetUserPause(true); }},
      {"DJ clock not live", [] { beat::Beat().DjMode = true; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Settings, pause and DJ mode go back to defaults, so each case has only its own blocking
    // condition.
    beat::Beat().PluginBounceSettings = beat::BounceSettings{};
    SetUserPause(false);
    beat::Beat().DjMode = false;
    c.set();
    RwFrame* frame;
    CCutsceneObject* o = NewCutsceneObject(320, {0, 0, 0}, 20, &frame);
    rendered.clear();
    bounce::CutsceneRenderHook(o);
    // Even when blocked, the hook forwards the object exactly once to the game's render.
    EXPECT_EQ(rendered, std::vector<CCutsceneObject*>{o});
    EXPECT_TRUE(bounce::Bounce().FrameRestoreList.empty());
  }
  EXPECT_TRUE(BounceLog().empty());
}

// Destroying an object or its RW object first restores every saved frame,
// so the restore never writes into freed memory.
TEST_F(CutsceneTest, DestructionRestoresFirst) {
  RwFrame* frame;
  CCutsceneObject* o = NewCutsceneObject(330, {0, 0, 0}, 20, &frame);
  SetCutsceneObjects({o});
  const RwMatrix before = frame->modelling;
  std::vector<std::string> seen;
  const auto destructor = static_cast<game::GameAddr>(game_->NewFakeFunctionAddress());
  // The fake destructor records whether the restore list was already empty when it was called. It
  // checks the frame's bytes are back, and returns the object so the hook's return value can be
  // compared.
  game_->RegisterFunction<void*(CCutsceneObject*, uint32_t)>(destructor, [&](CCutsceneObject* obj, uint32_t flags) {
    seen.push_back("destructor " + std::to_string(flags) +
                   (bounce::Bounce().FrameRestoreList.empty() ? " restored" : " pending"));
    EXPECT_TRUE(SameBytes(&frame->modelling, &before, sizeof(RwMatrix)));
    return static_cast<void*>(obj);
  });
  const auto deleteRw = static_cast<game::GameAddr>(game_->NewFakeFunctionAddress());
  game_->RegisterFunction<void(CCutsceneObject*)>(deleteRw, [&](CCutsceneObject*) {
    seen.push_back(bounce::Bounce().FrameRestoreList.empty() ? "delete restored" : "delete pending");
    EXPECT_TRUE(SameBytes(&frame->modelling, &before, sizeof(RwMatrix)));
  });
  bounce::Bounce().OriginalCutsceneSlots[bounce::kCutsceneDestructor] = destructor;
  bounce::Bounce().OriginalCutsceneSlots[bounce::kCutsceneDeleteRwObject] = deleteRw;

  bounce::CutsceneRenderHook(o);
  ASSERT_FALSE(bounce::Bounce().FrameRestoreList.empty());
  // Deleting the RW object restores first, before the original slot runs.
  bounce::CutsceneDeleteRwObjectHook(o);
  // Rendering again deforms the frame once more, so the destructor also has something to restore
  // before it forwards.
  bounce::CutsceneRenderHook(o);
  // The flags value 1 passes through to the original destructor, and its return value comes back
  // unchanged.
  EXPECT_EQ(bounce::CutsceneDestructorHook(o, 1), static_cast<void*>(o));
  EXPECT_EQ(seen, (std::vector<std::string>{"delete restored", "destructor 1 restored"}));
}

}  // namespace
