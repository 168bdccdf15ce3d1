#pragma once
// The game's calls (1.0 EN) that the club rewrites so that it sees pad
// queries, ped damage and melee fire first, and the two calls of the ped
// objective routine that the taxi watches. Written once here for the
// installer and for the synthetic game, which lays the same calls out.
#include <cstddef>
#include <cstdint>
#include <span>

#include "game/addresses.h"

namespace club {

inline constexpr uint32_t kExitPadPressSites[] = {0x4BD730, 0x4BD90A, 0x53495B};
inline constexpr uint32_t kExitPadStateSites[] = {0x4BD743, 0x588E15, 0x60A575};
inline constexpr uint32_t kGetWeaponSites[] = {0x47D4F3, 0x53475B, 0x534B02, 0x534C6B, 0x53538F, 0x535754, 0x5374B0};
inline constexpr uint32_t kPadQueryBSites[] = {0x47F2AA, 0x534BBF, 0x534C3D, 0x534C9E, 0x535658, 0x53797D, 0x5936D5};
inline constexpr uint32_t kPadQueryASites[] = {0x475497, 0x4800F9, 0x57AB51, 0x5C919A, 0x5C92E2,
                                               0x5C9474, 0x5C970F, 0x5C99B6, 0x637B82};
inline constexpr uint32_t kDamageSites[] = {0x4FD248, 0x5053E7, 0x505465, 0x5064F9, 0x509776, 0x50997A,
                                            0x5245D5, 0x524741, 0x527BAB, 0x5C4089, 0x5C9DBE, 0x5CBC95,
                                            0x5CE361, 0x5CF34B, 0x5CF54A, 0x5D32FA, 0x5D3352};
inline constexpr uint32_t kMeleeFireSites[] = {0x52B749, 0x52B9B4, 0x535476, 0x5356E9};
inline constexpr uint32_t kJumpSites[] = {0x534950, 0x535AB0, 0x535CC5, 0x536329};

// A table of E8 calls of one game function.
struct ClubCallTable {
  game::Sym target;
  std::span<const uint32_t> sites;
};

// Every table, in the order the installer writes them.
inline constexpr ClubCallTable kClubCallTables[] = {
    {game::Sym::PadExitPress, kExitPadPressSites}, {game::Sym::PadExitState, kExitPadStateSites},
    {game::Sym::PadGetWeapon, kGetWeaponSites},    {game::Sym::PadQueryB, kPadQueryBSites},
    {game::Sym::PadQueryA, kPadQueryASites},       {game::Sym::PedInflictDamage, kDamageSites},
    {game::Sym::WeaponFireMelee, kMeleeFireSites}, {game::Sym::PadJumpJustDown, kJumpSites},
};

// The two calls of the ped objective routine, checked by their exact bytes:
// the leave-car call, and the enter-as-driver call behind its push of 18.
inline constexpr uint32_t kLeaveCarObjectiveSite = 0x4BD8A8;
inline constexpr uint8_t kLeaveCarObjectiveBytes[] = {0xE8, 0x63, 0x46, 0x06, 0x00};
inline constexpr uint32_t kEnterAsDriverObjectiveSite = 0x4BDC14;
inline constexpr uint32_t kEnterAsDriverObjectiveStart = 0x4BDC12;
inline constexpr uint8_t kEnterAsDriverObjectiveBytes[] = {0x6A, 0x12, 0xE8, 0xF7, 0x42, 0x06, 0x00};

}  // namespace club
