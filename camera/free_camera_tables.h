#pragma once
// What the free camera proves about the game before it rewrites a call, and
// re-proves while it runs: the six call sites it replaces, the calls and
// bytes round them, the operands that VC:MP may relocate, and VC:MP's own
// FindPlayerPed that two of the calls may reach instead of the game's. All
// 1.0 EN addresses, rebased before use.
#include <cstdint>
#include <span>

#include "profiles/profile_types.h"

namespace camera {

// Which replacement a hook site gets.
enum class FreeCameraHookKind : uint32_t { RunAround = 0, CanStrafe = 1, MouseCamEbx = 2, MouseCamEbp = 3 };

struct FreeCameraHookSite {
  uint32_t site;
  uint32_t stockCallee;
  FreeCameraHookKind kind;
  const char* description;
};

// Where VC:MP may point a FindPlayerPed call: its own function at this
// offset of vcmp-game.dll.
struct VcmpFindPlayerPedRedirect {
  uint32_t site;
  uint32_t moduleOffset;
  const char* description;
};

enum class FreeCameraOperandKind : uint32_t { Camera = 0, Players = 1 };

// A 32-bit absolute address inside a game instruction.
struct FreeCameraOperand {
  uint32_t address;
  uint32_t stockValue;
  FreeCameraOperandKind kind;
  const char* description;
};

extern const FreeCameraHookSite kFreeCameraHookSites[6];
extern const profiles::ProfileCallSite kFreeCameraContextCalls[9];
extern const VcmpFindPlayerPedRedirect kVcmpFindPlayerPedRedirects[2];
extern const profiles::ProfileSignature kFreeCameraSignatures[28];
extern const FreeCameraOperand kFreeCameraOperands[9];

// VC:MP's FindPlayerPed: load a pointer from the first operand, read the
// byte there, times 0x170, the ped pointer at the second operand plus that.
// Bytes 1-4 and 16-19 are the operands.
constexpr uint32_t kVcmpFindPlayerPedStubLength = 21;
extern const uint8_t kVcmpFindPlayerPedStub[kVcmpFindPlayerPedStubLength];
constexpr uint32_t kVcmpStubFirstOperand = 1;
constexpr uint32_t kVcmpStubSecondOperand = 16;
constexpr uint32_t kVcmpFindPlayerPedOffset = 0xCAB50;
constexpr uint32_t kVcmpFocusIndexOffset = 0x416BB0;  // the first operand's module offset
constexpr uint32_t kVcmpPlayersOffset = 0x4E4800;     // the second operand's
constexpr uint32_t kVcmpCameraOffset = 0x42EDA0;      // TheCamera inside the module
constexpr uint32_t kVcmpPreferredBase = 0x10000000;
constexpr uint32_t kVcmpCameraShiftAtPreferredBase = 0x0FC4A718;
constexpr uint32_t kVcmpPlayersShiftAtPreferredBase = 0x0FB99AD8;

// Operands read live (the player test and the heading reads).
constexpr uint32_t kPlayersPedOperand = 0x4516FD;    // CWorld::Players[0].m_pPed
constexpr uint32_t kOrientationOperand = 0x5357D4;   // TheCamera.Orientation
constexpr uint32_t kFollowCameraOperand = 0x537D18;  // TheCamera.Cams[0]

// The vehicle camera's call and its checks.
constexpr uint32_t kStringCameraCallSite = 0x483B79;
constexpr uint32_t kStringCameraStock = 0x47FE8C;
constexpr const char* kStringCameraCallDescription =
    "CCam::Process MODE_CAM_ON_A_STRING -> Process_Cam_On_A_String (reVC Cam:230-237)";
extern const profiles::ProfileSignature kVehicleCameraSignatures[17];

}  // namespace camera
