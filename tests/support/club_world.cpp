#include "tests/support/club_world.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "core/state.h"
#include "game/addresses.h"
#include "game/code.h"
#include "platform/host/host_diagnostics.h"
#include "platform/host/system_host.h"
#include "profiles/verified_build.h"
#include "tests/support/plugin_state.h"

namespace clubworld {

namespace {

constexpr uintptr_t kVcmpBase = 0x10000000;
constexpr uint8_t kFreeFlag = game::kPoolSlotFree;

uintptr_t At(game::Sym s) { return game::En10(s); }

template <class T>
void WriteAt(void* base, int32_t offset, T value) {
  std::memcpy(static_cast<uint8_t*>(base) + offset, &value, sizeof(T));
}

template <class T>
T ReadAt(const void* base, int32_t offset) {
  T value;
  std::memcpy(&value, static_cast<const uint8_t*>(base) + offset, sizeof(T));
  return value;
}

}  // namespace

ClubWorld::ClubWorld(int32_t slots) : game_(sim::Build::En10), slots_(slots) {
  profiles::Verified().IsRetailExecutable = true;
  folder_ = testing_support::FreshFolder();
  core::Core().PluginLog = folder_ + "Quorlatine.log";

  entries_ = static_cast<uint8_t*>(game_.Allocate(static_cast<size_t>(slots) * game::kPedPoolEntrySize));
  flags_ = static_cast<uint8_t*>(game_.Allocate(static_cast<size_t>(slots)));
  std::memset(flags_, kFreeFlag, static_cast<size_t>(slots));
  pool_ = static_cast<game::Pool*>(game_.Allocate(sizeof(game::Pool)));
  pool_->entries.set(entries_);
  pool_->flags.set(flags_);
  pool_->size = slots;
  game_.WriteU32(At(game::Sym::PedPool), game::AddrOf(pool_));
  UseMovedLayout(false);

  const auto idle = [this](int n) {
    return std::function<void(CPed*)>([this, n](CPed* ped) { Record("idle " + std::to_string(n), ped); });
  };
  game_.RegisterFunction<void(CPed*)>(At(game::Sym::PedIdleRoutine1), idle(1), "idle routine 1");
  game_.RegisterFunction<void(CPed*)>(At(game::Sym::PedIdleRoutine2), idle(2), "idle routine 2");
  game_.RegisterFunction<void(CPed*)>(At(game::Sym::PedIdleRoutine3), idle(3), "idle routine 3");
  game_.RegisterFunction<void(CEntity*)>(
      At(game::Sym::WorldRemove),
      [this](CEntity* entity) {
        Record("remove", entity);
        if (auto fault = std::exchange(removalFault_, std::nullopt)) platform::host::RaiseFault(*fault);
      },
      "world removal");

  vtable_ = static_cast<uint32_t*>(game_.Allocate(4 * 4));
  destructor_ = static_cast<game::GameAddr>(game_.NewFakeFunctionAddress());
  vtable_[kDeletingDestructorSlot] = destructor_;
  game_.RegisterFunction<void*(CEntity*, uint32_t)>(
      destructor_,
      [this](CEntity* entity, uint32_t flags) -> void* {
        Record("delete " + std::to_string(flags), entity);
        if (auto fault = std::exchange(destructorFault_, std::nullopt)) platform::host::RaiseFault(*fault);
        return entity;
      },
      "deleting destructor");

  game_.RegisterFunction<CAnimBlendAssociation*(game::RwObjectHeader*, int32_t, int32_t, float)>(
      At(game::Sym::AnimBlend),
      [this](game::RwObjectHeader* clump, int32_t group, int32_t anim, float blendSpeed) {
        return Blend(clump, group, anim, blendSpeed);
      },
      "blend");
  game_.RegisterFunction<CAnimBlendAssociation*(game::RwObjectHeader*)>(
      At(game::Sym::AnimFirstAssociation),
      [this](game::RwObjectHeader* clump) -> CAnimBlendAssociation* {
        auto it = chains_.find(clump);
        return it == chains_.end() || it->second.empty() ? nullptr : it->second.front();
      },
      "first association");
}

ClubWorld::~ClubWorld() {
  LoadVcmp(false);
  core::Core().PluginLog.clear();
}

CPed* ClubWorld::AddPed(int16_t model) {
  for (int32_t i = 0; i < slots_; ++i) {
    if (!(flags_[i] & kFreeFlag)) continue;
    flags_[i] = static_cast<uint8_t>(((flags_[i] & 0x7F) + 1) & 0x7F);
    uint8_t* at = entries_ + static_cast<size_t>(i) * game::kPedPoolEntrySize;
    std::memset(at, 0, game::kPedPoolEntrySize);
    auto* ped = reinterpret_cast<CPed*>(at);
    ped->entity.vtable = game::AddrOf(vtable_);
    auto* clump = static_cast<game::RwObjectHeader*>(game_.Allocate(sizeof(game::RwObjectHeader)));
    clump->type = game::kRwClump;
    ped->entity.rwObject.set(clump);
    ped->entity.modelIndex = model;
    ped->pedType = 4;
    SetHealth(ped, 100.0f);
    return ped;
  }
  return nullptr;
}

int32_t ClubWorld::IndexOf(const CPed* ped) const {
  return static_cast<int32_t>((reinterpret_cast<const uint8_t*>(ped) - entries_) / game::kPedPoolEntrySize);
}

int32_t ClubWorld::HandleOf(const CPed* ped) const {
  const int32_t index = IndexOf(ped);
  return game::PoolHandle(index, flags_[index]);
}

CPed* ClubWorld::PedAt(int32_t index) const {
  return reinterpret_cast<CPed*>(entries_ + static_cast<size_t>(index) * game::kPedPoolEntrySize);
}

void ClubWorld::FreeSlot(const CPed* ped) { flags_[IndexOf(ped)] |= kFreeFlag; }

void ClubWorld::ReuseSlot(const CPed* ped) {
  FreeSlot(ped);
  const int32_t index = IndexOf(ped);
  flags_[index] = static_cast<uint8_t>(((flags_[index] & 0x7F) + 1) & 0x7F);
}

void ClubWorld::RemovePool() { game_.WriteU32(At(game::Sym::PedPool), 0); }

void ClubWorld::SetOperands(int32_t health, int32_t fire, int32_t fire2) {
  game_.WriteU32(At(game::Sym::PedHealthOperand), static_cast<uint32_t>(health));
  game_.WriteU32(At(game::Sym::PedFireOperand), static_cast<uint32_t>(fire));
  game_.WriteU32(At(game::Sym::PedFireOperand2), static_cast<uint32_t>(fire2));
}

void ClubWorld::UseMovedLayout(bool moved) {
  healthOffset_ = moved ? kPedFireOffsetStock : kPedHealthOffsetStock;
  fireOffset_ = moved ? kPedHealthOffsetStock : kPedFireOffsetStock;
  SetOperands(healthOffset_, fireOffset_, fireOffset_);
}

void ClubWorld::LoadVcmp(bool loaded) {
  if (loaded)
    platform::host::RegisterLoadedModule(L"vcmp-game.dll", kVcmpBase);
  else
    platform::host::ForgetLoadedModule(L"vcmp-game.dll");
}

void ClubWorld::SetHealth(CPed* ped, float health) { WriteAt(ped, healthOffset_, health); }
float ClubWorld::Health(const CPed* ped) const { return ReadAt<float>(ped, healthOffset_); }
void ClubWorld::SetFire(CPed* ped, uint32_t fire) { WriteAt(ped, fireOffset_, fire); }
uint32_t ClubWorld::Fire(const CPed* ped) const { return ReadAt<uint32_t>(ped, fireOffset_); }

CFire* ClubWorld::AddFire(const void* burning) {
  auto* fire = static_cast<CFire*>(game_.Allocate(sizeof(CFire)));
  fire->entity.raw = game::AddrOf(burning);
  return fire;
}

void ClubWorld::MakeUnreadable(uintptr_t address) {
  const uintptr_t page = address & ~(platform::kPageSize - 1);
  if (page < sim::kImageBase || page >= sim::kImageEnd) {
    std::fprintf(stderr, "club world: only pages of the game image are made unreadable\n");
    std::abort();
  }
  game_.Uncommit(page, platform::kPageSize);
}

void ClubWorld::Record(const std::string& call, const void* object) {
  calls_.push_back(call);
  if (onCall) onCall(call, object);
}

CAnimBlendAssociation* ClubWorld::AddAssociation(CPed* ped, uint16_t group, int16_t anim, uint16_t flags,
                                                 float blendAmount, float blendDelta) {
  auto* a = static_cast<CAnimBlendAssociation*>(game_.Allocate(sizeof(CAnimBlendAssociation)));
  a->groupId = group;
  a->animId = anim;
  a->flags = flags;
  a->blendAmount = blendAmount;
  a->blendDelta = blendDelta;
  const game::RwObjectHeader* clump = ped->entity.rwObject.get();
  chains_[clump].push_back(a);
  Relink(clump);
  return a;
}

std::vector<CAnimBlendAssociation*> ClubWorld::Chain(const CPed* ped) const {
  auto it = chains_.find(ped->entity.rwObject.get());
  return it == chains_.end() ? std::vector<CAnimBlendAssociation*>{} : it->second;
}

CAnimBlendHierarchy* ClubWorld::AddHierarchy(float length) {
  auto* h = static_cast<CAnimBlendHierarchy*>(game_.Allocate(sizeof(CAnimBlendHierarchy)));
  h->totalLength = length;
  return h;
}

void ClubWorld::Relink(const game::RwObjectHeader* clump) {
  std::vector<CAnimBlendAssociation*>& chain = chains_[clump];
  for (size_t i = 0; i < chain.size(); ++i)
    chain[i]->link = i + 1 < chain.size() ? game::AddrOf(chain[i + 1]) + kAnimLinkOffset : 0;
}

CAnimBlendAssociation* ClubWorld::Blend(game::RwObjectHeader* clump, int32_t group, int32_t anim, float blendSpeed) {
  blends_.push_back({clump, group, anim, blendSpeed});
  if (blendAnswersNull) return nullptr;
  std::vector<CAnimBlendAssociation*>& chain = chains_[clump];
  for (CAnimBlendAssociation* a : chain)
    if (a->groupId == group && a->animId == anim) return a;
  auto* a = static_cast<CAnimBlendAssociation*>(game_.Allocate(sizeof(CAnimBlendAssociation)));
  a->groupId = static_cast<uint16_t>(group);
  a->animId = static_cast<int16_t>(anim);
  a->speed = 1.0f;
  if (blendLength) a->hierarchy.set(AddHierarchy(*blendLength));
  chain.push_back(a);
  Relink(clump);
  return a;
}

std::vector<std::string> ClubWorld::Log() const {
  std::vector<std::string> out;
  for (const std::string& line : testing_support::Lines(testing_support::ReadText(folder_ + "Quorlatine.log")))
    out.push_back(testing_support::AfterTick(line));
  return out;
}

}  // namespace clubworld
