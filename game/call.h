#pragma once
// The call seam: every call into game code and every code address the
// plug-in writes into the game goes through here.
//
// In the DLL a game address is cast to a function pointer of the game's
// calling convention and called. On the host the address is looked up in a
// registry of fake game functions that the synthetic game installed at that
// very address; calling an address without a fake aborts the test loudly.
#include <cstdint>
#include <utility>

#include "game/game_addr.h"

#if !defined(_WIN32)
#include <functional>
#include <memory>
#include <typeinfo>
#endif

namespace game {

#if defined(_WIN32)

template <class Sig>
struct FnTypes;
template <class R, class... A>
struct FnTypes<R(A...)> {
  using Cdecl = R(QL_CDECL*)(A...);
  using Thiscall = R(QL_THISCALL*)(A...);
  using Stdcall = R(QL_STDCALL*)(A...);
};

template <class Sig, class... Args>
inline decltype(auto) CallGame(GameAddr fn, Args&&... args) {
  return reinterpret_cast<typename FnTypes<Sig>::Cdecl>(static_cast<uintptr_t>(fn))(std::forward<Args>(args)...);
}

// The first parameter of Sig is the object passed in ecx.
template <class Sig, class... Args>
inline decltype(auto) CallGameThis(GameAddr fn, Args&&... args) {
  return reinterpret_cast<typename FnTypes<Sig>::Thiscall>(static_cast<uintptr_t>(fn))(std::forward<Args>(args)...);
}

template <class Sig, class... Args>
inline decltype(auto) CallGameStd(GameAddr fn, Args&&... args) {
  return reinterpret_cast<typename FnTypes<Sig>::Stdcall>(static_cast<uintptr_t>(fn))(std::forward<Args>(args)...);
}

// The value written into a vtable slot or a call displacement for a hook.
template <class F>
inline GameAddr CodeAddress(F* fn) {
  return static_cast<GameAddr>(reinterpret_cast<uintptr_t>(fn));
}

#else  // host

namespace seam {

struct Entry {
  const std::type_info* signature = nullptr;
  std::shared_ptr<void> function;  // a std::function<Sig>
  const char* name = "";
};

void Register(GameAddr address, const std::type_info& signature, std::shared_ptr<void> function, const char* name);
void Unregister(GameAddr address);
// Copies the entry at the address; false when there is none.
bool Find(GameAddr address, Entry& out);
[[noreturn]] void Fail(GameAddr address, const char* what, const char* signature);
// The fake address a plug-in function already has while its entry stands;
// 0 when it has none.
GameAddr KnownCodeAddress(const void* fn);
// The fake address of a plug-in function, allocated on first request.
GameAddr AddressOfCode(const void* fn, const std::type_info& signature, std::shared_ptr<void> function,
                       bool& created);
// Forgets every fake game function (not the plug-in's code addresses).
void ResetGameFunctions();

template <class R, class... A>
R Invoke(GameAddr fn, A... args) {
  Entry e;
  if (!Find(fn, e)) Fail(fn, "no fake game function at", typeid(R(A...)).name());
  if (*e.signature != typeid(R(A...))) Fail(fn, "signature mismatch calling", typeid(R(A...)).name());
  return (*static_cast<std::function<R(A...)>*>(e.function.get()))(args...);
}

template <class Sig>
struct Caller;
template <class R, class... A>
struct Caller<R(A...)> {
  template <class... Args>
  static R Call(GameAddr fn, Args&&... args) {
    return Invoke<R, A...>(fn, static_cast<A>(std::forward<Args>(args))...);
  }
};

}  // namespace seam

template <class Sig, class... Args>
inline decltype(auto) CallGame(GameAddr fn, Args&&... args) {
  return seam::Caller<Sig>::Call(fn, std::forward<Args>(args)...);
}
template <class Sig, class... Args>
inline decltype(auto) CallGameThis(GameAddr fn, Args&&... args) {
  return seam::Caller<Sig>::Call(fn, std::forward<Args>(args)...);
}
template <class Sig, class... Args>
inline decltype(auto) CallGameStd(GameAddr fn, Args&&... args) {
  return seam::Caller<Sig>::Call(fn, std::forward<Args>(args)...);
}

template <class R, class... A>
inline GameAddr CodeAddress(R (*fn)(A...)) {
  // Checks that a slot still holds a hook ask for its address every so
  // often: the wrapper is made only the first time.
  if (const GameAddr known = seam::KnownCodeAddress(reinterpret_cast<const void*>(fn))) return known;
  bool created = false;
  auto wrapped = std::make_shared<std::function<R(A...)>>(fn);
  return seam::AddressOfCode(reinterpret_cast<const void*>(fn), typeid(R(A...)), wrapped, created);
}

// Installs a fake game function at an address (host only).
template <class Sig>
inline void RegisterGameFunction(GameAddr address, std::function<Sig> fn, const char* name = "") {
  seam::Register(address, typeid(Sig), std::make_shared<std::function<Sig>>(std::move(fn)), name);
}

#endif

// Memory that game code addresses (values that rewritten operands point at,
// anything whose address is written into game memory): below 4 GB on every
// platform, never freed.
void* AllocateLow(size_t size, size_t align = 16);

}  // namespace game
