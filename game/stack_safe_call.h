#pragma once
// Member calls into game routines whose stack form is in doubt. Every other
// call into the game keeps its checked form (game/call.h); a routine is
// called this way only when it is listed below with the reason.
#include <cstdint>
#include <type_traits>

#include "game/addresses.h"
#include "game/call.h"
#include "game/game_addr.h"

#if defined(_WIN32) && defined(__i386__)
#include "game/stack_safe_call_i386.h"
#endif

namespace game {

// The routines called in the stack-safe form, each with why.
inline constexpr Sym kStackSafeCalls[] = {
    // The vehicle routine that takes its driver out: public references of
    // the 1.0 EN executable disagree on whether it takes one bool argument
    // (and removes it, ret 4) or none (plain ret). It is given a 0 word,
    // which reads as false where the routine reads a bool, and the call
    // works with either form.
    Sym::VehicleRemoveDriver,
    // The first ped routine of a driver set on its feet: the same dispute,
    // one bool argument or none. It is given the 0 it takes where it takes
    // one, and the call works with either form.
    Sym::PedOutOfCarRoutine1,
};

constexpr bool IsStackSafeCall(Sym s) {
  for (Sym listed : kStackSafeCalls)
    if (listed == s) return true;
  return false;
}

namespace stack_safe {
template <class Sig>
struct Shape : std::false_type {};
// A member routine without a result that takes at most one word beside its
// object.
template <class Object>
struct Shape<void(Object*)> : std::true_type {};
template <class Object, class Word>
struct Shape<void(Object*, Word)>
    : std::bool_constant<(std::is_integral_v<Word> || std::is_enum_v<Word>)&&sizeof(Word) <= 4> {};
}  // namespace stack_safe

// A thiscall of the listed routine `S` as `Sig` names it. In the DLL the
// object goes in ecx and one word on the stack (Sig's argument, or 0 where
// Sig names none), and the plug-in's stack comes back as it was whether the
// routine removes that word or not. On the host the call goes through the
// call seam as Sig, like any other.
template <Sym S, class Sig, class Object, class... Args>
inline void CallGameThisStackSafe(Object* object, Args... args) {
  static_assert(IsStackSafeCall(S), "a routine called in the stack-safe form is listed in kStackSafeCalls");
  static_assert(stack_safe::Shape<Sig>::value, "the stack-safe form calls a member routine with at most one word");
  static_assert(sizeof...(Args) <= 1);
  const auto routine = static_cast<GameAddr>(Resolve(S));
#if defined(_WIN32) && defined(__i386__)
  uint32_t word = 0;
  ((word = static_cast<uint32_t>(args)), ...);
  i386::ThisCallKeepingStack(routine, AddrOf(object), word);
#else
  CallGameThis<Sig>(routine, object, args...);
#endif
}

}  // namespace game
