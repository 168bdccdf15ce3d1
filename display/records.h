#pragma once
// The display features' plain records: the widescreen correction's values,
// state and site tables, and the window-mode guard's state.
#include <cstdint>
#include <span>

namespace display {

// ---- widescreen correction ----

constexpr float kStockHudScaleX = 0.0015625f;  // 1/640
constexpr float kStockAspect = 1.3333334f;     // 4:3
constexpr float kStockFov = 45.0f;

// The three values the rewritten game operands read. They stay at one
// address for the life of the process: the operands hold that address.
struct WidescreenValues {
  float hudScaleX = kStockHudScaleX;
  float correctedFov = kStockFov;
  float aspect = kStockAspect;
};

struct WidescreenState {
  // Allocated below 4 GB at the first install; never freed.
  WidescreenValues* values = nullptr;
  // What answers until then.
  WidescreenValues unplaced;
  bool settingsRead = false;
  bool widescreenOn = true;
  bool installed = false;
  bool unavailable = false;
  bool disengaged = false;
  bool allVerifiedLogged = false;
  bool hudOn = true;
  bool viewOn = true;
  uint32_t frameCounter = 0;
  uint64_t installTimeMs = 0;
  uint64_t vcmpFirstSeenMs = 0;
  int32_t lastLoggedWidth = -1;
  int32_t lastLoggedHeight = -1;
  bool lastLoggedActive = false;
};

// A run of HUD operands that read one 1/640 constant of the game.
struct WidescreenSiteGroup {
  uint32_t constant;  // the address the operands hold
  uint32_t count;     // how many of the HUD sites belong to the group, in order
  const char* description;
};

// Every code site the correction checks and writes, as 1.0 EN addresses
// (rebased when used). Tests hand their own spans to the checks.
struct WidescreenTables {
  std::span<const WidescreenSiteGroup> groups;
  std::span<const uint32_t> hudSites;  // the groups' sites, group after group
  std::span<const uint32_t> fovSites;
  std::span<const uint32_t> aspectCalls;
  std::span<const uint32_t> vcmpPatchSites;
  uint32_t hudSiteTotal = 0;  // how many HUD sites the checks must pass
};

// ---- window-mode guard ----

struct WindowGuardState {
  // The bordered window's upkeep.
  bool firstCallDone = false;
  bool applied = false;
  uint32_t lastCheckMs = 0;  // 32-bit tick
  int32_t placements = 0;
  // The device's Reset slot.
  bool resetDecided = false;
  uint32_t savedReset = 0;  // the code address that was in the slot
  uintptr_t resetSlot = 0;  // the slot's address; 0 when not wrapped
  bool replacementReported = false;
  int32_t wrappedResets = 0;
};

}  // namespace display
