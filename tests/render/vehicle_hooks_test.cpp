/*
 * Tests the vehicle render hooks and the light hooks. It checks which vehicles bounce, how their
 * bounce class is picked, the ground anchor that keeps tyres where they were, the limits of the
 * wheel-mesh walk, and how light registrations are deformed. VehicleTest builds cars with wheel
 * frames on the render fixture. It writes fake game entries into the saved Original tables, so a
 * hook that chains on lands in a lambda that records what the game would have drawn. LightTest
 * also registers the game's light functions at their Steam addresses, captures the words each hook
 * forwards, and compares them with words computed from the 0.8/1.2 pair.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "beat/state.h"
#include "bounce/frame_math.h"
#include "bounce/state.h"
#include "bounce/vehicle_render_hooks.h"
#include "game/addresses.h"
#include "tests/support/render_fixture.h"

using namespace game;

using namespace bounce;

using game::RwFrame;
using game::RwMatrix;
using game::RwV3d;
using render_test::ExpectNear;
using render_test::Matrix;
using render_test::Placement;
using render_test::RenderTest;
using render_test::RwWorld;
using render_test::SameBytes;

namespace {

// NaN and infinity feed the non-finite vertex cases. kInf is also the starting value of every
// minimum, and in the walk table it means nothing was counted.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// A car on a slight slope, turned, 1 m above the origin.
RwMatrix SlopedPlacement() {
  // A yaw of 0.5 rad and a pitch of 0.08 rad leave no axis aligned with the world, so the expected
  // scale must follow the body's own at axis rather than world z.
  const float yaw = 0.5f, pitch = 0.08f;
  const float cy = std::cos(yaw), sy = std::sin(yaw), cp = std::cos(pitch), sp = std::sin(pitch);
  // The arguments are right, up, at and pos. Right stays in the ground plane and up and at carry
  // the pitch. The flags 0x00020003 are the bits the render test later expects cleared in the
  // matrix the game sees.
  return Matrix({cy, sy, 0}, {-sy * cp, cy * cp, sp}, {sy * sp, -cy * sp, cp}, {40, -12, 1}, 0x00020003u);
}

// What the game's Render saw.
struct SeenRender {
  // Counted so a test can tell whether the game's entry ran once, twice or not at all.
  int calls = 0;
  CVehicle* vehicle = nullptr;
  // CurrentBouncingVehicle at the moment the game draws. The light hooks read it, so null here
  // means lights would pass through unscaled.
  CVehicle* bouncing = nullptr;
  // Copied inside the call, so it holds the matrix as scaled for drawing, before any restore puts
  // the original back.
  RwMatrix body{};
};

class VehicleTest : public RenderTest {
 protected:
  // The game's own entry for a kind: records the vehicle, the bouncing
  // vehicle and the body frame's matrix at the moment the game draws it.
  void GameEntry(game::GameAddr (&table)[bounce::kTransportKinds], int kind, SeenRender& seen,
                 RwFrame** body = nullptr) {
    // Each call gets a fresh fake address, so entries for different kinds or cases never collide.
    // The lambda keeps seen by reference, so seen must outlive every hook call that reaches it.
    const auto address = static_cast<game::GameAddr>(game_->NewFakeFunctionAddress());
    game_->RegisterFunction<void(CVehicle*)>(address, [&seen, body](CVehicle* v) {
      ++seen.calls;
      seen.vehicle = v;
      seen.bouncing = bounce::Bounce().CurrentBouncingVehicle;
      // Going through body at call time reads the frame the hook has just scaled. A null pointer
      // or a null frame skips the copy, which the light-only and no-frame cases rely on.
      if (body && *body) seen.body = (*body)->modelling;
    });
    // Storing the address in the given table is what makes the hook under test chain to this
    // lambda for that kind.
    table[kind] = address;
  }

  // The lowest world height of the wheel meshes as the game would draw them
  // (each wheel frame holds one atomic).
  static float LowestTyrePoint(const std::vector<RwFrame*>& wheels) {
    // With no wheels or no vertices the result stays +inf.
    float lowest = kInf;
    for (RwFrame* w : wheels) {
      const RwMatrix world = RwWorld::World(w);
      // The atomic is reached by stepping back from its inFrame link to the head of the structure,
      // so only the first object on each wheel frame is measured.
      const auto* atomic = reinterpret_cast<const game::RpAtomic*>(
          reinterpret_cast<const uint8_t*>(w->objectList.next.get()) - offsetof(game::RpAtomic, inFrame));
      const game::RpGeometry* g = atomic->geometry.get();
      for (int32_t i = 0; i < g->vertexCount; ++i) {
        const RwV3d p = g->morphTargets->vertices.get()[i];
        // Only world height matters. For a local vertex p it is the z row of the world matrix
        // applied to p: right.z*p.x + up.z*p.y + at.z*p.z + pos.z.
        lowest = std::fmin(lowest, world.right.z * p.x + world.up.z * p.y + world.at.z * p.z + world.pos.z);
      }
    }
    return lowest;
  }

  CAutomobile* CarWithWheels(const RwMatrix& placement, RwFrame** body, std::vector<RwFrame*>& wheels,
                             float radius = 0.35f) {
    CAutomobile* car = NewVehicle<CAutomobile>(kVehicleAutomobile, 130, placement, body);
    // Hubs sit 0.8 to either side, 1.3 fore and aft and 0.2 below the body. With the default
    // radius of 0.35 the tyres reach -0.55 locally, which the anchor expectations of -0.55 are
    // built on.
    const RwV3d offsets[4] = {{-0.8f, 1.3f, -0.2f}, {0.8f, 1.3f, -0.2f}, {-0.8f, -1.3f, -0.2f}, {0.8f, -1.3f, -0.2f}};
    for (int i = 0; i < 4; ++i) {
      wheels.push_back(Wheel(*body, offsets[i], radius));
      // Wheels fill slots 1 to 4 of the automobile frame table, and slot 0 is left as the vehicle
      // created it.
      car->frames[i + 1].set(wheels.back());
    }
    return car;
  }
};

// Covers the switches: Enabled gates automobiles and OtherVehicles gates boats, helicopters,
// planes and bikes. A train, class 6 and class -1 never bounce. Amplitude must be above zero, and
// NaN fails as well. A user pause stops the bounce, and DJ mode bounces only while its clock is
// live.
TEST_F(VehicleTest, WhichVehiclesBounce) {
  struct Case {
    const char* name;
    int32_t type;
    bool enabled, other;
    double amplitude;
    bool paused, djMode, djLive;
    bool want;
  } cases[] = {
      {"car", kVehicleAutomobile, true, false, 0.2, false, false, false, true},
      {"car, cars off", kVehicleAutomobile, false, true, 0.2, false, false, false, false},
      {"boat, cars off", kVehicleBoat, false, true, 0.2, false, false, false, true},
      {"helicopter", kVehicleHeli, false, true, 0.2, false, false, false, true},
      {"plane", kVehiclePlane, false, true, 0.2, false, false, false, true},
      {"bike", kVehicleBike, false, true, 0.2, false, false, false, true},
      {"bike, other transport off", kVehicleBike, true, false, 0.2, false, false, false, false},
      {"train", kVehicleTrain, true, true, 0.2, false, false, false, false},
      {"unknown class", 6, true, true, 0.2, false, false, false, false},
      {"negative class", -1, true, true, 0.2, false, false, false, false},
      {"amplitude 0", kVehicleAutomobile, true, true, 0.0, false, false, false, false},
      {"amplitude below 0", kVehicleBoat, true, true, -0.1, false, false, false, false},
      {"amplitude NaN", kVehicleBoat, true, true, std::nan(""), false, false, false, false},
      {"paused", kVehicleAutomobile, true, true, 0.2, true, false, false, false},
      {"DJ mode, clock not live", kVehicleAutomobile, true, true, 0.2, false, true, false, false},
      {"DJ mode, clock live", kVehicleAutomobile, true, true, 0.2, false, true, true, true},
  };
  // Every global switch is set anew in each case, so no earlier case leaks into a later one.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    beat::Beat().PluginBounceSettings.Enabled = c.enabled;
    beat::Beat().PluginBounceSettings.OtherVehicles = c.other;
    beat::Beat().PluginBounceSettings.Amplitude = c.amplitude;
    SetUserPause(c.paused);
    beat::Beat().DjMode = c.djMode;
    beat::Beat().DjClockLive = c.djLive;
    auto* v = rw_->New<CVehicle>(0x400);
    v->vehicleType = c.type;
    // Model 200 gets no model info here, so the class comes from the type field, as the following
    // test shows for models without vehicle model info.
    v->entity.modelIndex = 200;
    EXPECT_EQ(bounce::IsBouncingVehicle(v), c.want);
  }
  // A null vehicle is rejected before any field is read.
  EXPECT_FALSE(bounce::IsBouncingVehicle(nullptr));
}

// Vehicle model info overrides the type field. Any other model info, none at all, or an index
// outside 0..6499 falls back to vehicleType, which is a helicopter in every case here.
TEST_F(VehicleTest, ClassComesFromTheModelInfoWhenItIsAVehicleModel) {
  struct Case {
    const char* name;
    int16_t model;
    bool info;
    uint8_t infoType;
    int32_t infoClass;
    int32_t want;
  } cases[] = {
      {"vehicle model info", 130, true, kModelInfoVehicle, kVehicleAutomobile, kVehicleAutomobile},
      {"vehicle model info of a boat", 131, true, kModelInfoVehicle, kVehicleBoat, kVehicleBoat},
      {"other model info", 132, true, 1, kVehicleAutomobile, kVehicleHeli},
      {"no model info", 133, false, 0, 0, kVehicleHeli},
      {"model 6499", 6499, true, kModelInfoVehicle, kVehicleBike, kVehicleBike},
      {"model 6500", 6500, false, 0, 0, kVehicleHeli},
      {"negative model", -5, false, 0, 0, kVehicleHeli},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.info) SetModelInfo(c.model, c.infoType, c.infoClass);
    auto* v = rw_->New<CVehicle>(0x400);
    // A helicopter type makes every fallback case return kVehicleHeli, which no model info in the
    // table uses as its own answer.
    v->vehicleType = kVehicleHeli;
    v->entity.modelIndex = c.model;
    EXPECT_EQ(bounce::VehicleBounceClass(v), c.want);
  }
  // The model-info table is looked up and logged only once across all seven cases.
  EXPECT_EQ(Log(), std::vector<std::string>{"scenery model info table 0x0092C4D0 (static)"});
}

// The body is scaled while the game draws it, its lowest tyre point stays
// where it was, and the next restore gives back the matrix bit for bit.
TEST_F(VehicleTest, CarIsScaledWhileDrawnWithItsTyresOnTheGround) {
  // Run once upright and once on the sloped, turned placement, so the expected scale along local
  // axes is checked where it differs from world axes.
  for (const RwMatrix& placement : {Placement({3, 4, 1}), SlopedPlacement()}) {
    // Each placement starts with empty restore state, so the second car's checks are not mixed
    // with the first car's saved matrices.
    ClearRenderRestore();
    RwFrame* body = nullptr;
    std::vector<RwFrame*> wheels;
    CAutomobile* car = CarWithWheels(placement, &body, wheels);
    SeenRender seen;
    GameEntry(bounce::Bounce().OriginalTransportRender, kVehicleAutomobile, seen, &body);
    const RwMatrix before = body->modelling;
    const float tyreBefore = LowestTyrePoint(wheels);

    auto* outer = rw_->New<CVehicle>(0x400);
    // The hook must put back whatever value it found, so a render nested inside another keeps the
    // outer vehicle afterwards.
    bounce::Bounce().CurrentBouncingVehicle = outer;  // a render that nests keeps the outer value
    bounce::TransportRenderHook(&car->vehicle);
    EXPECT_EQ(bounce::Bounce().CurrentBouncingVehicle, outer);
    bounce::Bounce().CurrentBouncingVehicle = nullptr;

    ASSERT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.vehicle, &car->vehicle);
    EXPECT_EQ(seen.bouncing, &car->vehicle);
    // This is the anchor cached during the render, the same value the hook lifted the body by.
    const float lift = bounce::GetVehicleGroundAnchor(&car->vehicle);
    RwMatrix want = before;
    // Right and up take the horizontal 0.8 and at takes the vertical 1.2, with pos unchanged
    // except for the lift. For Placement({3,4,1}), at (0,0,1) becomes (0,0,1.2).
    want.right = {before.right.x * 0.8f, before.right.y * 0.8f, before.right.z * 0.8f};
    want.up = {before.up.x * 0.8f, before.up.y * 0.8f, before.up.z * 0.8f};
    want.at = {before.at.x * 1.2f, before.at.y * 1.2f, before.at.z * 1.2f};
    want.pos.z += lift;
    // The game sees the matrix with the 0x00020003 flag bits cleared and all other flag bits kept.
    want.flags = before.flags & ~0x00020003u;
    EXPECT_TRUE(SameBytes(&seen.body, &want, sizeof(RwMatrix)));
    // While scaled, the lowest tyre point matches to 2e-4. After the restore it must match to
    // 1e-6, because the matrix comes back bit for bit.
    EXPECT_NEAR(LowestTyrePoint(wheels), tyreBefore, 2e-4f);
    // Worked: the tyres' lowest point is 0.55 below the body, and a 1.2 stretch moves it to 0.66,
    // so lift = (1 - 1.2) * -0.55 = 0.11.
    EXPECT_GT(lift, 0.0f);  // a stretch lowers the tyres: the body is raised back

    bounce::RestoreRenderFrames();
    EXPECT_TRUE(SameBytes(&body->modelling, &before, sizeof(RwMatrix)));
    EXPECT_NEAR(LowestTyrePoint(wheels), tyreBefore, 1e-6f);
  }
  // Both placements render, yet each line appears once per run.
  EXPECT_EQ(BounceLog(), (std::vector<std::string>{"wheel mesh ground anchor active; tyre lower extent preserved",
                                                   "first automobile rendered; full model and deferred atomics scaled",
                                                   "transport kind 0 model 130 rendered with bounce"}));
}

TEST_F(VehicleTest, GroundAnchorByKind) {
  // Every vehicle below carries wheel meshes at frames 1..6 (lowest local
  // height -0.6) and 4..5 of a bike's layout (-0.5), and a vehicle model info
  // whose collision box reaches -0.8.
  struct Case {
    const char* name;
    int32_t type;
    bool wheels;
    bool box;
    float wantLift;
    const char* wantLine;
  } cases[] = {
      {"car: its six wheel frames", kVehicleAutomobile, true, true, (1 - 1.2f) * -0.6f,
       "wheel mesh ground anchor active; tyre lower extent preserved"},
      {"bike: its two wheel frames only", kVehicleBike, true, true, (1 - 1.2f) * -0.5f,
       "wheel mesh ground anchor active; tyre lower extent preserved"},
      {"car without wheel meshes: its collision box", kVehicleAutomobile, false, true, (1 - 1.2f) * -0.8f,
       "ground anchor active using collision bounds fallback"},
      {"car with neither", kVehicleAutomobile, false, false, 0.0f, nullptr},
      {"boat", kVehicleBoat, true, true, 0.0f, nullptr},
      {"helicopter", kVehicleHeli, true, true, 0.0f, nullptr},
      {"plane", kVehiclePlane, true, true, 0.0f, nullptr},
  };
  // Each case gets its own model index, so its model info and collision box don't leak into the
  // next case.
  int16_t model = 140;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts each case from fresh bounce state, so the anchor cache is empty and the case's own
    // log line can be counted against logBefore.
    FreshBounce();
    const size_t logBefore = BounceLog().size();
    CColModel* col = nullptr;
    if (c.box) {
      col = rw_->New<CColModel>();
      col->boxMin = {-1, -2, -0.8f};
      col->boxMax = {1, 2, 0.9f};
    }
    SetModelInfo(model, kModelInfoVehicle, c.type, col);
    RwFrame* body;
    // Room for both layouts: automobile frames at +0x398.., bike frames at +0x2B0..
    CAutomobile* v = NewVehicle<CAutomobile>(c.type, model++, Placement({0, 0, 2}), &body);
    if (c.wheels) {
      auto* bike = reinterpret_cast<CBike*>(v);
      // Six car wheels at -0.25 with radius 0.35 give -0.6. The bike's wheel slots 4 and 5 at -0.2
      // with radius 0.3 give -0.5.
      for (int i = 1; i <= 6; ++i) v->frames[i].set(Wheel(body, {0, 0, -0.25f}, 0.35f));
      for (int i = 4; i <= 5; ++i) bike->frames[i].set(Wheel(body, {0, 0, -0.2f}, 0.3f));
      // Frames a bike does not walk, reaching far lower.
      for (int i = 0; i < 4; ++i) bike->frames[i].set(Wheel(body, {0, 0, -3}, 1));
    }
    // Worked lifts: car (1 - 1.2) * -0.6 = 0.12, bike 0.10, collision-box fallback 0.16. Boats,
    // helicopters, planes and the car with neither wheels nor box get 0.
    EXPECT_NEAR(bounce::GetVehicleGroundAnchor(&v->vehicle), c.wantLift, 1e-5f);
    // Only automobiles and bikes put an entry in the per-frame cache. The other kinds return 0
    // without caching.
    const bool cached = c.type == kVehicleAutomobile || c.type == kVehicleBike;
    EXPECT_EQ(bounce::Bounce().WheelAnchorCache.size(), cached ? 1u : 0u);
    std::vector<std::string> log = BounceLog();
    if (c.wantLine) {
      ASSERT_EQ(log.size(), logBefore + 1);
      EXPECT_EQ(log.back(), c.wantLine);
    } else {
      EXPECT_EQ(log.size(), logBefore);
    }
  }
}

TEST_F(VehicleTest, GroundAnchorIsComputedOncePerFrameAndLoggedOncePerRun) {
  RwFrame* body;
  std::vector<RwFrame*> wheels;
  CAutomobile* car = CarWithWheels(Placement({0, 0, 1}), &body, wheels);
  const float lift = bounce::GetVehicleGroundAnchor(&car->vehicle);
  // Phase 0 gives vertical 1.2, so the lift is (1 - 1.2) * -0.55 = 0.11.
  EXPECT_NEAR(lift, (1 - 1.2f) * -0.55f, 1e-5f);
  // The later line shows phase 0.5 gives vertical 0.8. The cached 0.11 is still returned until the
  // restore empties the cache.
  beat::Beat().BeatPhase = 0.5;  // the pair changes, the cached value stays for this frame
  EXPECT_EQ(bounce::GetVehicleGroundAnchor(&car->vehicle), lift);
  EXPECT_EQ(bounce::Bounce().WheelAnchorCache.size(), 1u);
  // The restore empties WheelAnchorCache, so the next call recomputes from the new pair.
  bounce::RestoreRenderFrames();
  // Worked: (1 - 0.8) * -0.55 = -0.11, so a squash moves the body down to keep the tyres on the
  // ground.
  EXPECT_NEAR(bounce::GetVehicleGroundAnchor(&car->vehicle), (1 - 0.8f) * -0.55f, 1e-5f);  // a squash lowers the body
  // The line is written once, although the anchor was computed twice.
  EXPECT_EQ(BounceLog(), std::vector<std::string>{"wheel mesh ground anchor active; tyre lower extent preserved"});
}

// The wheel walk's limits: what counts as a mesh and how far it looks.
TEST_F(VehicleTest, WheelWalkLimits) {
  // An identity placement at the origin makes local and world heights equal, so the scaled minimum
  // is the unscaled one times the vertical 1.2.
  const RwMatrix placement = Placement({0, 0, 0});
  struct Case {
    const char* name;
    std::function<RwFrame*()> build;
    // Cases use Atomic's third argument 0 for an atomic that is not rendered. The counted limits
    // are 32768 vertices, 64 objects per frame and frame depth 15.
    float wantLowest;  // +inf: nothing counted
  } cases[] = {
      {"rendered atomic", [&] { RwFrame* f = rw_->Frame(Placement({})); rw_->Atomic(f, {{0, 0, -1}, {0, 0, 2}}); return f; }, -1},
      {"atomic not rendered", [&] { RwFrame* f = rw_->Frame(Placement({})); rw_->Atomic(f, {{0, 0, -1}}, 0); return f; }, kInf},
      {"object of another type", [&] {
         RwFrame* f = rw_->Frame(Placement({}));
         rw_->Atomic(f, {{0, 0, -1}})->object.type = game::kRwClump;
         return f;
       }, kInf},
      {"non-finite vertices skipped", [&] { RwFrame* f = rw_->Frame(Placement({})); rw_->Atomic(f, {{0, 0, kNaN}, {0, 0, -kInf}, {0, 0, -0.5f}}); return f; }, -0.5f},
      {"no morph target", [&] {
         RwFrame* f = rw_->Frame(Placement({}));
         rw_->Atomic(f, {{0, 0, -1}})->geometry->morphTargetCount = 0;
         return f;
       }, kInf},
      {"no vertex array", [&] {
         RwFrame* f = rw_->Frame(Placement({}));
         rw_->Atomic(f, {{0, 0, -1}})->geometry->morphTargets->vertices.set(nullptr);
         return f;
       }, kInf},
      {"32768 vertices", [&] {
         RwFrame* f = rw_->Frame(Placement({}));
         // All vertices but the last sit above the origin, so a result of -2 proves the 32768th
         // vertex was read.
         std::vector<RwV3d> v(32768, RwV3d{0, 0, 1});
         v.back() = {0, 0, -2};
         rw_->Atomic(f, v);
         return f;
       }, -2},
      {"32769 vertices", [&] {
         RwFrame* f = rw_->Frame(Placement({}));
         // Every vertex is at -2, yet none counts: past the limit the whole mesh is skipped, not
         // truncated.
         rw_->Atomic(f, std::vector<RwV3d>(32769, RwV3d{0, 0, -2}));
         return f;
       }, kInf},
      {"64th object counts", [&] {
         RwFrame* f = rw_->Frame(Placement({}));
         // 63 unrendered atomics at +5 come first, so the rendered one at -1 is the 64th object on
         // the frame.
         for (int i = 0; i < 63; ++i) rw_->Atomic(f, {{0, 0, 5}}, 0);
         rw_->Atomic(f, {{0, 0, -1}});
         return f;
       }, -1},
      {"65th object does not", [&] {
         RwFrame* f = rw_->Frame(Placement({}));
         for (int i = 0; i < 64; ++i) rw_->Atomic(f, {{0, 0, 5}}, 0);
         rw_->Atomic(f, {{0, 0, -1}});
         return f;
       }, kInf},
      {"children and siblings, through their LTM", [&] {
         RwFrame* f = rw_->Frame(Placement({}));
         // Heights compose through each child's LTM: a gives -1 - 0.5 = -1.5 and b gives -2 - 0.5
         // = -2.5, so the lowest is -2.5.
         RwFrame* a = rw_->Frame(Placement({0, 0, -1}), f);
         RwFrame* b = rw_->Frame(Placement({0, 0, -2}), f);
         rw_->Atomic(a, {{0, 0, -0.5f}});
         rw_->Atomic(b, {{0, 0, -0.5f}});
         return f;
       }, -2.5f},
      {"level 15 counts", [&] {
         RwFrame* root = rw_->Frame(Placement({}));
         RwFrame* f = root;
         // The root plus 15 nested frames puts the atomic at level 15. The next case adds one more
         // frame and is not reached.
         for (int i = 0; i < 15; ++i) f = rw_->Frame(Placement({}), f);
         rw_->Atomic(f, {{0, 0, -1}});
         return root;
       }, -1},
      {"level 16 does not", [&] {
         RwFrame* root = rw_->Frame(Placement({}));
         RwFrame* f = root;
         for (int i = 0; i < 16; ++i) f = rw_->Frame(Placement({}), f);
         rw_->Atomic(f, {{0, 0, -1}});
         return root;
       }, kInf},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both minima start at +inf and can only shrink.
    bounce::WheelMinima minima{kInf, kInf};
    bounce::AccumulateWheelBounds(c.build(), &placement, 0.8f, 1.2f, minima, 0);
    EXPECT_EQ(minima.unscaled, c.wantLowest);
    if (std::isfinite(c.wantLowest)) {
      // Only checked when something was counted; +inf times 1.2 would say nothing.
      EXPECT_FLOAT_EQ(minima.scaled, c.wantLowest * 1.2f);
    }
  }
  bounce::WheelMinima untouched{kInf, kInf};
  // A null frame leaves the minima as they were.
  bounce::AccumulateWheelBounds(nullptr, &placement, 0.8f, 1.2f, untouched, 0);
  EXPECT_EQ(untouched.unscaled, kInf);
}

// A model that says automobile on a vehicle whose type field says boat: the
// class (and so the switches and the ground anchor) follows the model info,
// the saved game entry and the wheel walk follow the type field.
TEST_F(VehicleTest, ModelInfoClassAndTypeFieldEachDecideTheirPart) {
  auto* col = rw_->New<CColModel>();
  col->boxMin = {-1, -2, -0.5f};
  col->boxMax = {1, 2, 1};
  // Model 150 says automobile, and its box bottom at -0.5 is the only ground source the boat-typed
  // vehicle will use.
  SetModelInfo(150, kModelInfoVehicle, kVehicleAutomobile, col);
  // With OtherVehicles off, a boat class could not bounce, so the bounce seen below comes from the
  // model info.
  beat::Beat().PluginBounceSettings.OtherVehicles = false;
  RwFrame* body;
  CAutomobile* v = NewVehicle<CAutomobile>(kVehicleBoat, 150, Placement({0, 0, 0}), &body);
  // Had the automobile layout been walked, this wheel would reach -4 and give a lift of 0.8, not
  // 0.1.
  v->frames[1].set(Wheel(body, {0, 0, -3}, 1));  // in the automobile layout, never walked for a boat
  SeenRender car, boat;
  GameEntry(bounce::Bounce().OriginalTransportRender, kVehicleAutomobile, car);
  GameEntry(bounce::Bounce().OriginalTransportRender, kVehicleBoat, boat, &body);
  bounce::TransportRenderHook(&v->vehicle);
  // The automobile entry stays unused: the saved entry is chosen by the type field, not the class.
  EXPECT_EQ(car.calls, 0);
  EXPECT_EQ(boat.calls, 1);
  EXPECT_EQ(boat.bouncing, &v->vehicle);
  EXPECT_NEAR(bounce::GetVehicleGroundAnchor(&v->vehicle), (1 - 1.2f) * -0.5f, 1e-6f);  // the collision box
  // The placement sits at z 0, so the body's pos.z is exactly the box lift (1 - 1.2) * -0.5 = 0.1.
  EXPECT_NEAR(boat.body.pos.z, (1 - 1.2f) * -0.5f, 1e-6f);
  EXPECT_EQ(BounceLog(), (std::vector<std::string>{"ground anchor active using collision bounds fallback",
                                                   "first automobile rendered; full model and deferred atomics scaled",
                                                   "transport kind 0 model 150 rendered with bounce"}));

  // And the other way round: a boat model on an automobile object bounces as
  // a boat (no ground anchor), drawn by the automobile's entry.
  bounce::RestoreRenderFrames();
  SetModelInfo(151, kModelInfoVehicle, kVehicleBoat);
  // Enabled off and OtherVehicles on: this automobile-typed car bounces only because its model
  // makes it a boat.
  beat::Beat().PluginBounceSettings.Enabled = false;
  beat::Beat().PluginBounceSettings.OtherVehicles = true;
  RwFrame* body2;
  std::vector<RwFrame*> wheels;
  CAutomobile* w = CarWithWheels(Placement({0, 0, 0}), &body2, wheels);
  w->vehicle.entity.modelIndex = 151;
  SeenRender car2;
  GameEntry(bounce::Bounce().OriginalTransportRender, kVehicleAutomobile, car2, &body2);
  bounce::TransportRenderHook(&w->vehicle);
  EXPECT_EQ(car2.calls, 1);
  EXPECT_EQ(car2.bouncing, &w->vehicle);
  // The boat class gets no anchor even though this car has wheel meshes.
  EXPECT_EQ(bounce::GetVehicleGroundAnchor(&w->vehicle), 0.0f);
  // Scaled by 1.2 with no lift.
  EXPECT_FLOAT_EQ(car2.body.at.z, 1.2f);
  EXPECT_EQ(BounceLog().back(), "transport kind 1 model 151 rendered with bounce");
}

// A second draw in the same frame must find the first scale in place and save nothing new, or the
// game would see a bounce of a bounce.
TEST_F(VehicleTest, DrawnTwiceInAFrameScaledOnce) {
  RwFrame* body;
  std::vector<RwFrame*> wheels;
  CAutomobile* car = CarWithWheels(Placement({0, 0, 1}), &body, wheels);
  SeenRender seen;
  GameEntry(bounce::Bounce().OriginalTransportRender, kVehicleAutomobile, seen, &body);
  const RwMatrix before = body->modelling;
  bounce::TransportRenderHook(&car->vehicle);
  const RwMatrix first = seen.body;
  bounce::TransportRenderHook(&car->vehicle);
  EXPECT_EQ(seen.calls, 2);
  EXPECT_TRUE(SameBytes(&seen.body, &first, sizeof(RwMatrix)));
  EXPECT_EQ(bounce::Bounce().FrameRestoreList.size(), 1u);
  bounce::RestoreRenderFrames();
  EXPECT_TRUE(SameBytes(&body->modelling, &before, sizeof(RwMatrix)));
}

// Held or switched off: drawn unscaled and without a bouncing vehicle, so the
// lights pass through.
TEST_F(VehicleTest, HeldOrOffVehiclesAreDrawnAsTheyAre) {
  struct Case {
    const char* name;
    std::function<void()> set;
  } cases[] = {
      {"amplitude 0", [] { beat::Beat().PluginBounceSettings.Amplitude = 0.0; }},
      {"paused", [this] { SetUserPause(true); }},
      {"DJ clock not live", [] { beat::Beat().DjMode = true; }},
      {"cars off", [] { beat::Beat().PluginBounceSettings.Enabled = false; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Settings, pause and DJ mode are reset before each case, so only the one switch under test
    // differs.
    beat::Beat().PluginBounceSettings = beat::BounceSettings{};
    SetUserPause(false);
    beat::Beat().DjMode = false;
    c.set();
    RwFrame* body;
    std::vector<RwFrame*> wheels;
    CAutomobile* car = CarWithWheels(Placement({0, 0, 1}), &body, wheels);
    SeenRender seen, pre;
    GameEntry(bounce::Bounce().OriginalTransportRender, kVehicleAutomobile, seen, &body);
    GameEntry(bounce::Bounce().OriginalTransportPreRender, kVehicleAutomobile, pre);
    const RwMatrix before = body->modelling;
    bounce::TransportPreRenderHook(&car->vehicle);
    bounce::TransportRenderHook(&car->vehicle);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(pre.calls, 1);
    // Both entries see no bouncing vehicle, so lights from an unbounced vehicle are not deformed.
    EXPECT_EQ(seen.bouncing, nullptr);
    EXPECT_EQ(pre.bouncing, nullptr);
    EXPECT_TRUE(SameBytes(&seen.body, &before, sizeof(RwMatrix)));
    EXPECT_TRUE(bounce::Bounce().FrameRestoreList.empty());
  }
  // Unbounced draws write no log lines.
  EXPECT_TRUE(BounceLog().empty());
}

TEST_F(VehicleTest, VehiclesWithoutAUsableFrameAreDrawnUnscaled) {
  RwFrame* body;
  CAutomobile* noObject = NewVehicle<CAutomobile>(kVehicleAutomobile, 130, Placement({}), &body);
  noObject->vehicle.entity.rwObject.set(nullptr);
  CAutomobile* otherType = NewVehicle<CAutomobile>(kVehicleAutomobile, 130, Placement({}), &body);
  // Type 3 is neither a clump nor an atomic, so no frame is taken from it.
  otherType->vehicle.entity.rwObject->type = 3;
  CAutomobile* noFrame = NewVehicle<CAutomobile>(kVehicleAutomobile, 130, Placement({}), &body);
  noFrame->vehicle.entity.rwObject->parent.set(nullptr);
  SeenRender seen;
  GameEntry(bounce::Bounce().OriginalTransportRender, kVehicleAutomobile, seen);
  for (CAutomobile* v : {noObject, otherType, noFrame}) bounce::TransportRenderHook(&v->vehicle);
  EXPECT_EQ(seen.calls, 3);
  // seen keeps only the last call's value. The no-frame vehicle still counts as bouncing, so its
  // lights would be deformed.
  EXPECT_EQ(seen.bouncing, &noFrame->vehicle);  // still a bouncing vehicle for its lights
  EXPECT_TRUE(bounce::Bounce().FrameRestoreList.empty());
  // A train's type field has no saved entry: nothing is called.
  CAutomobile* train = NewVehicle<CAutomobile>(kVehicleTrain, 130, Placement({}), &body);
  // No entry is saved for the train kind, so neither hook calls anything and the count stays 3.
  bounce::TransportRenderHook(&train->vehicle);
  bounce::TransportPreRenderHook(&train->vehicle);
  EXPECT_EQ(seen.calls, 3);
}

TEST_F(VehicleTest, RenderLinesOncePerKindAndReplayOnce) {
  SetModelInfo(160, kModelInfoVehicle, kVehicleBike);
  SeenRender seen;
  // Entries exist for kinds 0, 1 and 5 only.
  for (int kind : {0, 1, 5}) GameEntry(bounce::Bounce().OriginalTransportRender, kind, seen);
  auto draw = [&](int32_t type, int16_t model) {
    RwFrame* body;
    auto* v = NewVehicle<CAutomobile>(type, model, Placement({}), &body);
    bounce::TransportRenderHook(&v->vehicle);
  };
  draw(kVehicleAutomobile, 130);
  draw(kVehicleAutomobile, 131);
  draw(kVehicleBoat, 300);
  // Writes 1 to the game's replay-mode byte before the remaining draws.
  game_->Write(game::Resolve(game::Sym::ReplayMode), {1});
  draw(kVehicleBoat, 301);
  draw(kVehicleAutomobile, 160);  // the model says bike
  draw(kVehicleBike, 161);
  // Model 131 adds nothing because kind 0 is already logged. In replay, boat 301 adds nothing, and
  // automobile 160 adds the replay line plus kind 5 from its bike model. Bike 161 then adds
  // nothing.
  EXPECT_EQ(BounceLog(), (std::vector<std::string>{
                             "first automobile rendered; full model and deferred atomics scaled",
                             "transport kind 0 model 130 rendered with bounce",
                             "transport kind 1 model 300 rendered with bounce",
                             "replay automobile rendered with bounce active",
                             "transport kind 5 model 160 rendered with bounce",
                         }));
}

TEST_F(VehicleTest, PreRenderMarksTheBouncingVehicleWithoutScaling) {
  RwFrame* body;
  std::vector<RwFrame*> wheels;
  CAutomobile* car = CarWithWheels(Placement({0, 0, 1}), &body, wheels);
  RwFrame* otherBody;
  // A train never bounces, so it is a way to see a nested call set the bouncing vehicle to null.
  CAutomobile* heldCar = NewVehicle<CAutomobile>(kVehicleTrain, 130, Placement({}), &otherBody);
  std::vector<CVehicle*> bouncingSeen;
  RwMatrix bodySeen{};
  const auto address = static_cast<game::GameAddr>(game_->NewFakeFunctionAddress());
  game_->RegisterFunction<void(CVehicle*)>(address, [&](CVehicle* v) {
    bouncingSeen.push_back(bounce::Bounce().CurrentBouncingVehicle);
    if (v != &car->vehicle) return;
    bodySeen = body->modelling;
    // The game draws another vehicle from inside: it gets its own value, and
    // this one's is back afterwards.
    bounce::TransportPreRenderHook(&heldCar->vehicle);
    bouncingSeen.push_back(bounce::Bounce().CurrentBouncingVehicle);
  });
  bounce::Bounce().OriginalTransportPreRender[kVehicleAutomobile] = address;
  // Points the train's PreRender at the same lambda, so the nested call records its own value and
  // returns.
  bounce::Bounce().OriginalTransportPreRender[kVehicleTrain] =
      address;  // never filled by the start-up; here to see the nesting
  const RwMatrix before = body->modelling;
  bounce::TransportPreRenderHook(&car->vehicle);
  // Outer car, nested null, then the car again: the nested hook restored the outer value.
  EXPECT_EQ(bouncingSeen, (std::vector<CVehicle*>{&car->vehicle, nullptr, &car->vehicle}));
  EXPECT_EQ(bounce::Bounce().CurrentBouncingVehicle, nullptr);
  EXPECT_TRUE(SameBytes(&bodySeen, &before, sizeof(RwMatrix)));
  EXPECT_TRUE(SameBytes(&body->modelling, &before, sizeof(RwMatrix)));
  // PreRender only marks the vehicle and saves no frame for restoring.
  EXPECT_TRUE(bounce::Bounce().FrameRestoreList.empty());
}

// ---- light hooks ----

using W = uint32_t;

// The light hooks take raw 32-bit words, so floats are bit-copied in and out of words.
W Word(float f) {
  W w;
  std::memcpy(&w, &f, 4);
  return w;
}
float Float(W w) {
  float f;
  std::memcpy(&f, &w, 4);
  return f;
}

class LightTest : public VehicleTest {
 protected:
  void SetUp() override {
    VehicleTest::SetUp();
    // Records every word. A position is read only when the word exceeds 0x10000, so the garbage
    // value 2 used below is never dereferenced.
    auto rec = [this](std::vector<W> args, int positionArg) {
      got = args;
      if (positionArg >= 0 && args[positionArg] > 0x10000) position = *game::PtrAt<RwV3d>(args[positionArg]);
    };
    // Each light function is registered at its Steam address. The position reference is word 5 for
    // both coronas, word 1 for the remap, word 3 for the projected light and absent otherwise.
    game_->RegisterFunction<void(W, W, W, W, W, W, W, W, W, W, W, W, W, W, W, W)>(
        game::Steam(game::Sym::ScaledCorona),
        [rec](W a1, W a2, W a3, W a4, W a5, W a6, W a7, W a8, W a9, W a10, W a11, W a12, W a13, W a14, W a15, W a16) {
          rec({a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16}, 5);
        });
    game_->RegisterFunction<void(W, W, W, W, W, W, W, W, W, W, W, W, W, W, W, W)>(
        game::Steam(game::Sym::MovedCorona),
        [rec](W a1, W a2, W a3, W a4, W a5, W a6, W a7, W a8, W a9, W a10, W a11, W a12, W a13, W a14, W a15, W a16) {
          rec({a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16}, 5);
        });
    game_->RegisterFunction<void(W, W, W, W)>(game::Steam(game::Sym::RemapLightPosition),
                                              [rec](W a1, W a2, W a3, W a4) {
                                                rec({a1, a2, a3, a4}, 1);
                                              });
    game_->RegisterFunction<void(W, W, W, W, W, W, W, W, W, W, W, W, W)>(
        game::Steam(game::Sym::ScaledLight),
        [rec](W a1, W a2, W a3, W a4, W a5, W a6, W a7, W a8, W a9, W a10, W a11, W a12, W a13) {
          rec({a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13}, -1);
        });
    game_->RegisterFunction<void(W, W, W, W, W, W, W, W, W, W, W, W, W, W, W, W)>(
        game::Steam(game::Sym::LightFrame),
        [rec](W a1, W a2, W a3, W a4, W a5, W a6, W a7, W a8, W a9, W a10, W a11, W a12, W a13, W a14, W a15, W a16) {
          rec({a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16}, -1);
        });
    game_->RegisterFunction<void(W, W, W, W, W, W, W, W, W, W, W, W)>(
        game::Steam(game::Sym::ProjectedLight),
        [rec](W a1, W a2, W a3, W a4, W a5, W a6, W a7, W a8, W a9, W a10, W a11, W a12) {
          rec({a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12}, 3);
        });
    // The source lives in fake game memory, so AddrOf gives a word the hooks can follow.
    source = rw_->New<RwV3d>();
    *source = {2, 3, 4};
  }

  // Calls a hook with words 100, 101, ... where ref names the position
  // reference and floats the words that carry floats.
  struct Call {
    const char* name;
    size_t words;
    // Index of the word holding a pointer to the position.
    int ref;  // -1: none
    // Indexes of words holding floats, which Args fills with distinct values and the checks
    // compare within tolerance.
    std::vector<size_t> floats;
    std::function<void(const std::vector<W>&)> run;
  };
  std::vector<Call> Calls() {
    using V = const std::vector<W>&;
    return {
        {"ScaledCoronaCallHook",
         16,
         5,
         {6},
         [](V a) {
           bounce::ScaledCoronaCallHook(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11], a[12],
                                        a[13], a[14], a[15]);
         }},
        {"MovedCoronaCallHook",
         16,
         5,
         {},
         [](V a) {
           bounce::MovedCoronaCallHook(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11], a[12],
                                       a[13], a[14], a[15]);
         }},
        {"RemapPositionHook", 4, 1, {}, [](V a) { bounce::RemapPositionHook(a[0], a[1], a[2], a[3]); }},
        {"ScaledLightCallHook",
         13,
         -1,
         {1, 2, 3, 4, 5, 6, 7},
         [](V a) {
           bounce::ScaledLightCallHook(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11], a[12]);
         }},
        {"LightFrameCallHook",
         16,
         -1,
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
         [](V a) {
           bounce::LightFrameCallHook(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11], a[12],
                                      a[13], a[14], a[15]);
         }},
        {"ProjectedLightCallHook",
         12,
         3,
         {4, 5, 6, 7},
         [](V a) {
           bounce::ProjectedLightCallHook(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11]);
         }},
    };
  }
  // Arguments of a call: float words hold 1.5, 2.5, ...; the reference points
  // at source.
  std::vector<W> Args(const Call& c) const {
    // Words 100, 101, ... make every argument distinct, so a swapped or dropped word shows.
    std::vector<W> a;
    for (size_t i = 0; i < c.words; ++i) a.push_back(100 + static_cast<W>(i));
    // Worked: ScaledLightCallHook's floats at 1..7 get 1.5, 2.5, ..., 7.5.
    for (size_t k = 0; k < c.floats.size(); ++k) a[c.floats[k]] = Word(1.5f + static_cast<float>(k));
    // Set last, so the pointer overrides any counter word at that index.
    if (c.ref >= 0) a[c.ref] = game::AddrOf(source);
    return a;
  }

  // Words that reached the game function in the last call.
  std::vector<W> got;
  // Position read through the reference word by the game function, if there was one.
  RwV3d position{};
  RwV3d* source = nullptr;
};

// Neither a bouncing vehicle nor a bounce frame is current, so every hook must forward its words
// unchanged.
TEST_F(LightTest, OutsideABounceEveryCallPassesThroughUnchanged) {
  for (const Call& c : Calls()) {
    SCOPED_TRACE(c.name);
    // Real arguments, and words that are no valid pointer where a reference stands.
    for (bool garbage : {false, true}) {
      std::vector<W> args = Args(c);
      // Even a reference that is no valid pointer is forwarded as it is.
      if (garbage && c.ref >= 0) args[c.ref] = 2;
      got.clear();
      c.run(args);
      EXPECT_EQ(got, args);
    }
  }
  // Exact comparison: the caller's position was not written.
  ExpectNear(*source, {2, 3, 4}, 0);
  EXPECT_TRUE(BounceLog().empty());
}

TEST_F(LightTest, AVehicleBounceDeformsPositionsDirectionsAndSizes) {
  auto* car = rw_->New<CVehicle>(0x400);
  car->vehicleType = kVehicleAutomobile;
  car->entity.placement = Placement({0, 0, 1});
  // A cached anchor of 0.125 spares the wheel walk and gives a known lift.
  bounce::Bounce().WheelAnchorCache.push_back({car, 0.125f});
  bounce::Bounce().CurrentBouncingVehicle = car;
  // Points scale about the vehicle origin (0,0,1) and take the lift. Worked: the source (2,3,4)
  // becomes (1.6, 2.4, 1 + 3 * 1.2 + 0.125 = 4.725).
  auto point = [](RwV3d p) { return RwV3d{p.x * 0.8f, p.y * 0.8f, 1 + (p.z - 1) * 1.2f + 0.125f}; };
  // Directions take the scale and no lift.
  auto dir = [](RwV3d d) { return RwV3d{d.x * 0.8f, d.y * 0.8f, d.z * 1.2f}; };
  for (const Call& c : Calls()) {
    SCOPED_TRACE(c.name);
    const std::vector<W> args = Args(c);
    got.clear();
    position = {};
    c.run(args);
    ASSERT_EQ(got.size(), args.size());
    std::vector<W> want = args;
    auto v3 = [&](size_t i) { return RwV3d{Float(args[i]), Float(args[i + 1]), Float(args[i + 2])}; };
    auto put = [&](size_t i, RwV3d p) {
      want[i] = Word(p.x);
      want[i + 1] = Word(p.y);
      want[i + 2] = Word(p.z);
    };
    const std::string name = c.name;
    // The corona size in word 6, 1.5, shrinks with the horizontal factor to 1.2.
    if (name == "ScaledCoronaCallHook") want[6] = Word(1.5f * 0.8f);
    // Words 1..3 are a point, 4..6 a direction and 7 a size scaled by 0.8.
    if (name == "ScaledLightCallHook") {
      put(1, point(v3(1)));
      put(4, dir(v3(4)));
      want[7] = Word(Float(args[7]) * 0.8f);
    }
    // Words 0..2 are a point and words 3..11 are three directions.
    if (name == "LightFrameCallHook") {
      put(0, point(v3(0)));
      for (size_t i : {3u, 6u, 9u}) put(i, dir(v3(i)));
    }
    if (name == "ProjectedLightCallHook") {
      // Two 2D directions in words 4..5 and 6..7 take only the horizontal 0.8.
      const RwV3d d1 = dir({Float(args[4]), Float(args[5]), 0}), d2 = dir({Float(args[6]), Float(args[7]), 0});
      want[4] = Word(d1.x);
      want[5] = Word(d1.y);
      want[6] = Word(d2.x);
      want[7] = Word(d2.y);
    }
    if (c.ref >= 0) {
      // A deformed copy is passed; the caller's position stays.
      EXPECT_NE(got[c.ref], args[c.ref]);
      want[c.ref] = got[c.ref];
      RwV3d wantPosition = point(*source);
      // The projected light's height is kept: only x and y move.
      if (name == "ProjectedLightCallHook") wantPosition.z = source->z;  // the light stays on the road
      ExpectNear(position, wantPosition, 1e-5f);
      ExpectNear(*source, {2, 3, 4}, 0);
    }
    for (size_t i = 0; i < want.size(); ++i) {
      // Float words other than the reference are compared within tolerance, and every other word
      // bit for bit.
      if (std::find(c.floats.begin(), c.floats.end(), i) != c.floats.end() && i != static_cast<size_t>(c.ref))
        EXPECT_NEAR(Float(got[i]), Float(want[i]), 1e-5f) << i;
      else
        EXPECT_EQ(got[i], want[i]) << i;
    }
    // Calling again shows each log line is written only once.
    c.run(args);  // the lines are written once
  }
  // Six hooks yield only two lines: one for coronas and lights, one for projected lights.
  EXPECT_EQ(BounceLog(), (std::vector<std::string>{"first automobile light registered; corona positions and size deformed",
                                                   "first automobile projected light registered; road footprint deformed"}));
}

// A corona registered by a scenery object's PreRender while its bounce frame
// is current follows the scenery bounce; its size stays.
TEST_F(LightTest, ASceneryBounceMovesCoronasButKeepsTheirSize) {
  // About (1,1,0) with horizontal 1.0 and vertical 1.5, the source (2,3,4) maps to (2, 3, 4 * 1.5
  // = 6).
  bounce::BounceFrame scenery{Placement({1, 1, 0}), 1.0f, 1.5f};
  bounce::Bounce().CurrentBounceFrame = &scenery;
  // Entry 0 of Calls() is ScaledCoronaCallHook, whose size word is 6.
  const Call corona = Calls()[0];
  const std::vector<W> args = Args(corona);
  corona.run(args);
  ExpectNear(position, {2, 3, 6}, 1e-6f);
  // The size word is bit for bit the same: scenery bounces don't resize coronas.
  EXPECT_EQ(got[6], args[6]);
  ExpectNear(*source, {2, 3, 4}, 0);
  // A scenery bounce writes no log line.
  EXPECT_TRUE(BounceLog().empty());
}

}  // namespace
