/*
 * Hooks the five game events by pointing the displacement of each event's E8 call sites at a stub
 * that runs the event's before list, calls the game function the site used to reach, then runs the
 * after list. The first handler registration calls EnsureInstalled, which checks every site of the
 * running build before one patch plan rewrites them all. The plan stores each original destination
 * in g_original, where the stubs and OriginalEventTarget read it.
 */
#include "game/events.h"

#include "game/addresses.h"
#include "game/call.h"
#include "game/patch.h"
#include "game/version.h"
#include "platform/memory.h"

namespace game {

constinit GameEvent<> gameProcessEvent{EventId::GameProcess};
constinit GameEvent<> drawingEvent{EventId::Drawing};
constinit GameEvent<> drawHudEvent{EventId::DrawHud};
constinit GameEvent<CPed*> pedRenderEvent{EventId::PedRender};
constinit GameEvent<> menuManagerEvent{EventId::MenuManager};

namespace {

// One original call destination per event and site, filled in when the patch plan applies; 0 while
// that site is not hooked.
GameAddr g_original[kEventCount][kMaxEventSites] = {};

// Ev picks the event: GameProcess and Drawing by name, any other value drawHudEvent. The original
// is read from g_original at call time, so it is already stored by the time the patched call can
// reach the stub.
template <int Ev, int Site>
void QL_CDECL PlainStub() {
  auto& ev = Ev == int(EventId::GameProcess) ? gameProcessEvent
             : Ev == int(EventId::Drawing)   ? drawingEvent
                                              : drawHudEvent;
  ev.RunBefore();
  CallGame<void()>(static_cast<GameAddr>(g_original[Ev][Site]));
  ev.RunAfter();
}

// Declared thiscall so that the ped arriving in ecx reaches the handlers and the original call
// unchanged.
template <int Site>
void QL_THISCALL PedRenderStub(CPed* ped) {
  pedRenderEvent.RunBefore(ped);
  CallGameThis<void(CPed*)>(static_cast<GameAddr>(g_original[int(EventId::PedRender)][Site]), ped);
  pedRenderEvent.RunAfter(ped);
}

// Instantiated once per site, because the menu manager has two call sites and each stub must
// return to its own original.
template <int Site>
void QL_THISCALL MenuManagerStub(void* menuManager) {
  menuManagerEvent.RunBefore();
  CallGameThis<void(void*)>(static_cast<GameAddr>(g_original[int(EventId::MenuManager)][Site]), menuManager);
  menuManagerEvent.RunAfter();
}

// Events with one site ignore site and get stub 0; for MenuManager any site other than 0 gets stub
// 1; an unknown id gives 0.
GameAddr StubFor(EventId id, size_t site) {
  switch (id) {
    case EventId::GameProcess:
      return CodeAddress(&PlainStub<int(EventId::GameProcess), 0>);
    case EventId::Drawing:
      return CodeAddress(&PlainStub<int(EventId::Drawing), 0>);
    case EventId::DrawHud:
      return CodeAddress(&PlainStub<int(EventId::DrawHud), 0>);
    case EventId::PedRender:
      return CodeAddress(&PedRenderStub<0>);
    case EventId::MenuManager:
      return site == 0 ? CodeAddress(&MenuManagerStub<0>) : CodeAddress(&MenuManagerStub<1>);
    default:
      return 0;
  }
}

// True only when the whole range from p to p + n lies inside one readable region, so reading the
// call bytes cannot run past the region's end.
bool IsCommittedCode(uintptr_t p, size_t n) {
  platform::MemoryRegionInfo info;
  if (!platform::QueryMemory(p, info) || !platform::IsReadableProtection(info.state, info.protect)) return false;
  return p + n <= info.base + info.size;
}

}  // namespace

// Any build other than the two known versions gets count 0, which EnsureInstalled reports as
// NoSites.
EventSites SitesOfEvent(EventId id, int gameVersion) {
  EventSites s;
  if (gameVersion != kGameVersion10En && gameVersion != kGameVersionSteam) return s;
  auto at = [&](Sym site) { s.site[s.count++] = SymbolAddress(site, gameVersion); };
  switch (id) {
    case EventId::GameProcess: at(Sym::GameProcessEventSite); break;
    case EventId::Drawing: at(Sym::DrawingEventSite); break;
    case EventId::DrawHud: at(Sym::DrawHudEventSite); break;
    case EventId::PedRender:
      at(Sym::PedRenderEventSite);
      s.thiscall = true;
      break;
    case EventId::MenuManager:
      at(Sym::MenuManagerEventSite);
      at(Sym::MenuManagerEventSite2);
      s.thiscall = true;
      break;
    default: break;
  }
  return s;
}

void GameEventBase::EnsureInstalled() {
  if (state_ != EventHookState::NotInstalled) return;
  EventSites sites = SitesOfEvent(id_, QueryGameVersion());
  // The refusal is set before any check so that every early return leaves a refused state; later
  // registrations then skip installation because the state is no longer NotInstalled.
  state_ = EventHookState::Refused;
  refusal_ = EventRefusal::NoSites;
  if (sites.count == 0) return;
  // Every site must hold an E8 call before any is written, and either every
  // site of the event is hooked or none is.
  PatchPlan plan;
  for (size_t i = 0; i < sites.count; ++i) {
    uintptr_t p = RebaseGameAddress(sites.site[i]);
    if (!IsCommittedCode(p, kCallLength) || ReadGame<uint8_t>(p) != kCallOpcode) {
      refusal_ = EventRefusal::NoCallAtSite;
      refusedSite_ = sites.site[i];
      return;
    }
    // Only recorded here; nothing is written until Apply, so a failing check at a later site
    // leaves the earlier sites untouched.
    plan.AddCall(p, StubFor(id_, i), &g_original[size_t(id_)][i]);
  }
  if (!plan.Apply()) {
    refusal_ = EventRefusal::NotWritable;
    return;
  }
  state_ = EventHookState::Installed;
  refusal_ = EventRefusal::None;
}

const char* EventLogName(EventId id) {
  switch (id) {
    case EventId::GameProcess: return "game process";
    case EventId::Drawing: return "drawing";
    case EventId::DrawHud: return "HUD";
    case EventId::PedRender: return "ped render";
    case EventId::MenuManager: return "menu manager";
    default: return "unknown";
  }
}

// Zeroing the counts makes the old handler entries unreachable without clearing them.
void GameEventBase::ResetForTest() {
  state_ = EventHookState::NotInstalled;
  refusal_ = EventRefusal::None;
  refusedSite_ = 0;
  beforeCount_ = 0;
  afterCount_ = 0;
  for (auto& s : g_original[size_t(id_)]) s = 0;
}

// Any id past PedRender, Count included, returns the menu manager event.
GameEventBase& EventById(EventId id) {
  switch (id) {
    case EventId::GameProcess:
      return gameProcessEvent;
    case EventId::Drawing:
      return drawingEvent;
    case EventId::DrawHud:
      return drawHudEvent;
    case EventId::PedRender:
      return pedRenderEvent;
    default:
      return menuManagerEvent;
  }
}

// An id or site out of range returns 0 instead of reading past the table.
uintptr_t OriginalEventTarget(EventId id, size_t site) {
  if (size_t(id) >= kEventCount || site >= kMaxEventSites) return 0;
  return g_original[size_t(id)][site];
}

}  // namespace game
