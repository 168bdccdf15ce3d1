#pragma once
// The synthetic game: the game image range mapped at its real addresses in
// the test process, with the regions, protections, bytes and fake functions
// that a test lays out, and the events fired the way the game fires them.
// One instance at a time per process.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "game/call.h"
#include "game/events.h"
#include "game/game_addr.h"
#include "platform/host/host_platform.h"

namespace sim {

enum class Build { En10, Steam, En11, Unknown };

const char* BuildName(Build b);

constexpr uintptr_t kImageBase = 0x400000;
constexpr uintptr_t kImageEnd = 0xC00000;   // exclusive
constexpr uintptr_t kCodeEnd = 0x698000;    // code pages end here, data follows
// Fake game functions that the synthetic game itself provides live here,
// inside the image but above every address the executable profiles name.
constexpr uintptr_t kFakeCodeBase = 0xB80000;
// The page of CDraw::ms_fFOV (0x696658): data that the game writes, below
// kCodeEnd.
constexpr uintptr_t kFovDataPage = 0x696000;

class SyntheticGame {
 public:
  explicit SyntheticGame(Build build = Build::En10);
  ~SyntheticGame();
  SyntheticGame(const SyntheticGame&) = delete;
  SyntheticGame& operator=(const SyntheticGame&) = delete;

  Build build() const { return build_; }
  int version() const;

  // Raw access to the image at game addresses (not rebased: the synthetic
  // image is loaded at its preferred base).
  uint8_t* At(uintptr_t address) const { return reinterpret_cast<uint8_t*>(address); }
  void Write(uintptr_t address, std::initializer_list<uint8_t> bytes);
  void Write(uintptr_t address, const void* bytes, size_t n);
  void WriteU32(uintptr_t address, uint32_t v);
  void WriteU16(uintptr_t address, uint16_t v);
  uint32_t ReadU32(uintptr_t address) const;
  // Writes an E8 call at site that reaches target.
  void WriteCall(uintptr_t site, uintptr_t target);
  std::vector<uint8_t> Snapshot() const;  // the whole image

  // Memory layout controls.
  void SetRegion(uintptr_t address, size_t size, uint32_t state, uint32_t protect);
  void Uncommit(uintptr_t address, size_t size);
  void FailProtection(uintptr_t address);

  // Fake game functions.
  template <class Sig>
  void RegisterFunction(uintptr_t address, std::function<Sig> fn, const char* name = "") {
    game::RegisterGameFunction<Sig>(static_cast<game::GameAddr>(address), std::move(fn), name);
  }
  // A fresh fake code address inside the image (for a function the test names).
  uintptr_t NewFakeFunctionAddress();

  // Game objects below 4 GB, zero-filled, registered as readable memory.
  void* Allocate(size_t size, size_t align = 16);

  // Fires one event the way the game does: calls the E8 at each of its sites.
  void FireEvent(game::EventId id, void* subject = nullptr);
  // One frame in the game's order: menu manager, game process, drawing, ped
  // renders (one per ped given), HUD.
  void RunFrame(const std::vector<void*>& peds = {});
  // The same frame with the scene's entity renders drawn in the drawing pass,
  // after the drawing event and before the ped renders.
  void RunFrame(const std::vector<void*>& peds, const std::function<void()>& drawScene);
  // Which original event targets ran, in order (names of the fakes).
  std::vector<std::string>& CallLog() { return callLog_; }

 private:
  void LayOutImage();
  Build build_;
  uintptr_t nextFake_ = kFakeCodeBase;
  std::vector<std::string> callLog_;
};

}  // namespace sim
