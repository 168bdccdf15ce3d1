#include "tests/support/doubles/club_game.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "club/club_call_sites.h"
#include "game/addresses.h"
#include "game/call.h"
#include "game/functions.h"
#include "platform/host/host_diagnostics.h"
#include "platform/host/system_host.h"
#include "platform/input.h"

namespace sim {

namespace {

// The base address under which LoadVcmp registers the module.
constexpr uintptr_t kVcmpBase = 0x10000000;
// NewPedInPool takes the first slot whose flag byte has this bit, and FreeSlot sets it. The low
// seven bits count reuses, and HandleOf folds them into a ped's handle.
constexpr uint8_t kFreeFlag = game::kPoolSlotFree;
// Where the game keeps its player table; the local-player test's operand
// names it.
constexpr uint32_t kPlayersAt = 0x94AD28;
// Model info entries the world makes: every ped model and more.
constexpr int32_t kModelInfoEntries = 200;
// LoadAnimBlock writes to groups 27 and 28, so the count must stay above 28.
constexpr int32_t kAssocGroups = 64;
// The first bytes of the game's first-association routine, which the dance
// sync checks before it walks association lists.
constexpr uint8_t kFirstAssociationBytes[] = {0x8B, 0x4C, 0x24, 0x04, 0x53, 0x89, 0xC8,
                                              0x51, 0x03, 0x05, 0x98, 0x87, 0x97, 0x00};

// Maps a symbol to its address in the game image; nearly every write and fake below is placed
// through it.
uintptr_t At(game::Sym s) { return game::En10(s); }

// Copies bytes, so a value can go to any offset, aligned or not, without casting the ped; used
// with the health and fire offsets that UseMovedLayout picks.
template <class T>
void WriteAt(void* base, int32_t offset, T value) {
  std::memcpy(static_cast<uint8_t*>(base) + offset, &value, sizeof(T));
}

template <class T>
T ReadAt(const void* base, int32_t offset) {
  // The byte-copy counterpart of WriteAt, used to read health and fire back at the current
  // offsets.
  T value;
  std::memcpy(&value, static_cast<const uint8_t*>(base) + offset, sizeof(T));
  return value;
}

// Rotate-about-z receives a pointer to an entity's placement matrix. Stepping back by that
// member's offset gives the ped that owns it, which holds only for matrices that sit inside a ped.
CPed* PedOfMatrix(game::RwMatrix* matrix) {
  return reinterpret_cast<CPed*>(reinterpret_cast<uint8_t*>(matrix) - offsetof(CEntity, placement));
}

// Where the segments (a, b) and (c, d) cross, as the fraction along (a, b);
// nothing when they do not.
std::optional<float> Crossing(float ax, float ay, float bx, float by, float cx, float cy, float dx, float dy) {
  // Solves a + t·r = c + u·s. For example, a=(0,0), b=(2,0), c=(1,-1) and d=(1,1) give denominator
  // 4 and t = u = 0.5.
  const float rx = bx - ax, ry = by - ay, sx = dx - cx, sy = dy - cy;
  const float denominator = rx * sy - ry * sx;
  // Parallel or collinear segments count as not crossing, even when they overlap.
  if (denominator == 0.0f) return std::nullopt;
  const float t = ((cx - ax) * sy - (cy - ay) * sx) / denominator;
  const float u = ((cx - ax) * ry - (cy - ay) * rx) / denominator;
  // The bounds are inclusive: a segment that ends exactly on the other one still crosses.
  if (t < 0.0f || t > 1.0f || u < 0.0f || u > 1.0f) return std::nullopt;
  return t;
}

}  // namespace

// The order of steps matters. The pool comes before any ped, vtable_ before RegisterSecurityFakes
// fills its teleport slot, and groups_ and clap_ before the model request fake can call
// LoadAnimBlock.
ClubGame::ClubGame(SyntheticGame& game, int32_t slots) : game_(game), slots_(slots) {
  entries_ = static_cast<uint8_t*>(game_.Allocate(static_cast<size_t>(slots) * game::kPedPoolEntrySize));
  flags_ = static_cast<uint8_t*>(game_.Allocate(static_cast<size_t>(slots)));
  // Each slot starts with only the free flag, so every reuse counter starts at zero.
  std::memset(flags_, kFreeFlag, static_cast<size_t>(slots));
  pool_ = static_cast<game::Pool*>(game_.Allocate(sizeof(game::Pool)));
  pool_->entries.set(entries_);
  pool_->flags.set(flags_);
  pool_->size = slots;
  // The game finds the pool through this word, and RemovePool zeroes the same word.
  game_.WriteU32(At(game::Sym::PedPool), game::AddrOf(pool_));
  // Picks the stock health and fire offsets and writes them into the game's operands; SetHealth in
  // NewPedInPool relies on this having run.
  UseMovedLayout(false);

  // Each idle routine records its number and drops the ped's seek motion, so Step stops moving
  // that ped.
  const auto idle = [this](int n) {
    return std::function<void(CPed*)>([this, n](CPed* ped) {
      Record("idle " + std::to_string(n), ped);
      motion_.erase(ped);
    });
  };
  game_.RegisterFunction<void(CPed*)>(At(game::Sym::PedIdleRoutine1), idle(1), "idle routine 1");
  game_.RegisterFunction<void(CPed*)>(At(game::Sym::PedIdleRoutine2), idle(2), "idle routine 2");
  game_.RegisterFunction<void(CPed*)>(At(game::Sym::PedIdleRoutine3), idle(3), "idle routine 3");
  game_.RegisterFunction<void(CEntity*)>(
      At(game::Sym::WorldRemove),
      [this](CEntity* entity) {
        Record("remove", entity);
        // The entity leaves inWorld_ before any fault is raised. The armed fault fires once,
        // because std::exchange empties removalFault_.
        inWorld_.erase(reinterpret_cast<const CPed*>(entity));
        if (auto fault = std::exchange(removalFault_, std::nullopt)) platform::host::RaiseFault(*fault);
      },
      "world removal");
  game_.RegisterFunction<void(CEntity*)>(
      At(game::Sym::WorldAdd),
      [this](CEntity* entity) {
        Record("add", entity);
        inWorld_.insert(reinterpret_cast<const CPed*>(entity));
      },
      "world add");

  // One 16-slot vtable is shared by every pool ped; only the slots filled here and in
  // RegisterSecurityFakes reach fakes.
  vtable_ = static_cast<uint32_t*>(game_.Allocate(16 * 4));
  destructor_ = static_cast<game::GameAddr>(game_.NewFakeFunctionAddress());
  vtable_[kDeletingDestructorSlot] = destructor_;
  game_.RegisterFunction<void*(CEntity*, uint32_t)>(
      destructor_,
      [this](CEntity* entity, uint32_t flags) -> void* {
        Record("delete " + std::to_string(flags), entity);
        // Nothing is freed and the entity comes back unchanged, so the pool slot stays taken until
        // FreeSlot or ReuseSlot is called.
        if (auto fault = std::exchange(destructorFault_, std::nullopt)) platform::host::RaiseFault(*fault);
        return entity;
      },
      "deleting destructor");
  const auto modelSetter = static_cast<game::GameAddr>(game_.NewFakeFunctionAddress());
  vtable_[kEntitySetModelIndexSlot] = modelSetter;
  game_.RegisterFunction<void(CEntity*, int32_t)>(
      modelSetter,
      [this](CEntity* entity, int32_t model) {
        Record("model " + std::to_string(model), entity);
        // The model number is cut to the entity's 16-bit field.
        entity->modelIndex = static_cast<int16_t>(model);
      },
      "model setter");

  game_.RegisterFunction<CAnimBlendAssociation*(game::RwObjectHeader*, int32_t, int32_t, float)>(
      At(game::Sym::AnimBlend),
      [this](game::RwObjectHeader* clump, int32_t group, int32_t anim, float blendSpeed) {
        return Blend(clump, group, anim, blendSpeed);
      },
      "blend");
  game_.RegisterFunction<CAnimBlendAssociation*(game::RwObjectHeader*)>(
      At(game::Sym::AnimFirstAssociation),
      [this](game::RwObjectHeader* clump) -> CAnimBlendAssociation* {
        // A clump with no chain, or an empty one, answers null.
        auto it = chains_.find(clump);
        return it == chains_.end() || it->second.empty() ? nullptr : it->second.front();
      },
      "first association");
  game_.Write(At(game::Sym::AnimFirstAssociation), kFirstAssociationBytes, sizeof kFirstAssociationBytes);
  // The synthetic game has no camera: no point projects onto its screen, so
  // labels over peds are never printed unless a test projects them.
  game_.RegisterFunction<bool(const game::RwV3d*, game::RwV3d*, float*, float*, bool)>(
      At(game::Sym::WorldToScreen), [](const game::RwV3d*, game::RwV3d*, float*, float*, bool) { return false; },
      "world to screen");
  // A clump without a skin of its own has no hierarchy, as in the game.
  game_.RegisterFunction<game::SkinHierarchy*(game::RwObjectHeader*)>(
      At(game::Sym::SkinClumpHierarchyGetter),
      [this](game::RwObjectHeader* clump) -> game::SkinHierarchy* {
        auto it = skinOf_.find(clump);
        return it == skinOf_.end() ? nullptr : it->second;
      },
      "skin clump hierarchy getter");
  // Answers the node index of a bone id, or -1 when there is none.
  game_.RegisterFunction<int32_t(game::SkinHierarchy*, int32_t)>(
      At(game::Sym::SkinBoneIndex),
      [this](game::SkinHierarchy* h, int32_t id) -> int32_t {
        // A skeleton without ids of its own has bone ids equal to its node
        // indices.
        auto it = boneIds_.find(h);
        // Without registered ids, an id in [0, nodeCount) is its own index. With ids it is the
        // position of the first match: with PedSkeletonBoneIds, 21 gives 6 and 2001 gives 23.
        if (it == boneIds_.end()) return h && id >= 0 && id < h->nodeCount ? id : -1;
        for (size_t i = 0; i < it->second.size(); ++i)
          if (it->second[i] == id) return static_cast<int32_t>(i);
        return -1;
      },
      "bone index");

  // The model info table, behind the operand the streaming code reads it
  // through; each entry's slot 5 answers a loaded model's RW object.
  modelTable_ = static_cast<uint32_t*>(game_.Allocate(sizeof(uint32_t) * kModelInfoCount));
  // Only the first kModelInfoEntries table words get an info, and every info shares one vtable.
  auto* infos = static_cast<CModelInfo*>(game_.Allocate(sizeof(CModelInfo) * kModelInfoEntries));
  modelInfoVtable_ = static_cast<uint32_t*>(game_.Allocate(8 * 4));
  for (int32_t model = 0; model < kModelInfoEntries; ++model) {
    infos[model].vtable = game::AddrOf(modelInfoVtable_);
    modelTable_[model] = game::AddrOf(&infos[model]);
  }
  const auto rwObjectOf = static_cast<game::GameAddr>(game_.NewFakeFunctionAddress());
  modelInfoVtable_[kModelInfoRwObjectSlot] = rwObjectOf;
  void* someRwObject = game_.Allocate(sizeof(game::RwObjectHeader));
  game_.RegisterFunction<void*(CModelInfo*)>(
      rwObjectOf,
      [this, infos, someRwObject](CModelInfo* info) -> void* {
        // The model number comes from the info's position in this array, so only these infos
        // answer. All loaded models share the single RW object.
        return IsModelLoaded(static_cast<int32_t>(info - infos)) ? someRwObject : nullptr;
      },
      "model info RW object");
  game_.WriteU32(At(game::Sym::ModelInfoTableOperand), game::AddrOf(modelTable_));

  // The animation blocks and groups, and the streaming base in the code.
  blocks_ = reinterpret_cast<CAnimBlock*>(game_.At(At(game::Sym::AnimBlocks)));
  std::memset(blocks_, 0, sizeof(CAnimBlock) * kAnimBlockCount);
  game_.WriteU32(At(game::Sym::AnimBlockCount), kAnimBlockCount);
  groups_ = static_cast<CAnimBlendAssocGroup*>(game_.Allocate(sizeof(CAnimBlendAssocGroup) * kAssocGroups));
  game_.WriteU32(At(game::Sym::AnimAssocGroups), game::AddrOf(groups_));
  // Writes the streaming base as the 4-byte operand after the instruction's first byte, where the
  // code reads it.
  game_.Write(At(game::Sym::AnimStreamBaseInstruction), {0x05});
  game_.WriteU32(At(game::Sym::AnimStreamBaseInstruction) + 1, kAnimStreamBase);
  // The only association that the group association fake hands out, and the one LoadAnimBlock
  // links into groups 27 and 28.
  clap_ = static_cast<CAnimBlendAssociation*>(game_.Allocate(sizeof(CAnimBlendAssociation)));
  clap_->groupId = 27;
  clap_->animId = 225;
  clap_->hierarchy.set(AddHierarchy(clapLength));

  // The player table lives at its fixed address inside the image and starts zeroed; AddPlayer sets
  // its ped pointer.
  playerInfo_ = reinterpret_cast<CPlayerInfo*>(game_.At(kPlayersAt));
  std::memset(playerInfo_, 0, sizeof(CPlayerInfo));
  game_.WriteU32(At(game::Sym::PlayersOperand), kPlayersAt);
  pad_ = static_cast<CPad*>(game_.Allocate(sizeof(CPad)));
  // Step writes seconds × 50, so this 1.0 is one fiftieth of a second.
  SetTimeStep(1.0f);

  RegisterCrowdFakes();
  // Until the club's interior is put in, a world that has no vertical line
  // test of its own meets nothing with one.
  game::seam::Entry existing;
  // A vertical line test that another double in the process registered earlier is kept;
  // UseClubInterior later chains onto whichever test is found here.
  if (!game::seam::Find(static_cast<game::GameAddr>(At(game::Sym::GroundTrace)), existing))
    game_.RegisterFunction<game::VerticalLineSignature>(
        At(game::Sym::GroundTrace),
        [](const game::RwV3d*, float, game::LineHit*, game::Ptr32<CEntity>*, bool, bool, bool, bool, bool, bool,
           uint32_t) { return false; },
        "vertical line test");
  LayOutPedCommentQueue();
  RegisterSecurityFakes();
  RegisterFadeFakes();
  RegisterPropFakes();
}

void ClubGame::LayOutPedCommentQueue() {
  using game::Sym;
  // These sites get the instruction bytes that the comment code looks for there, so it finds the
  // queue where it expects it.
  game_.Write(At(Sym::PedCommentQueueOffsetAdd), {0x81, 0xC5, 0x40, 0x4B, 0x00, 0x00});
  game_.Write(At(Sym::PedCommentAddCall), {0x89, 0xE9, 0x50, 0xE8, 0x02, 0x2A, 0xFF, 0xFF});
  game_.Write(At(Sym::PedCommentAdd), {0x53, 0x56, 0x89, 0xCB, 0x57, 0x83, 0xEC, 0x10, 0x8B, 0x74, 0x24, 0x20});
  game_.Write(At(Sym::PedCommentHoldWrite), {0xC6, 0x86, 0x8B, 0x04, 0x00, 0x00, 0x01});
  game_.Write(At(Sym::PedCommentSampleCompare), {0x3D, 0x70, 0x17, 0x00, 0x00});
  game_.Write(At(Sym::PedCommentSightCall), {0xE8, 0xB8, 0xF0, 0xEE, 0xFF});
  game_.Write(At(Sym::AudioManagerLoad), {0xB9, 0x18, 0xD7, 0x78, 0x00});
  // The listener's address becomes an instruction operand that must point into the image, so an
  // allocation below the image base stops the run.
  listener_ = static_cast<game::RwV3d*>(game_.Allocate(sizeof(game::RwV3d)));
  if (game::AddrOf(listener_) < kImageBase) {
    std::fprintf(stderr, "club game: the listener position landed below the game image\n");
    std::abort();
  }
  game_.Write(At(Sym::PedCommentListenerPush), {0x68});
  game_.WriteU32(At(Sym::PedCommentListenerPush) + 1, game::AddrOf(listener_));
  SetAudioReady(true);
  SetCommentHold(false);
  game_.RegisterFunction<void(void*, const game::PedComment*)>(
      At(Sym::PedCommentAdd),
      [this](void* queue, const game::PedComment* comment) {
        // Only comments added to the game's own queue are kept; a call with any other queue is
        // dropped.
        if (game::AddrOf(queue) == At(game::Sym::PedCommentQueue)) comments_.push_back(*comment);
      },
      "add a ped comment");
}

// Single-byte switches in the game image, read directly by the code under test.
void ClubGame::SetAudioReady(bool ready) { *game_.At(At(game::Sym::AudioManagerReady)) = ready ? 1 : 0; }
void ClubGame::SetCommentHold(bool held) { *game_.At(At(game::Sym::PedCommentHold)) = held ? 1 : 0; }
bool ClubGame::CommentHold() const { return *game_.At(At(game::Sym::PedCommentHold)) != 0; }
void ClubGame::SetListener(game::RwV3d position) { *listener_ = position; }

// Forgets the module so that a later test in the process does not see it loaded.
ClubGame::~ClubGame() { LoadVcmp(false); }

void ClubGame::RegisterCrowdFakes() {
  game_.RegisterFunction<CPed*(int32_t, int32_t, const game::RwV3d*, int32_t)>(
      At(game::Sym::PopulationAddPed),
      [this](int32_t pedType, int32_t model, const game::RwV3d* position, int32_t flags) -> CPed* {
        // A null answer comes from addPedAnswersNull or a full pool. The call is recorded either
        // way, with a null ped.
        CPed* ped = addPedAnswersNull ? nullptr : NewPedInPool(static_cast<int16_t>(model), pedType);
        if (ped) {
          ped->entity.placement.pos = *position;
          inWorld_.insert(ped);
          created_.push_back(ped);
        }
        addPedCalls_.push_back({pedType, model, *position, flags, ped});
        return ped;
      },
      "AddPed");
  game_.RegisterFunction<bool(CEntity*)>(
      At(game::Sym::EntityIsVisible),
      [this](CEntity* entity) { return offScreen_.count(reinterpret_cast<const CPed*>(entity)) == 0; },
      "visibility test");
  game_.RegisterFunction<void(int32_t, int32_t)>(
      At(game::Sym::StreamingRequestModel),
      [this](int32_t id, int32_t flags) {
        modelRequests_.push_back({id, flags});
        // Ids below kModelInfoCount load as models, and ids in the block range load as animation
        // blocks. Any other id is only recorded.
        if (id >= 0 && id < kModelInfoCount) {
          RequestLoad(id);
        } else if (id >= kAnimStreamBase && id < kAnimStreamBase + kAnimBlockCount) {
          const int32_t block = id - kAnimStreamBase;
          // A block that is loaded or already counting down is ignored, so repeated requests do
          // not restart the wait.
          if (!blocks_[block].loaded && !blockLoading_.count(block)) {
            if (loadSteps <= 0)
              LoadAnimBlock(block);
            else
              blockLoading_[block] = loadSteps;
          }
        }
      },
      "model request");
  game_.RegisterFunction<void(int32_t, const char*, int32_t)>(
      At(game::Sym::StreamingRequestSpecialChar),
      [this](int32_t slot, const char* name, int32_t flags) {
        // A null name is stored as an empty string.
        specialRequests_.push_back({slot, name ? name : "", flags});
        // Loads model 109 plus the slot, with the same delay as a model request.
        RequestLoad(109 + slot);
      },
      "special character request");
  game_.RegisterFunction<int32_t(const char*)>(
      At(game::Sym::AnimBlockIndex),
      [](const char* name) -> int32_t {
        const std::string n = name ? name : "";
        // Only these two names have a block; any other name, or null, answers -1.
        return n == "strip" ? kStripBlock : n == "riot" ? kRiotBlock : -1;
      },
      "animation block index");
  game_.RegisterFunction<CAnimBlendAssociation*(int32_t, int32_t)>(
      At(game::Sym::AnimGroupAssociation),
      [this](int32_t group, int32_t anim) -> CAnimBlendAssociation* {
        // Only group 27 with anim 225 answers. Its length is reset on every call, so a test's
        // change to clapLength shows at the next query.
        if (group != 27 || anim != 225) return nullptr;
        clap_->hierarchy->totalLength = clapLength;
        return clap_;
      },
      "group association");

  game_.RegisterFunction<void(CPed*, int32_t, game::RwV3d)>(
      At(game::Sym::PedSetObjective),
      [this](CPed* ped, int32_t objective, game::RwV3d point) {
        orders_.push_back({ped, PedOrder::Objective, objective, point, 0.0f});
        // Step moves only peds in this state that also have a seek motion and a walking or running
        // move state.
        ped->pedState = kSimPedStateSeeking;
      },
      "objective");
  game_.RegisterFunction<void(CPed*, game::RwV3d, float)>(
      At(game::Sym::PedSetSeek),
      [this](CPed* ped, game::RwV3d point, float within) {
        orders_.push_back({ped, PedOrder::Seek, 0, point, within});
        // A new seek replaces the ped's earlier one.
        motion_[ped] = {point, within, true};
      },
      "seek");
  game_.RegisterFunction<void(CPed*, int32_t)>(
      At(game::Sym::PedSetMoveState),
      [this](CPed* ped, int32_t state) {
        orders_.push_back({ped, PedOrder::MoveState, state, {}, 0.0f});
        ped->moveState = state;
      },
      "move state");
  game_.RegisterFunction<void(game::RwMatrix*, float)>(
      At(game::Sym::MatrixSetRotateZOnly),
      [this](game::RwMatrix* m, float heading) {
        orders_.push_back({PedOfMatrix(m), PedOrder::Heading, 0, m->pos, heading});
        // A rotation about z alone. A heading of π/2 gives right (0,1) and up (-1,0).
        const float c = std::cos(heading), s = std::sin(heading);
        m->right = {c, s, 0.0f};
        m->up = {-s, c, 0.0f};
        m->at = {0.0f, 0.0f, 1.0f};
      },
      "rotate about z");
  game_.RegisterFunction<bool(const game::RwV3d*, const game::RwV3d*, bool, bool, bool, bool, bool, bool, bool)>(
      At(game::Sym::WorldLineOfSight),
      [this](const game::RwV3d* from, const game::RwV3d* to, bool b, bool v, bool p, bool o, bool d, bool see,
             bool some) {
        // The walls and the interior ignore the vehicle and ped flags; objects or dummies both
        // select furniture. All seven flags are recorded.
        const bool clear = LineOfSight(*from, *to, {b, o || d, see});
        sightCalls_.push_back({*from, *to, {b, v, p, o, d, see, some}, clear});
        return clear;
      },
      "line of sight");
  game_.RegisterFunction<void*()>(
      At(game::Sym::FindPlayerPed), [this]() -> void* { return findPlayerAnswersNull ? nullptr : player_; },
      "FindPlayerPed");
  // Only pad 0 exists, and padMissing hides even that one.
  game_.RegisterFunction<void*(int32_t)>(
      At(game::Sym::PadGetPad), [this](int32_t n) -> void* { return n == 0 && !padMissing ? pad_ : nullptr; },
      "CPad::GetPad");
}

// Takes the first free slot, or answers null when there is none.
CPed* ClubGame::NewPedInPool(int16_t model, int32_t pedType) {
  for (int32_t i = 0; i < slots_; ++i) {
    if (!(flags_[i] & kFreeFlag)) continue;
    // The reuse counter goes up within the low seven bits, so 5 becomes 6 and 127 wraps to 0; the
    // new byte keeps only that counter.
    flags_[i] = static_cast<uint8_t>(((flags_[i] & 0x7F) + 1) & 0x7F);
    uint8_t* at = entries_ + static_cast<size_t>(i) * game::kPedPoolEntrySize;
    // The whole entry is zeroed, so fields not set below start at zero and nothing of an earlier
    // ped is left.
    std::memset(at, 0, game::kPedPoolEntrySize);
    auto* ped = reinterpret_cast<CPed*>(at);
    ped->entity.vtable = game::AddrOf(vtable_);
    // Each ped gets a new clump. Chains are keyed by clump, so a reused slot does not see the old
    // ped's associations.
    auto* clump = static_cast<game::RwObjectHeader*>(game_.Allocate(sizeof(game::RwObjectHeader)));
    clump->type = game::kRwClump;
    ped->entity.rwObject.set(clump);
    ped->entity.modelIndex = model;
    ped->entity.flags51 = kEntityCollisionFlag;
    ped->entity.flags52 = kEntityVisibleFlag;
    ped->entity.placement.right = {1.0f, 0.0f, 0.0f};
    ped->entity.placement.up = {0.0f, 1.0f, 0.0f};
    ped->entity.placement.at = {0.0f, 0.0f, 1.0f};
    ped->pedType = pedType;
    ped->pedState = kPedStateIdle;
    ped->moveState = kPedMoveStateStill;
    // Health is written at the offset chosen at this moment; a later UseMovedLayout does not move
    // it.
    SetHealth(ped, 100.0f);
    // The same address may have held an earlier ped, so its motion and off-screen marks are
    // cleared.
    motion_.erase(ped);
    offScreen_.erase(ped);
    return ped;
  }
  return nullptr;
}

CPed* ClubGame::AddPed(int16_t model) {
  // Unlike the game's AddPed fake, this one records nothing in created_ or addPedCalls_.
  CPed* ped = NewPedInPool(model, 4);
  if (ped) inWorld_.insert(ped);
  return ped;
}

int32_t ClubGame::IndexOf(const CPed* ped) const {
  // The index comes from the byte distance into entries_, so it holds only for pointers into the
  // pool.
  return static_cast<int32_t>((reinterpret_cast<const uint8_t*>(ped) - entries_) / game::kPedPoolEntrySize);
}

int32_t ClubGame::HandleOf(const CPed* ped) const {
  const int32_t index = IndexOf(ped);
  // Built from the slot's current flag byte, so FreeSlot and ReuseSlot change a ped's handle.
  return game::PoolHandle(index, flags_[index]);
}

CPed* ClubGame::PedAt(int32_t index) const {
  return reinterpret_cast<CPed*>(entries_ + static_cast<size_t>(index) * game::kPedPoolEntrySize);
}

void ClubGame::FreeSlot(const CPed* ped) {
  // The entry's bytes stay as they are, so the ped's fields read back unchanged until NewPedInPool
  // reuses the slot.
  flags_[IndexOf(ped)] |= kFreeFlag;
  inWorld_.erase(ped);
}

void ClubGame::ReuseSlot(const CPed* ped) {
  FreeSlot(ped);
  const int32_t index = IndexOf(ped);
  // Raises the counter the way NewPedInPool does, so the handle at this address differs from the
  // one it had before.
  flags_[index] = static_cast<uint8_t>(((flags_[index] & 0x7F) + 1) & 0x7F);
}

void ClubGame::RemovePool() { game_.WriteU32(At(game::Sym::PedPool), 0); }

std::vector<CPed*> ClubGame::CreatedPeds() const { return created_; }

CPed* ClubGame::AddPlayer(game::RwV3d position) {
  // There is only one player: later calls move the same ped and do not take a new slot.
  if (!player_) {
    player_ = NewPedInPool(0, 0);
    if (!player_) {
      std::fprintf(stderr, "club game: no free slot for the player\n");
      std::abort();
    }
    inWorld_.insert(player_);
  }
  player_->entity.placement.pos = position;
  // The player table, FindPlayerPed and the comment listener all follow this ped.
  playerInfo_->ped.set(player_);
  SetListener(position);
  return player_;
}

void ClubGame::SetOperands(int32_t health, int32_t fire, int32_t fire2) {
  game_.WriteU32(At(game::Sym::PedHealthOperand), static_cast<uint32_t>(health));
  game_.WriteU32(At(game::Sym::PedFireOperand), static_cast<uint32_t>(fire));
  game_.WriteU32(At(game::Sym::PedFireOperand2), static_cast<uint32_t>(fire2));
}

// The moved layout swaps the two offsets: health goes to the stock fire offset and fire to the
// stock health offset, and all three operands follow. Values already in peds are not moved.
void ClubGame::UseMovedLayout(bool moved) {
  healthOffset_ = moved ? kPedFireOffsetStock : kPedHealthOffsetStock;
  fireOffset_ = moved ? kPedHealthOffsetStock : kPedFireOffsetStock;
  SetOperands(healthOffset_, fireOffset_, fireOffset_);
}

void ClubGame::LoadVcmp(bool loaded) {
  if (loaded)
    platform::host::RegisterLoadedModule(L"vcmp-game.dll", kVcmpBase);
  else
    platform::host::ForgetLoadedModule(L"vcmp-game.dll");
}

void ClubGame::SetHealth(CPed* ped, float health) { WriteAt(ped, healthOffset_, health); }
float ClubGame::Health(const CPed* ped) const { return ReadAt<float>(ped, healthOffset_); }
void ClubGame::SetFire(CPed* ped, uint32_t fire) { WriteAt(ped, fireOffset_, fire); }
uint32_t ClubGame::Fire(const CPed* ped) const { return ReadAt<uint32_t>(ped, fireOffset_); }

CFire* ClubGame::AddFire(const void* burning) {
  auto* fire = static_cast<CFire*>(game_.Allocate(sizeof(CFire)));
  fire->entity.raw = game::AddrOf(burning);
  return fire;
}

void ClubGame::MakeUnreadable(uintptr_t address) {
  // Rounds down to the start of the page, which relies on kPageSize being a power of two. Only
  // pages inside the image may be uncommitted.
  const uintptr_t page = address & ~(platform::kPageSize - 1);
  if (page < kImageBase || page >= kImageEnd) {
    std::fprintf(stderr, "club game: only pages of the game image are made unreadable\n");
    std::abort();
  }
  game_.Uncommit(page, platform::kPageSize);
}

void ClubGame::Record(const std::string& call, const void* object) {
  calls_.push_back(call);
  // The optional hook sees each call after it is recorded.
  if (onCall) onCall(call, object);
}

void ClubGame::SetOnScreen(const CPed* ped, bool seen) {
  if (seen)
    offScreen_.erase(ped);
  else
    offScreen_.insert(ped);
}

// A loaded or pending model is ignored. With loadSteps at zero or below, it loads at once;
// otherwise it waits that many Step calls.
void ClubGame::RequestLoad(int32_t model) {
  if (IsModelLoaded(model) || loading_.count(model)) return;
  if (loadSteps <= 0)
    LoadModel(model);
  else
    loading_[model] = loadSteps;
}

void ClubGame::LoadModel(int32_t model, bool loaded) {
  // Passing false unloads the model and also cancels any pending load.
  loading_.erase(model);
  if (loaded)
    loaded_.insert(model);
  else
    loaded_.erase(model);
}

bool ClubGame::IsModelLoaded(int32_t model) const { return loaded_.count(model) != 0; }

void ClubGame::DropModelInfo(int32_t model) {
  // A zeroed word makes the lookup of that model's info find null; models out of range are
  // ignored.
  if (model >= 0 && model < kModelInfoEntries) modelTable_[model] = 0;
}

void ClubGame::LoadAnimBlock(int32_t block, bool loaded) {
  if (block < 0 || block >= kAnimBlockCount) return;
  blockLoading_.erase(block);
  blocks_[block].loaded = loaded ? 1 : 0;
  // The strip block feeds group 28 and the riot block group 27; other blocks touch no group.
  const int32_t group = block == kStripBlock ? 28 : block == kRiotBlock ? 27 : -1;
  // Loading points the group at clap_, and unloading clears it.
  if (group >= 0) groups_[group].associations = loaded ? game::AddrOf(clap_) : 0;
}

CAnimBlendAssociation* ClubGame::AddAssociation(CPed* ped, uint16_t group, int16_t anim, uint16_t flags,
                                                float blendAmount, float blendDelta) {
  auto* a = static_cast<CAnimBlendAssociation*>(game_.Allocate(sizeof(CAnimBlendAssociation)));
  a->vtable = static_cast<uint32_t>(At(game::Sym::AnimAssociationVtable));
  a->groupId = group;
  a->animId = anim;
  a->flags = flags;
  a->blendAmount = blendAmount;
  a->blendDelta = blendDelta;
  const game::RwObjectHeader* clump = ped->entity.rwObject.get();
  // Appends the association to the ped's clump chain, and Relink rewrites every link.
  chains_[clump].push_back(a);
  Relink(clump);
  return a;
}

std::vector<CAnimBlendAssociation*> ClubGame::Chain(const CPed* ped) const {
  auto it = chains_.find(ped->entity.rwObject.get());
  // Answers a copy, so the caller cannot change the chain.
  return it == chains_.end() ? std::vector<CAnimBlendAssociation*>{} : it->second;
}

CAnimBlendHierarchy* ClubGame::AddHierarchy(float length, const char* name) {
  // The 0x40 bytes come from the synthetic game's memory; the name is cut so it cannot reach the
  // last byte of unused00.
  auto* h = static_cast<CAnimBlendHierarchy*>(game_.Allocate(0x40));
  std::strncpy(reinterpret_cast<char*>(h->unused00), name, sizeof h->unused00 - 1);
  h->totalLength = length;
  return h;
}

void ClubGame::SetBoneIds(const game::SkinHierarchy* hierarchy, std::vector<int32_t> ids) {
  boneIds_[hierarchy] = std::move(ids);
}

std::vector<int32_t> ClubGame::PedSkeletonBoneIds() {
  // The ids of a ped skeleton in node order, for SetBoneIds.
  return {0, 1, 2, 3, 4, 5, 21, 22, 23, 24, 25, 31, 32, 33, 34, 35, 41, 42, 43, 51, 52, 53, 2000, 2001};
}

void ClubGame::Relink(const game::RwObjectHeader* clump) {
  std::vector<CAnimBlendAssociation*>& chain = chains_[clump];
  for (size_t i = 0; i < chain.size(); ++i)
    chain[i]->link = i + 1 < chain.size() ? game::AddrOf(chain[i + 1]) + kAnimLinkOffset : 0;
}

CAnimBlendAssociation* ClubGame::Blend(game::RwObjectHeader* clump, int32_t group, int32_t anim, float blendSpeed) {
  // Recorded even when blendAnswersNull makes the answer null.
  blends_.push_back({clump, group, anim, blendSpeed});
  if (blendAnswersNull) return nullptr;
  std::vector<CAnimBlendAssociation*>& chain = chains_[clump];
  // An association already in the chain with the same group and anim is answered again; no
  // duplicate is made.
  for (CAnimBlendAssociation* a : chain)
    if (a->groupId == group && a->animId == anim) return a;
  auto* a = static_cast<CAnimBlendAssociation*>(game_.Allocate(sizeof(CAnimBlendAssociation)));
  a->vtable = static_cast<uint32_t>(At(game::Sym::AnimAssociationVtable));
  a->groupId = static_cast<uint16_t>(group);
  a->animId = static_cast<int16_t>(anim);
  a->speed = 1.0f;
  // Only group 28 gets a named hierarchy, "strip_" plus the anim.
  const std::string name = group == 28 ? "strip_" + std::to_string(anim) : "";
  // Without blendLength, the new association has no hierarchy.
  if (blendLength) a->hierarchy.set(AddHierarchy(*blendLength, name.c_str()));
  chain.push_back(a);
  Relink(clump);
  return a;
}

void ClubGame::AddWall(float x1, float y1, float x2, float y2, float zLow, float zHigh) {
  walls_.push_back({x1, y1, x2, y2, zLow, zHigh});
}

bool ClubGame::LineOfSight(const game::RwV3d& from, const game::RwV3d& to,
                           const scenario::ClubSolidFilter& filter) const {
  for (const Wall& w : walls_) {
    const std::optional<float> t = Crossing(from.x, from.y, to.x, to.y, w.x1, w.y1, w.x2, w.y2);
    if (!t) continue;
    // The height where the sight line crosses the wall in plan. From z 0 to z 2 crossing at t 0.5
    // gives z 1, which a wall from 0 to 3 blocks.
    const float z = from.z + *t * (to.z - from.z);
    if (z >= w.zLow && z <= w.zHigh) return false;
  }
  const float a[3] = {from.x, from.y, from.z}, b[3] = {to.x, to.y, to.z};
  // A line that no wall blocks is then tested against the interior, if one is set.
  return !interior_ || !interior_->IsLineBlocked(a, b, filter);
}

void ClubGame::UseClubInterior(scenario::ClubInterior interior) {
  interior_ = std::make_unique<scenario::ClubInterior>(std::move(interior));
  // What a hit reports: a building, a piece of furniture and the DJ booth
  // (the first two of made-up models, not the stage's).
  if (!interiorEntities_[0]) {
    const uint8_t types[3] = {kEntityBuilding, kEntityObject, kEntityObject};
    const int16_t models[3] = {300, 301, 6000};
    for (int i = 0; i < 3; ++i) {
      interiorEntities_[i] = static_cast<CEntity*>(game_.Allocate(sizeof(CEntity)));
      interiorEntities_[i]->typeAndStatus = types[i];
      interiorEntities_[i]->modelIndex = models[i];
    }
  }
  using Line = game::VerticalLineSignature;
  game::seam::Entry before;
  std::shared_ptr<void> earlier;
  // Only a test with the same signature is kept for misses, so a second call chains onto the first
  // call's test.
  if (game::seam::Find(static_cast<game::GameAddr>(At(game::Sym::GroundTrace)), before) &&
      *before.signature == typeid(Line))
    earlier = before.function;
  game_.RegisterFunction<Line>(
      At(game::Sym::GroundTrace),
      [this, earlier](const game::RwV3d* start, float endZ, game::LineHit* hit, game::Ptr32<CEntity>* entity,
                      bool buildings, bool vehicles, bool peds, bool objects, bool dummies, bool seeThrough,
                      uint32_t last) {
        // Counts every call, whether it hits or not.
        ++lineTests;
        const scenario::ClubVerticalHit h =
            interior_->VerticalLine(start->x, start->y, start->z, endZ, {buildings, objects || dummies, seeThrough});
        if (h.hit) {
          hit->position = {start->x, start->y, h.z};
          hit->normal = {h.normal[0], h.normal[1], h.normal[2]};
          // The solid's kind indexes the three entities, so it must be one of the three kinds made
          // above.
          entity->set(InteriorEntity(interior_->Solids()[static_cast<size_t>(h.solid)].kind));
          return true;
        }
        if (!earlier) return false;
        return (*static_cast<std::function<Line>*>(earlier.get()))(start, endZ, hit, entity, buildings, vehicles, peds,
                                                                   objects, dummies, seeThrough, last);
      },
      "vertical line test");
}

CEntity* ClubGame::InteriorEntity(scenario::ClubSolidKind kind) const {
  return interiorEntities_[static_cast<size_t>(kind)];
}

void ClubGame::SetTimeStep(float step) {
  // The float's raw bits go into the game's timer word.
  uint32_t bits;
  std::memcpy(&bits, &step, 4);
  game_.WriteU32(At(game::Sym::TimerTimeStep), bits);
}

void ClubGame::WalkPlayer(float seconds) {
  constexpr float kWalkSpeed = 1.5f;
  constexpr float kAboveFloor = 1.0f;  // the ped's position above the floor it stands on
  constexpr float kHighestStep = 0.6f;
  constexpr float kPedClearance = 0.5f;
  if (!interior_ || !player_) return;
  const bool forward = platform::IsKeyDown('W') || platform::IsKeyDown(0x26);
  const bool back = platform::IsKeyDown('S') || platform::IsKeyDown(0x28);
  // Both keys or neither leaves the player where he is.
  if (forward == back) return;
  const game::RwV3d at = player_->entity.placement.pos;
  const float along = (forward ? kWalkSpeed : -kWalkSpeed) * seconds;
  const float h = player_->rotationCur;
  // Heading h faces (-sin h, cos h): at h 0 the player walks toward +y, matching the heading Step
  // gives seeking peds.
  const float x = at.x - std::sin(h) * along, y = at.y + std::cos(h) * along;
  const scenario::ClubSolidFilter solid{true, true, false};
  const scenario::ClubVerticalHit floor =
      interior_->VerticalLine(x, y, at.z - kAboveFloor + kHighestStep, at.z - kAboveFloor - 3.0f, solid);
  // A surface whose normal has a z below 0.7 is too steep to stand on.
  if (!floor.hit || floor.normal[2] < 0.7f) return;
  const float from[3] = {at.x, at.y, at.z}, to[3] = {x, y, floor.z + kAboveFloor};
  // The straight path to the new spot must not pass through furniture or walls.
  if (interior_->IsLineBlocked(from, to, solid)) return;
  // Another ped in the world within 0.5 m in plan and 1.5 m in height blocks the step.
  for (int32_t i = 0; i < slots_; ++i) {
    const CPed* other = PedAt(i);
    if ((flags_[i] & kFreeFlag) || other == player_ || !inWorld_.count(other)) continue;
    const float dx = other->entity.placement.pos.x - x, dy = other->entity.placement.pos.y - y;
    if (dx * dx + dy * dy < kPedClearance * kPedClearance &&
        std::fabs(other->entity.placement.pos.z - to[2]) < 1.5f)
      return;
  }
  player_->entity.placement.pos = {x, y, to[2]};
}

void ClubGame::Step(float seconds) {
  WalkPlayer(seconds);
  for (auto it = loading_.begin(); it != loading_.end();) {
    const int32_t model = it->first;
    // The count drops before the test: with loadSteps 2, the model is still pending after the
    // first Step and loaded on the second.
    if (--it->second > 0) {
      ++it;
      continue;
    }
    it = loading_.erase(it);
    LoadModel(model);
  }
  for (auto it = blockLoading_.begin(); it != blockLoading_.end();) {
    const int32_t block = it->first;
    if (--it->second > 0) {
      ++it;
      continue;
    }
    it = blockLoading_.erase(it);
    LoadAnimBlock(block);
  }
  // Each seeking ped moves toward its point on the ground plane, with its height following in
  // proportion.
  for (auto& [constPed, motion] : motion_) {
    auto* ped = const_cast<CPed*>(constPed);
    if (!motion.seeking || ped->pedState != kSimPedStateSeeking) continue;
    // Only the two move states whose speeds are set below move a ped.
    if (ped->moveState != 2 && ped->moveState != 4) continue;
    game::RwV3d& pos = ped->entity.placement.pos;
    const float dx = motion.seek.x - pos.x, dy = motion.seek.y - pos.y;
    const float distance = std::sqrt(dx * dx + dy * dy);
    // 4 m/s for state 4 and 1.5 m/s for state 2.
    const float step = (ped->moveState == 4 ? 4.0f : 1.5f) * seconds;
    if (distance > 0.0f) {
      const float moved = std::min(step, distance);
      pos.x += dx / distance * moved;
      pos.y += dy / distance * moved;
      pos.z += (motion.seek.z - pos.z) * (moved / distance);
      // In the club's interior a walking ped turns to where it walks.
      if (interior_) {
        // The heading that faces the step's direction: atan2(-dx, dy) is the inverse of
        // WalkPlayer's (-sin h, cos h).
        const float heading = std::atan2(-dx, dy);
        ped->rotationCur = ped->rotationDest = heading;
        ped->entity.placement.right = {std::cos(heading), std::sin(heading), 0.0f};
        ped->entity.placement.up = {-std::sin(heading), std::cos(heading), 0.0f};
      }
    }
    // Arrives when the distance left after this step is within arriveWithin. With a distance of 2
    // m, a step of 0.75 m and arriveWithin 1.5 m, the ped stops this frame; a ped already on its
    // point stops too.
    if (distance - step <= motion.arriveWithin) {
      motion.seeking = false;
      ped->pedState = kPedStateIdle;
      ped->moveState = kPedMoveStateStill;
    }
  }
  // The game's step is counted in fiftieths of a second: a 0.02 s frame writes 1.0.
  SetTimeStep(seconds * 50.0f);
}

void ClubGame::WriteClubCallSites() {
  // Points every listed call site at its table's target, then writes the two objective byte runs.
  for (const club::ClubCallTable& table : club::kClubCallTables)
    for (uint32_t site : table.sites) game_.WriteCall(site, game::En10(table.target));
  game_.Write(club::kLeaveCarObjectiveSite, club::kLeaveCarObjectiveBytes, sizeof(club::kLeaveCarObjectiveBytes));
  game_.Write(club::kEnterAsDriverObjectiveStart, club::kEnterAsDriverObjectiveBytes,
              sizeof(club::kEnterAsDriverObjectiveBytes));
}

void ClubGame::RegisterSecurityFakes() {
  // Each pad query records its name and answers the shared padAnswer.
  const auto padQuery = [this](game::Sym s, const char* name) {
    game_.RegisterFunction<uint32_t(CPad*)>(
        At(s),
        [this, name](CPad* pad) {
          gameCalls_.push_back({name, pad, {}, 0.0f});
          return padAnswer;
        },
        name);
  };
  padQuery(game::Sym::PadQueryA, "pad A");
  padQuery(game::Sym::PadQueryB, "pad B");
  padQuery(game::Sym::PadGetWeapon, "weapon");
  padQuery(game::Sym::PadJumpJustDown, "jump");
  padQuery(game::Sym::PadExitPress, "exit press");
  padQuery(game::Sym::PadExitState, "exit state");
  game_.RegisterFunction<bool(CPed*, CEntity*, uint32_t, float, uint32_t, uint32_t)>(
      At(game::Sym::PedInflictDamage),
      [this](CPed* victim, CEntity* attacker, uint32_t weapon, float damage, uint32_t piece, uint32_t direction) {
        gameCalls_.push_back({"damage", victim, {game::AddrOf(attacker), weapon, piece, direction}, damage});
        return damageAnswer;
      },
      "ped damage");
  game_.RegisterFunction<bool(void*, CPed*, uint32_t)>(
      At(game::Sym::WeaponFireMelee),
      [this](void* weapon, CPed* shooter, uint32_t source) {
        gameCalls_.push_back({"melee", weapon, {game::AddrOf(shooter), source, 0, 0}, 0.0f});
        return meleeAnswer;
      },
      "melee fire");
  game_.RegisterFunction<uint32_t(CPed*, uint32_t, void*)>(
      At(game::Sym::PedSetObjectiveTarget),
      [this](CPed* ped, uint32_t objective, void* target) {
        gameCalls_.push_back({"objective", ped, {objective, game::AddrOf(target), 0, 0}, 0.0f});
        // Only objective 8 is also kept as an attack order.
        if (objective == 8) attackOrders_.push_back({ped, target});
        return objectiveAnswer;
      },
      "objective with a target");
  game_.RegisterFunction<void(CPed*, CPed*)>(
      At(game::Sym::PedTargetCall),
      [this](CPed* ped, CPed* target) {
        targetCalls_.push_back({ped, target});
      },
      "ped call with a target");
  game_.RegisterFunction<float(float, float, float, bool*)>(
      At(game::Sym::WorldGroundZ),
      [this](float x, float y, float z, bool* found) {
        // The interior's floor below the point when nothing else was set.
        if (!groundZ && interior_) {
          const scenario::ClubVerticalHit h = interior_->VerticalLine(x, y, z, -1000.0f, {true, false, false});
          if (found) *found = h.hit;
          return h.hit ? h.z : 0.0f;
        }
        // Otherwise it answers groundZ, or 0 with found false when groundZ is empty.
        if (found) *found = groundZ.has_value();
        return groundZ.value_or(0.0f);
      },
      "ground height");
  const auto teleport = static_cast<game::GameAddr>(game_.NewFakeFunctionAddress());
  // The teleport slot of the vtable that every pool ped shares.
  vtable_[game::kEntityTeleportSlot] = teleport;
  game_.RegisterFunction<void(CEntity*, game::RwV3d)>(
      teleport,
      [this](CEntity* entity, game::RwV3d point) {
        teleports_.push_back({entity, point});
        entity->placement.pos = point;
        // A teleported ped drops its seek, so Step does not pull it back.
        motion_.erase(reinterpret_cast<const CPed*>(entity));
      },
      "move to a point");
}

// Empties the recordings only; the pool, world membership, loads, chains, created_ and the player
// stay as they are.
void ClubGame::ClearRecords() {
  lineTests = 0;
  sceneCalls_.clear();
  hudCalls_.clear();
  renderCalls_.clear();
  particles_.clear();
  gameCalls_.clear();
  attackOrders_.clear();
  targetCalls_.clear();
  teleports_.clear();
  calls_.clear();
  blends_.clear();
  orders_.clear();
  sightCalls_.clear();
  comments_.clear();
  addPedCalls_.clear();
  modelRequests_.clear();
  specialRequests_.clear();
}

}  // namespace sim
