#pragma once
// A small RenderWare world on the synthetic game for the render hook tests:
// frames with their children and atomics, clumps with skin hierarchies, and
// the game's RwFrameUpdateObjects, RwFrameGetLTM and skin hierarchy getter as
// fakes that behave like the game's (the LTM is the parent chain composed).
// Entities (cars, bikes, peds, cutscene objects, model infos) are built in
// memory below 4 GB with the game's layouts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "beat/beat_clock.h"
#include "beat/bounce_settings.h"
#include "beat/dj_state.h"
#include "beat/model_info_table.h"
#include "beat/ped_render_hooks.h"
#include "beat/render_restore.h"
#include "beat/vehicle_render_hooks.h"
#include "core/game_binding.h"
#include "core/log.h"
#include "game/call.h"
#include "game/entity.h"
#include "game/rw_types.h"
#include "game/variables.h"
#include "game/version.h"
#include "profiles/hook_tables.h"
#include "tests/core/plugin_state.h"
#include "tests/support/synthetic_game.h"

namespace render_test {

using game::RpAtomic;
using game::RwFrame;
using game::RwMatrix;
using game::RwObjectHeader;
using game::RwV3d;
using game::SkinHierarchy;

inline RwMatrix Matrix(RwV3d right, RwV3d up, RwV3d at, RwV3d pos, uint32_t flags = 0) {
  RwMatrix m{};
  m.right = right;
  m.up = up;
  m.at = at;
  m.pos = pos;
  m.flags = flags;
  return m;
}

inline RwMatrix Placement(RwV3d pos) { return Matrix({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, pos); }

inline void ExpectNear(RwV3d got, RwV3d want, float tolerance) {
  EXPECT_NEAR(got.x, want.x, tolerance);
  EXPECT_NEAR(got.y, want.y, tolerance);
  EXPECT_NEAR(got.z, want.z, tolerance);
}

inline bool SameBytes(const void* a, const void* b, size_t n) { return n == 0 || std::memcmp(a, b, n) == 0; }

// world = parent applied to local.
inline RwMatrix Compose(const RwMatrix& parent, const RwMatrix& local) {
  auto apply = [&](const RwV3d& v) {
    return RwV3d{parent.right.x * v.x + parent.up.x * v.y + parent.at.x * v.z,
                 parent.right.y * v.x + parent.up.y * v.y + parent.at.y * v.z,
                 parent.right.z * v.x + parent.up.z * v.y + parent.at.z * v.z};
  };
  RwMatrix w = local;
  w.right = apply(local.right);
  w.up = apply(local.up);
  w.at = apply(local.at);
  const RwV3d p = apply(local.pos);
  w.pos = {parent.pos.x + p.x, parent.pos.y + p.y, parent.pos.z + p.z};
  return w;
}

class RwWorld {
 public:
  explicit RwWorld(synthetic::SyntheticGame& game) : game_(game) {}

  // Installs the three fakes at the addresses given (0: a fresh fake
  // address) and points the plug-in's resolved addresses at them.
  void Install(game::GameAddr update = 0, game::GameAddr ltm = 0, game::GameAddr skin = 0) {
    update = update ? update : static_cast<game::GameAddr>(game_.NewFakeFunctionAddress());
    ltm = ltm ? ltm : static_cast<game::GameAddr>(game_.NewFakeFunctionAddress());
    skin = skin ? skin : static_cast<game::GameAddr>(game_.NewFakeFunctionAddress());
    game_.RegisterFunction<RwFrame*(RwFrame*)>(update, [this](RwFrame* f) {
      updates.push_back(f);
      if (onUpdate) onUpdate(f);
      return f;
    }, "RwFrameUpdateObjects");
    game_.RegisterFunction<RwMatrix*(RwFrame*)>(ltm, [this](RwFrame* f) {
      ++ltmCalls;
      return StoreLTM(f);
    }, "RwFrameGetLTM");
    game_.RegisterFunction<SkinHierarchy*(RwObjectHeader*)>(skin, [this](RwObjectHeader* clump) {
      auto it = skins_.find(clump);
      return it == skins_.end() ? nullptr : it->second;
    }, "skin clump hierarchy getter");
    RwFrameUpdateObjects = update;
    RwFrameGetLTM = ltm;
    SkinClumpHierarchyGetter = skin;
  }

  template <class T>
  T* New(size_t bytes = sizeof(T)) {
    return static_cast<T*>(game_.Allocate(bytes, 16));
  }

  RwFrame* Frame(const RwMatrix& modelling, RwFrame* parent = nullptr) {
    RwFrame* f = New<RwFrame>();
    f->modelling = modelling;
    f->objectList.next.set(&f->objectList);
    f->objectList.prev.set(&f->objectList);
    if (parent) {
      f->object.parent.set(parent);
      if (!parent->child) {
        parent->child.set(f);
      } else {
        RwFrame* last = parent->child.get();
        while (last->next) last = last->next.get();
        last->next.set(f);
      }
    }
    return f;
  }

  // An atomic attached to the frame with one morph target of these vertices.
  RpAtomic* Atomic(RwFrame* frame, const std::vector<RwV3d>& vertices, uint8_t flags = game::kRpAtomicRender) {
    RpAtomic* a = New<RpAtomic>();
    a->object.type = game::kRwAtomic;
    a->object.flags = flags;
    a->object.parent.set(frame);
    auto* geometry = New<game::RpGeometry>();
    auto* target = New<game::RpMorphTarget>();
    auto* verts = New<RwV3d>(sizeof(RwV3d) * (vertices.empty() ? 1 : vertices.size()));
    std::copy(vertices.begin(), vertices.end(), verts);
    target->vertices.set(verts);
    geometry->vertexCount = static_cast<int32_t>(vertices.size());
    geometry->morphTargetCount = 1;
    geometry->morphTargets.set(target);
    a->geometry.set(geometry);
    Link(frame, &a->inFrame);
    return a;
  }

  // An object of another type in the frame's list.
  void Link(RwFrame* frame, game::RwLink* link) {
    game::RwLink* head = &frame->objectList;
    game::RwLink* last = head->prev.get();
    link->prev.set(last);
    link->next.set(head);
    last->next.set(link);
    head->prev.set(link);
  }

  RwObjectHeader* Clump(RwFrame* frame) {
    auto* c = New<RwObjectHeader>(0x40);
    c->type = game::kRwClump;
    c->parent.set(frame);
    return c;
  }

  RwObjectHeader* AtomicObject(RwFrame* frame) {
    auto* a = New<RwObjectHeader>(0x40);
    a->type = game::kRwAtomic;
    a->parent.set(frame);
    return a;
  }

  SkinHierarchy* Skin(RwObjectHeader* clump, const std::vector<RwMatrix>& bones, uint32_t flags = 0) {
    auto* h = New<SkinHierarchy>();
    h->flags = flags;
    h->nodeCount = static_cast<int32_t>(bones.size());
    auto* array = New<RwMatrix>(sizeof(RwMatrix) * (bones.empty() ? 1 : bones.size()));
    std::copy(bones.begin(), bones.end(), array);
    h->matrices.set(array);
    skins_[clump] = h;
    return h;
  }

  // The frame's world matrix, as the fake LTM computes it.
  static RwMatrix World(const RwFrame* f) {
    RwMatrix m = f->modelling;
    for (const RwFrame* p = f->object.parent.get(); p; p = p->object.parent.get()) m = Compose(p->modelling, m);
    return m;
  }

  std::vector<RwFrame*> updates;
  int ltmCalls = 0;
  std::function<void(RwFrame*)> onUpdate;

 private:
  // Kept where RenderWare keeps it, in the frame's own memory.
  static RwMatrix* StoreLTM(RwFrame* f) {
    auto* ltm = reinterpret_cast<RwMatrix*>(f->unused50);
    *ltm = World(f);
    return ltm;
  }

  synthetic::SyntheticGame& game_;
  std::map<RwObjectHeader*, SkinHierarchy*> skins_;
};

// The synthetic Steam game with a fresh log, the built-in settings, the beat
// at phase 0 (horizontal 0.8, vertical 1.2 with the default amplitude) and the
// RenderWare fakes installed.
class RenderTest : public ::testing::Test {
 protected:
  void SetUp() override { Boot(synthetic::Build::Steam); }

  void Boot(synthetic::Build build) {
    ResetAll();
    rw_.reset();
    game_.reset();
    game_ = std::make_unique<synthetic::SyntheticGame>(build);
    IsRetailExecutable = build == synthetic::Build::En10;
    folder_ = testing_support::FreshFolder();
    PluginLog = folder_ + "Quorlatine.log";
    rw_ = std::make_unique<RwWorld>(*game_);
    rw_->Install();
  }

  void TearDown() override {
    ResetAll();
    rw_.reset();
    game_.reset();
  }

  void ResetAll() {
    ResetRenderRestoreForTest();
    ResetVehicleRenderHooksForTest();
    ResetPedRenderHooksForTest();
    ResetModelInfoTableForTest();
    PluginBounceSettings = BounceSettings{};
    BeatPhase = 0.0;
    DjMode = false;
    DjClockLive = false;
    IsRetailExecutable = false;
    for (auto& e : OriginalTransportRender) e = 0;
    for (auto& e : OriginalTransportPreRender) e = 0;
    for (auto& e : OriginalCutsceneSlots) e = 0;
    RwFrameUpdateObjects = saved_[0];
    RwFrameGetLTM = saved_[1];
    SkinClumpHierarchyGetter = saved_[2];
    PluginLog.clear();
  }

  // The log's texts after their tick.
  std::vector<std::string> Log() const {
    std::vector<std::string> out;
    for (const std::string& line : testing_support::Lines(testing_support::ReadText(folder_ + "Quorlatine.log")))
      out.push_back(testing_support::AfterTick(line));
    return out;
  }
  // The log's texts without the model table decision, which the first model
  // lookup writes.
  std::vector<std::string> BounceLog() const {
    std::vector<std::string> out;
    for (const std::string& t : Log())
      if (t.rfind("scenery model info table ", 0) != 0) out.push_back(t);
    return out;
  }

  int Version() const { return game::QueryGameVersion(); }
  void SetUserPause(bool on) {
    game_->Write(game::VariableAddress(game::GameVar::TimerUserPause, Version()), {uint8_t(on ? 1 : 0)});
  }

  // A model info entry for the model in the static table of the build.
  CModelInfo* SetModelInfo(int16_t model, uint8_t type, int32_t vehicleType = 0, CColModel* col = nullptr) {
    auto* info = rw_->New<CModelInfo>(0x60);
    info->type = type;
    info->vehicleType = vehicleType;
    if (col) info->colModel.set(col);
    const uintptr_t table = TranslateSteamAddress(kModelInfoTableSteam, IsRetailExecutable);
    game_->WriteU32(table + 4u * static_cast<uint32_t>(model), game::AddrOf(info));
    return info;
  }

  // A vehicle object of the given layout with a body frame at its placement
  // (an RW clump); type is its own type field.
  template <class T>
  T* NewVehicle(int32_t type, int16_t model, const RwMatrix& placement, RwFrame** body = nullptr) {
    T* v = rw_->New<T>(0x400);
    CVehicle* base = reinterpret_cast<CVehicle*>(v);
    base->vehicleType = type;
    base->entity.modelIndex = model;
    base->entity.placement = placement;
    RwFrame* frame = rw_->Frame(placement);
    base->entity.rwObject.set(rw_->Clump(frame));
    if (body) *body = frame;
    return v;
  }

  // A wheel below the body: a child frame at offset with a ring of vertices
  // of the radius in its own y-z plane; its lowest point is offset.z - radius.
  RwFrame* Wheel(RwFrame* body, RwV3d offset, float radius) {
    RwFrame* f = rw_->Frame(Placement(offset), body);
    std::vector<RwV3d> ring;
    for (int i = 0; i < 8; ++i) {
      const float a = static_cast<float>(i) * 0.7853982f;
      ring.push_back({0.0f, radius * std::sin(a), radius * std::cos(a)});
    }
    rw_->Atomic(f, ring);
    return f;
  }

  std::unique_ptr<synthetic::SyntheticGame> game_;
  std::unique_ptr<RwWorld> rw_;
  std::string folder_;
  game::GameAddr saved_[3] = {RwFrameUpdateObjects, RwFrameGetLTM, SkinClumpHierarchyGetter};
};

}  // namespace render_test
