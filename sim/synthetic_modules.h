#pragma once
// Module headers and the other modules of the game process: the game image's
// own PE header, and a vcmp-game.dll in low memory registered under its name.
#include <cstddef>
#include <cstdint>

#include "sim/synthetic_game.h"

namespace sim {

// A minimal PE header at base: "MZ", the header offset at +0x3C, "PE\0\0",
// machine i386, the time stamp (+8) and SizeOfImage (+0x50). Needs 0x200
// bytes from base.
constexpr uint32_t kModuleHeaderOffset = 0x80;
void WriteModuleHeader(uint8_t* base, uint32_t timeStamp, uint32_t imageSize);

// A vcmp-game.dll below 4 GB whose header claims this time stamp and image
// size, importing USER32's three clipboard calls (their slots hold the
// FakeClipboard addresses), found by its name until removed. Returns its base;
// mappedSize receives the bytes really made.
// bytesMade makes the module at least that large (zero-filled), for the
// data VC:MP keeps at its own offsets. A base other than 0 makes it there
// (0 returned when that memory is taken), so that a run names the same
// addresses each time.
uintptr_t AddSyntheticVcmpModule(uint32_t timeStamp, uint32_t imageSize, size_t* mappedSize = nullptr,
                                 uint32_t bytesMade = 0, uint32_t base = 0);
void RemoveSyntheticVcmpModule();

// VC:MP moves TheCamera into its own module, and the operand of the
// letterbox compare in CalculateAspectRatio (0x54A285) follows it to
// vcmpBase + 0x42EE0D. Maps that byte's page below 4 GB (read-write, zeroed)
// and returns the flag's address; 0 when the page cannot be had. The caller
// writes the operand.
constexpr uint32_t kVcmpLetterboxFlagOffset = 0x42EE0D;
uintptr_t MapVcmpLetterboxFlag(uintptr_t vcmpBase);
// VC:MP's relocations of what the free camera reads, in a vcmp-game.dll at
// base made at least kVcmpCameraModuleBytes large: its FindPlayerPed at
// +0xCAB50 (reading the focus index through +0x416BB0 and the players at
// +0x4E4800), TheCamera at +0x42EDA0 and CWorld::Players at +0x4E4800; the
// game's operands of both moved there and the two FindPlayerPed calls of
// the camera code pointed at the module's. The camera's own values (mode,
// orientation, the player) are copied from the stock places. 1.0 EN only.
constexpr uint32_t kVcmpCameraModuleBytes = 0x4F0000;
void RelocateCameraForVcmp(SyntheticGame& game, uintptr_t base);

}  // namespace sim
