#pragma once
// The i386 signatures the plug-in calls the shared fakes with, on the
// simulator's side: each fake registered in the host call seam as a function
// of that signature whose arguments become the stack words the i386 game
// would find (a pointer whole, since the plug-in's own data lies above 4 GB
// on the host) and whose result comes back from the word the fake answers
// (a float's bits for a float result). A piece of the world adds the
// signatures of its own fakes through its adder (sim/signatures_*.cpp).
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "game/call.h"
#include "sim/scenario/world.h"
#include "sim/synthetic_game.h"

namespace sim {

template <class T>
uintptr_t Word(T v) {
  if constexpr (std::is_pointer_v<T>) {
    return reinterpret_cast<uintptr_t>(v);
  } else if constexpr (std::is_same_v<T, float>) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return bits;
  } else if constexpr (std::is_same_v<T, bool>) {
    return v ? 1u : 0u;
  } else {
    return static_cast<uint32_t>(v);
  }
}

template <class R>
R FromWord(uint32_t w) {
  if constexpr (std::is_pointer_v<R>) {
    return reinterpret_cast<R>(static_cast<uintptr_t>(w));
  } else if constexpr (std::is_same_v<R, bool>) {
    return (w & 0xFF) != 0;
  } else if constexpr (std::is_same_v<R, float>) {
    float f;
    std::memcpy(&f, &w, 4);
    return f;
  } else {
    return static_cast<R>(w);
  }
}

using Registrar = void (*)(SyntheticGame&, uint32_t, scenario::World&, int, const char*);

// The fake as a function of the signature Sig: its arguments become words,
// the first one `this` where the shared fake says thiscall.
template <class Sig>
struct Typed;
template <class R, class... A>
struct Typed<R(A...)> {
  static void Register(SyntheticGame& game, uint32_t address, scenario::World& world, int fake, const char* name) {
    const bool thiscall = scenario::FakeSpecs()[static_cast<size_t>(fake)].thiscall;
    game.RegisterFunction<R(A...)>(
        address,
        [&world, fake, thiscall](A... a) -> R {
          uintptr_t words[sizeof...(A) + 12] = {Word(a)...};
          const uintptr_t self = thiscall ? words[0] : 0;
          const uint32_t result = world.Call(fake, self, thiscall ? words + 1 : words);
          if constexpr (!std::is_void_v<R>) return FromWord<R>(result);
        },
        name);
  }
};

template <class Sig>
Registrar R() {
  return &Typed<Sig>::Register;
}

using SignatureTable = std::map<std::string, Registrar>;

// The adders of the pieces' signatures (sim/signatures_*.cpp), one a piece.
const std::vector<void (*)(SignatureTable&)>& PieceSignatureAdders();

// The signature of a fake by its name; null when none is known.
Registrar SignatureOfFake(const std::string& name);

// The game's own call of code the plug-in may have replaced (a rewritten
// call site, a jump over an entry, a vtable slot), made through the call
// seam with the signature the plug-in's code has there: `self` and the
// words become the arguments (`self` the first of them for a member call)
// and the result a word as a fake's.
using GameCaller = uint32_t (*)(uint32_t address, uintptr_t self, const uintptr_t* args);
template <class Sig>
struct TypedCall;
template <class R, class... A>
struct TypedCall<R(A...)> {
  template <size_t... I>
  static R Run(uint32_t address, const uintptr_t* words, std::index_sequence<I...>) {
    return game::CallGame<R(A...)>(static_cast<game::GameAddr>(address), ArgOf<A>(words[I])...);
  }
  template <class T>
  static T ArgOf(uintptr_t w) {
    if constexpr (std::is_pointer_v<T>) {
      return reinterpret_cast<T>(w);
    } else if constexpr (std::is_same_v<T, float>) {
      return FromWord<float>(static_cast<uint32_t>(w));
    } else {
      return static_cast<T>(static_cast<uint32_t>(w));
    }
  }
  static uint32_t Call(uint32_t address, uintptr_t self, const uintptr_t* args, bool member) {
    uintptr_t words[sizeof...(A) + 1] = {};
    size_t n = 0;
    if (member) words[n++] = self;
    for (; n < sizeof...(A); ++n) words[n] = args[member ? n - 1 : n];
    if constexpr (std::is_void_v<R>) {
      Run(address, words, std::index_sequence_for<A...>{});
      return 0;
    } else {
      return static_cast<uint32_t>(Word(Run(address, words, std::index_sequence_for<A...>{})));
    }
  }
  static uint32_t Plain(uint32_t address, uintptr_t self, const uintptr_t* args) {
    return Call(address, self, args, false);
  }
  static uint32_t Member(uint32_t address, uintptr_t self, const uintptr_t* args) {
    return Call(address, self, args, true);
  }
};
// A plain call of that signature, or a member call whose first argument is `this`.
template <class Sig>
GameCaller C() {
  return &TypedCall<Sig>::Plain;
}
template <class Sig>
GameCaller CThis() {
  return &TypedCall<Sig>::Member;
}
using CallerTable = std::map<std::string, GameCaller>;
// The adders of the pieces' game calls (sim/signatures_*.cpp), beside the
// signature adders.
const std::vector<void (*)(CallerTable&)>& PieceCallerAdders();
// The caller of a game call by its name; null when none is known.
GameCaller CallerOfGameCall(const std::string& name);

}  // namespace sim
