#pragma once
// Addresses and pointer fields of the game, the same size in the 32-bit DLL
// and in the 64-bit host tests (whose game objects all lie below 4 GB).
#include <cstdint>
#include <cstring>

#if defined(_WIN32) && defined(__i386__)
#define QL_THISCALL __attribute__((thiscall))
#define QL_CDECL __attribute__((cdecl))
#define QL_STDCALL __attribute__((stdcall))
#define QL_FASTCALL __attribute__((fastcall))
#else
#define QL_THISCALL
#define QL_CDECL
#define QL_STDCALL
#define QL_FASTCALL
#endif

namespace game {

// A 32-bit address in the game's process, before or after rebasing as the
// caller says.
using GameAddr = uint32_t;

inline GameAddr AddrOf(const void* p) { return static_cast<GameAddr>(reinterpret_cast<uintptr_t>(p)); }

template <class T>
inline T* PtrAt(GameAddr a) {
  return reinterpret_cast<T*>(static_cast<uintptr_t>(a));
}

// A 4-byte pointer field inside a game structure.
template <class T>
struct Ptr32 {
  uint32_t raw;

  T* get() const { return reinterpret_cast<T*>(static_cast<uintptr_t>(raw)); }
  T* operator->() const { return get(); }
  explicit operator bool() const { return raw != 0; }
  void set(const T* p) { raw = AddrOf(p); }
};
static_assert(sizeof(Ptr32<int>) == 4);

// Unaligned reads and writes of game memory; the caller has checked the range.
template <class T>
inline T ReadGame(uintptr_t at) {
  T v;
  std::memcpy(&v, reinterpret_cast<const void*>(at), sizeof(T));
  return v;
}

template <class T>
inline void WriteGame(uintptr_t at, T v) {
  std::memcpy(reinterpret_cast<void*>(at), &v, sizeof(T));
}

}  // namespace game
