/*
 * Holds the fixed code sites of the correction and two checks over them. VerifyWidescreenSites
 * runs before anything is written. It requires every HUD and FOV site to be an fmul of its
 * expected operand, every aspect call to target CalculateAspectRatio, no HUD site to lie near a
 * place in vcmpPatchSites, and SetFOV and CalculateAspectRatio to start with their stock bytes.
 * CheckWidescreenSites runs while the game plays and confirms only that what the install wrote is
 * still in place. Every table address is rebased before it is read.
 */
#include "display/widescreen_sites.h"

#include <cstring>

#include "core/text_format.h"
#include "game/addresses.h"
#include "game/binding.h"
#include "game/code.h"
#include "game/version.h"

namespace display {

namespace {

// Each group claims its next count entries of kHudSites, in order, and every one must be an fmul
// of the group's constant; 81 + 34 + 8 + 1 + 2 + 1 = 127.
constexpr WidescreenSiteGroup kHudGroups[] = {
    {0x697A70, 81, "Hud 1/640"},
    {0x68FD14, 34, "Radar 1/640"},
    {0x6874E4, 8, "Darkel 1/640"},
    {0x6876E4, 1, "Garages 1/640"},
    {0x68E5C0, 2, "main 1/640 in Render2dStuff"},
    {0x6CD9BC, 1, "MusicManager 1/640"},
};

// clang-format off
constexpr uint32_t kHudSites[] = {
    // Hud 1/640
    0x556770, 0x5569FE, 0x556A25, 0x556B15, 0x556B3C, 0x556DF8, 0x556E22, 0x556F52,
    0x556F7E, 0x556FEA, 0x557026, 0x5572D5, 0x55767A, 0x55775E, 0x55787B, 0x55799F,
    0x557B9C, 0x557C40, 0x557CE4, 0x5580B2, 0x5581ED, 0x5582FE, 0x5585C3, 0x5586AD,
    0x558753, 0x55877A, 0x558914, 0x5589B3, 0x558BFF, 0x558C5C, 0x558CDB, 0x558D3D,
    0x558E6F, 0x558ECC, 0x558F4B, 0x558FD0, 0x55903C, 0x5591BA, 0x559333, 0x55942A,
    0x5594BC, 0x559811, 0x559841, 0x55988F, 0x5599B1, 0x559CE3, 0x559D13, 0x559D61,
    0x559E7D, 0x559EDD, 0x559FE0, 0x55A0D8, 0x55A15B, 0x55A1CC, 0x55A28A, 0x55A372,
    0x55A3AD, 0x55A47B, 0x55A53A, 0x55A5FA, 0x55A693, 0x55A74B, 0x55A80A, 0x55A9A2,
    0x55AADB, 0x55ABA0, 0x55AF24, 0x55AF5A, 0x55B022, 0x55B04F, 0x55B0D8, 0x55B4E1,
    0x55B511, 0x55B569, 0x55B65E, 0x55B721, 0x55B74E, 0x55B776, 0x55BB6E, 0x55BB9E,
    0x55BCA1,
    // Radar 1/640
    0x4C1B1A, 0x4C1B60, 0x4C1C5F, 0x4C1CA4, 0x4C20E4, 0x4C2123, 0x4C298D, 0x4C2C8A,
    0x4C2D0B, 0x4C2E8C, 0x4C33C4, 0x4C3495, 0x4C3547, 0x4C3622, 0x4C36A8, 0x4C372F,
    0x4C42AD, 0x4C42F6, 0x4C44E8, 0x4C4531, 0x4C491F, 0x4C4964, 0x4C4A7C, 0x4C4BD4,
    0x4C4C8B, 0x4C4D5A, 0x4C4E05, 0x4C4EA9, 0x4C4F2F, 0x4C5145, 0x4C5431, 0x4C5479,
    0x4C58E1, 0x4C5929,
    // Darkel 1/640
    0x42A089, 0x42A14A, 0x42A24B, 0x42A34B, 0x42A3B8, 0x42A457, 0x42A4C0, 0x42A54B,
    // Garages 1/640
    0x42F2F7,
    // main 1/640 in Render2dStuff
    0x4A6419, 0x4A646D,
    // MusicManager 1/640
    0x5FA15E,
};

// clang-format on

constexpr uint32_t kFovSites[] = {0x46C3F2, 0x4A5CA8, 0x4A5E71, 0x4A5F3F, 0x4A60A7, 0x4A72D7};
constexpr uint32_t kAspectCalls[] = {0x4A5C63, 0x4A5E95, 0x4A5F95, 0x4A6098, 0x4A72C8};
constexpr uint32_t kVcmpPatchSites[] = {0x60047E, 0x60048C, 0x55A86C, 0x62A357, 0x4D0DA0};

static_assert(std::size(kHudSites) == kHudSiteTotal);

const WidescreenTables kBuiltIn{kHudGroups, kHudSites, kFovSites, kAspectCalls, kVcmpPatchSites, kHudSiteTotal};

const uint8_t* At(uint32_t address) { return reinterpret_cast<const uint8_t*>(game::RebaseGameAddress(address)); }

// memcpy reads the four operand bytes, which sit at no particular alignment.
uint32_t OperandAt(uint32_t site) {
  uint32_t v;
  std::memcpy(&v, At(site), 4);
  return v;
}

// The fmul [m32] opcode and operand around an operand site are readable.
bool FmulReadable(uint32_t site) { return game::IsMemoryRangeReadable(At(site - 2), 6); }
// A single six-byte range from site - 2 is checked as readable, covering the two opcode bytes and
// the operand before any of them is read.
bool IsFmulOf(uint32_t site, uint32_t operand) {
  return FmulReadable(site) && At(site)[-2] == 0xD8 && At(site)[-1] == 0x0D && OperandAt(site) == operand;
}
std::string Holds(uint32_t site) { return FmulReadable(site) ? core::FormatHex(OperandAt(site)) : "unreadable memory"; }

// Returns 0 for unreadable code, which fails the comparison against any nonzero call target in
// both checks.
uint32_t CallTargetAt(uint32_t site) {
  if (!game::IsMemoryRangeReadable(At(site), game::kCallLength)) return 0;
  return game::CallDestinationOf(game::AddrOf(At(site)), At(site));
}

}  // namespace

const WidescreenTables& BuiltInWidescreenTables() { return kBuiltIn; }

bool VerifyWidescreenSites(const WidescreenTables& t, std::string& message) {
  size_t next = 0;
  uint32_t passed = 0;
  for (const WidescreenSiteGroup& g : t.groups) {
    // next runs through hudSites across all groups. A table shorter than the groups' counts ends
    // the walk early, and the count check below catches it.
    for (uint32_t i = 0; i < g.count && next < t.hudSites.size(); ++i, ++next) {
      const uint32_t site = t.hudSites[next];
      if (!IsFmulOf(site, g.constant)) {
        message = std::string(g.description) + " site " + core::FormatHex(site) + " is not fmul [" +
                  core::FormatHex(g.constant) + "] (holds " + Holds(site) + ")";
        return false;
      }
      // Fails when [v, v + 8) meets [site, site + 12). For example, a patch starting 4 bytes past
      // a site overlaps it, while one starting 12 bytes past it does not.
      for (uint32_t v : t.vcmpPatchSites) {
        // VC:MP rewrites up to 8 bytes from v; a rewritten operand there
        // would be fought over.
        if (site < v + 8 && v < site + 12) {
          message = "HUD site " + core::FormatHex(site) + " is next to a VC:MP patch";
          return false;
        }
      }
      ++passed;
    }
  }
  if (passed != t.hudSiteTotal) {
    message = "HUD table count mismatch";
    return false;
  }
  const uint32_t fov = game::En10(game::Sym::DrawFov);
  for (uint32_t site : t.fovSites) {
    if (!IsFmulOf(site, fov)) {
      message = "FOV site " + core::FormatHex(site) + " is not fmul [CDraw::ms_fFOV] (holds " + Holds(site) + ")";
      return false;
    }
  }
  // The expected target is CalculateAspectRatio's address after rebasing, in the same form that
  // CallTargetAt returns.
  const uint32_t aspect = game::AddrOf(At(game::En10(game::Sym::DrawCalculateAspectRatio)));
  for (uint32_t site : t.aspectCalls) {
    if (CallTargetAt(site) != aspect) {
      message = "aspect call " + core::FormatHex(site) + " does not call CDraw::CalculateAspectRatio";
      return false;
    }
  }
  if (!game::CompareCommittedBytes(At(game::En10(game::Sym::DrawSetFov)), kStockSetFov)) {
    message = "CDraw::SetFOV 0x54A2E0 is not stock";
    return false;
  }
  // These match the first two bytes of kStockCalculateAspectRatio, the byte-compare form. They
  // must also sit right before kLetterboxOperand, where LetterboxOn later reads its operand.
  static constexpr uint8_t kCompare[2] = {0x80, 0x3D};
  if (!game::CompareCommittedBytes(At(game::En10(game::Sym::DrawCalculateAspectRatio)), kStockCalculateAspectRatio) ||
      !game::CompareCommittedBytes(At(kLetterboxOperand - 2), kCompare)) {
    message =
        "CDraw::CalculateAspectRatio 0x54A270 does not read m_PrefsUseWideScreen / ms_fAspectRatio / m_WideScreenOn "
        "as expected";
    return false;
  }
  return true;
}

// Checks only what the install wrote, as given by writes.hud and writes.view. Operands are
// compared without re-reading the fmul bytes, calls by their target and SetFOV by its jump
// destination, and the first mismatch ends the check with its message.
bool CheckWidescreenSites(const WidescreenTables& t, const WidescreenWrites& w, std::string& message) {
  auto operandIs = [](uint32_t site, uint32_t value) {
    return game::IsMemoryRangeReadable(At(site), 4) && OperandAt(site) == value;
  };
  auto holds = [](uint32_t site) {
    return game::IsMemoryRangeReadable(At(site), 4) ? core::FormatHex(OperandAt(site)) : "unreadable memory";
  };
  if (w.hud) {
    for (uint32_t site : t.hudSites) {
      if (!operandIs(site, w.hudValue)) {
        message = "HUD site " + core::FormatHex(site) + " was rewritten after install (holds " + holds(site) + ")";
        return false;
      }
    }
  }
  if (w.view) {
    for (uint32_t site : t.fovSites) {
      if (!operandIs(site, w.fovValue)) {
        message = "FOV site " + core::FormatHex(site) + " was rewritten after install (holds " + holds(site) + ")";
        return false;
      }
    }
    for (uint32_t site : t.aspectCalls) {
      if (CallTargetAt(site) != w.aspectEntry) {
        message = "aspect call " + core::FormatHex(site) + " was rewritten after install";
        return false;
      }
    }
    const uint32_t setFov = game::En10(game::Sym::DrawSetFov);
    const bool jumps = game::IsMemoryRangeReadable(At(setFov), game::kJumpLength) &&
                       game::JumpDestinationOf(game::AddrOf(At(setFov)), At(setFov)) == w.setFovEntry;
    if (!jumps) {
      message = "CDraw::SetFOV entry was rewritten after install";
      return false;
    }
  }
  return true;
}

}  // namespace display
