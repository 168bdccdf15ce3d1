#pragma once
// How hooks and frame handlers reach the plug-in's state. The plug-in object
// owns one state record per subsystem and binds each here when it is built;
// a subsystem reads its record through its own accessor (beat::Beat(),
// bounce::Bounce(), ...), which is a plain load of this pointer. The game
// calls the hooks only after the object is built, and it lives until the
// process ends.
namespace core {

template <class State>
class BoundState {
 public:
  static State& Get() { return *bound_; }
  static bool IsBound() { return bound_ != nullptr; }
  static void Bind(State* state) { bound_ = state; }

 private:
  static inline constinit State* bound_ = nullptr;
};

}  // namespace core
