#pragma once
// The code sites of the widescreen correction (1.0 EN) and the two checks
// over them: the stock code before the install, and what the install wrote
// while the game runs.
#include <cstdint>
#include <string>

#include "display/records.h"

namespace display {

constexpr uint32_t kHudSiteTotal = 127;
constexpr uint32_t kViewSiteTotal = 12;  // 6 FOV operands, 5 aspect calls, the SetFOV entry

// CDraw::SetFOV: load the float argument, store it to ms_fFOV, return.
inline constexpr uint8_t kStockSetFov[11] = {0xD9, 0x44, 0x24, 0x04, 0xD9, 0x1D, 0x58, 0x66, 0x69, 0x00, 0xC3};
// CDraw::CalculateAspectRatio: test m_PrefsUseWideScreen, then store to ms_fAspectRatio.
inline constexpr uint8_t kStockCalculateAspectRatio[13] = {0x80, 0x3D, 0x52, 0x96, 0x86, 0x00, 0x00,
                                                           0xC7, 0x05, 0x38, 0xDD, 0x94, 0x00};
// The byte compare inside CalculateAspectRatio whose operand is the address
// of TheCamera.m_WideScreenOn (VC:MP relocates it into its own module).
constexpr uint32_t kLetterboxOperand = 0x54A285;
constexpr uint32_t kVcmpLetterboxOffset = 0x42EE0D;

// The built-in tables: 6 groups over 127 HUD sites, 6 FOV operands, 5
// aspect calls and the 5 places VC:MP patches.
const WidescreenTables& BuiltInWidescreenTables();

// The stock game at every site, whatever the switches; false with the first
// failure in message.
bool VerifyWidescreenSites(const WidescreenTables& tables, std::string& message);

// What the install wrote, as code addresses.
struct WidescreenWrites {
  bool hud = true;
  bool view = true;
  uint32_t hudValue = 0;     // address of the HUD x-scale
  uint32_t fovValue = 0;     // address of the corrected FOV
  uint32_t aspectEntry = 0;  // where the aspect calls go
  uint32_t setFovEntry = 0;  // where the SetFOV jump goes
};

// Every site the install wrote still holds it; false with the first failure.
bool CheckWidescreenSites(const WidescreenTables& tables, const WidescreenWrites& writes, std::string& message);

}  // namespace display
