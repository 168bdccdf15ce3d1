#pragma once
// The five game events the plug-in is driven by. Each keeps a "before" list run
// ahead of the hooked game call and an "after" list run behind it, each in
// registration order. The first registration on an event installs its hook:
// every call site of the event is verified to hold an E8 call and its
// displacement is pointed at a stub that runs the lists around the original.
#include <cstddef>
#include <cstdint>

#include "game/game_addr.h"

struct CPed;

namespace game {

enum class EventId : uint8_t { GameProcess = 0, Drawing, DrawHud, PedRender, MenuManager, Count };

constexpr size_t kEventCount = static_cast<size_t>(EventId::Count);
constexpr size_t kMaxEventSites = 2;
constexpr size_t kMaxEventHandlers = 8;

// The call sites of an event in the running build (not rebased); count 0 on a
// build without them.
struct EventSites {
  GameAddr site[kMaxEventSites] = {};
  size_t count = 0;
  bool thiscall = false;  // the hooked call passes an object in ecx
};
EventSites SitesOfEvent(EventId id, int gameVersion);

// How the event is named in the log.
const char* EventLogName(EventId id);

enum class EventHookState : uint8_t { NotInstalled, Installed, Refused };
// Why the hook of an event was refused. The sites of an event are hooked all
// together or not at all, so a refusal leaves every one of them untouched.
enum class EventRefusal : uint8_t {
  None,
  NoSites,       // the running build has no call site for it
  NoCallAtSite,  // a site holds no E8 call (another module may have rewritten it)
  NotWritable,   // the sites could not be made writable
};

class GameEventBase {
 public:
  explicit constexpr GameEventBase(EventId id) : id_(id) {}
  EventId Id() const { return id_; }
  EventHookState HookState() const { return state_; }
  // Set with a Refused state: why, and for NoCallAtSite the site (a game
  // address of the running build, not rebased); 0 otherwise.
  EventRefusal Refusal() const { return refusal_; }
  GameAddr RefusedSite() const { return refusedSite_; }
  size_t BeforeCount() const { return beforeCount_; }
  size_t AfterCount() const { return afterCount_; }
  // Forgets handlers and hook state (host tests only).
  void ResetForTest();

 protected:
  void EnsureInstalled();
  EventId id_;
  EventHookState state_ = EventHookState::NotInstalled;
  EventRefusal refusal_ = EventRefusal::None;
  GameAddr refusedSite_ = 0;
  size_t beforeCount_ = 0;
  size_t afterCount_ = 0;
};

template <class... Args>
class GameEvent : public GameEventBase {
 public:
  using Handler = void (*)(Args...);
  explicit constexpr GameEvent(EventId id) : GameEventBase(id) {}

  // False when the list is full; the handler is then not registered.
  bool AddBefore(Handler h) {
    EnsureInstalled();
    if (beforeCount_ >= kMaxEventHandlers) return false;
    before_[beforeCount_++] = h;
    return true;
  }
  bool AddAfter(Handler h) {
    EnsureInstalled();
    if (afterCount_ >= kMaxEventHandlers) return false;
    after_[afterCount_++] = h;
    return true;
  }
  void RunBefore(Args... a) const {
    for (size_t i = 0; i < beforeCount_; ++i) before_[i](a...);
  }
  void RunAfter(Args... a) const {
    for (size_t i = 0; i < afterCount_; ++i) after_[i](a...);
  }
  Handler BeforeAt(size_t i) const { return before_[i]; }
  Handler AfterAt(size_t i) const { return after_[i]; }

 private:
  Handler before_[kMaxEventHandlers] = {};
  Handler after_[kMaxEventHandlers] = {};
};

extern GameEvent<> gameProcessEvent;
extern GameEvent<> drawingEvent;
extern GameEvent<> drawHudEvent;
extern GameEvent<CPed*> pedRenderEvent;
extern GameEvent<> menuManagerEvent;

GameEventBase& EventById(EventId id);

// The game call that a site reached before its hook was installed (rebased),
// 0 when the site is not hooked.
uintptr_t OriginalEventTarget(EventId id, size_t site);

}  // namespace game
