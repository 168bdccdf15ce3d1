#pragma once
// A small RenderWare world on the synthetic game: frames with their children
// and atomics, clumps with skin hierarchies, and the game's
// RwFrameUpdateObjects, RwFrameGetLTM and skin hierarchy getter as fakes that
// behave like the game's (the LTM is the parent chain composed). Everything
// lives in memory below 4 GB with the game's layouts.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <vector>

#include "game/addresses.h"
#include "game/call.h"
#include "game/entity.h"
#include "game/rw_types.h"
#include "profiles/verified_build.h"
#include "sim/synthetic_game.h"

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
  explicit RwWorld(sim::SyntheticGame& game) : game_(game) {}

  // Installs the three fakes at the addresses given (0: a fresh fake
  // address) and points the plug-in's resolved addresses at them.
  // The functions sit where the running build has them; the plug-in calls
  // them only once verification (or the test) has set its addresses.
  void Install() {
    const auto update = static_cast<game::GameAddr>(game::Resolve(game::Sym::RwFrameUpdateObjects));
    const auto ltm = static_cast<game::GameAddr>(game::Resolve(game::Sym::RwFrameGetLTM));
    const auto skin = static_cast<game::GameAddr>(game::Resolve(game::Sym::SkinClumpHierarchyGetter));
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
    profiles::Verified().RwFrameUpdateObjects = update;
    profiles::Verified().RwFrameGetLTM = ltm;
    profiles::Verified().SkinClumpHierarchyGetter = skin;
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

  sim::SyntheticGame& game_;
  std::map<RwObjectHeader*, SkinHierarchy*> skins_;
};

}  // namespace render_test
