#pragma once
// The records that describe a supported game executable: what its code and
// data must hold before the plug-in touches it. Plain constant data, shared
// by the plug-in and the offline checker.
#include <cstdint>

namespace profiles {

// An E8 call at `site` that must reach `target` (game addresses of the build).
struct ProfileCallSite {
  uint32_t site;
  uint32_t target;
  const char* name;
};

// The first `length` bytes at `address` must equal `bytes`; the bytes beyond
// the length are zero.
struct ProfileSignature {
  uint32_t address;
  uint8_t length;  // 1 to 15
  uint8_t bytes[15];
  const char* name;
};

// A vehicle light or corona call: the game function the unpatched call reaches.
struct LightCallSite {
  uint32_t site;
  uint32_t target;
};

// A vehicle class's vtable with its expected PreRender (slot 12) and Render
// (slot 13) entries.
struct ProfileVehicleVtable {
  uint32_t vtable;
  uint32_t preRender;
  uint32_t render;
};

constexpr int kProfileVehicleCount = 5;  // CAutomobile, CBoat, CHeli, CPlane, CBike

struct ExecutableProfile {
  const char* name;  // "1.0 EN" or "Steam"

  // Game variables; no check reads them.
  uint32_t modelInfoTable;
  uint32_t replayMode;
  uint32_t cutsceneRunning;
  uint32_t cutsceneObjectCount;
  uint32_t cutsceneObjectArray;

  ProfileVehicleVtable vehicles[kProfileVehicleCount];

  uint32_t cutsceneVtable;
  uint32_t cutsceneDestructor;      // slot 2
  uint32_t cutsceneDeleteRwObject;  // slot 6
  uint32_t cutsceneRender;          // slot 13

  // Game functions; no check reads them. The light functions are in the
  // order of the Steam targets 0x542690, 0x5422D0, 0x5675F0, 0x571710,
  // 0x56DBC0.
  uint32_t rwFrameUpdateObjects;
  uint32_t rwFrameGetLTM;
  uint32_t skinClumpHierarchyGetter;
  uint32_t lightFunctions[5];

  const ProfileCallSite* callSites;
  uint32_t callSiteCount;
  const ProfileSignature* signatures;
  uint32_t signatureCount;
  const LightCallSite* lights;
  uint32_t lightCount;
};

// The game functions and variables behind the in-game menu, the help box and
// the player lookup, with the call sites and code that prove them.
struct MenuBinding {
  const char* name;  // "1.0 EN" or "Steam"

  // Code.
  uint32_t fontPrintString;
  uint32_t fontSetScale;
  uint32_t fontSetColor;
  uint32_t fontSetFontStyle;
  uint32_t fontSetJustifyOff;
  uint32_t fontSetRightJustifyOff;
  uint32_t fontSetCentreOff;
  uint32_t fontSetBackgroundOff;
  uint32_t fontSetPropOn;
  uint32_t fontSetWrapx;
  uint32_t fontSetDropShadowPosition;
  uint32_t fontSetDropColor;
  uint32_t fontDrawFonts;
  uint32_t sprite2dDrawRect;
  uint32_t findPlayerPed;
  uint32_t padGetPad;
  uint32_t hudSetHelpMessage;
  uint32_t drawHudCallSite;  // the call of CHud::Draw that drawHudEvent hooks
  uint32_t hudDraw;

  // Data.
  uint32_t fontDetails;
  uint32_t fontRenderState;
  uint32_t rsGlobal;
  uint32_t padTempKeyState;
  uint32_t timerUserPause;
  uint32_t timerCodePause;
  uint32_t pedPool;
  uint32_t frontEndMenuManager;
  uint32_t replayMode;

  const ProfileCallSite* callSites;
  uint32_t callSiteCount;  // 18
  const ProfileSignature* signatures;
  uint32_t signatureCount;  // 33
};

}  // namespace profiles
