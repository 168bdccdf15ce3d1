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
#include <vector>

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

}  // namespace sim
