#include "vcmp_module.h"

#include <sys/mman.h>

#include <cstring>
#include <string>
#include <vector>

#include "address_space.h"
#include "game_image.h"
#include "modules.h"
#include "win32.h"

namespace dllhost {
namespace {

// The one VC:MP build the plug-in recognises, by its PE header.
constexpr uint32_t kTimeStamp = 0x66B6609C;
constexpr uint32_t kImageSize = 0x55D000;
// The bytes made: room for the data VC:MP keeps at its own offsets (the
// camera, the players), short of the whole image as the simulator's module.
constexpr uint32_t kBytesMade = 0x4F0000;

constexpr uint32_t kPeOffset = 0x80;
constexpr uint32_t kDescriptors = 0x400;

// What the import slots hold before the plug-in redirects them: the
// addresses the simulator's clipboard stand-in answers at. Nothing here
// calls them: a scenario that plays the clipboard (the piece `bridge`)
// binds the slots to USER32 as it plays it.
constexpr uint32_t kEmptyClipboard = 0x75A01000, kSetClipboardData = 0x75A01010, kCloseClipboard = 0x75A01020;

// VC:MP's own FindPlayerPed, at +0xCAB50: mov eax,[focus]; movzx eax,byte
// [eax]; imul eax,eax,0x170; mov eax,[eax+players]; ret.
constexpr uint32_t kFindPlayerPedOffset = 0xCAB50;
constexpr uint8_t kFindPlayerPedStub[21] = {0xA1, 0x00, 0x00, 0x00, 0x00, 0x0F, 0xB6, 0x00, 0x69, 0xC0, 0x70,
                                            0x01, 0x00, 0x00, 0x8B, 0x80, 0x00, 0x00, 0x00, 0x00, 0xC3};
constexpr uint32_t kStubFirstOperand = 1, kStubSecondOperand = 16;
constexpr uint32_t kFocusIndexOffset = 0x416BB0;  // holds the address of the game's focus-player index
constexpr uint32_t kPlayersOffset = 0x4E4800;     // CWorld::Players inside the module
constexpr uint32_t kCameraOffset = 0x42EDA0;      // TheCamera inside the module
constexpr uint32_t kFocusPlayerIndex = 0xA10AFB;
// The camera code's FindPlayerPed calls that VC:MP points at its own.
constexpr uint32_t kRedirectedCalls[] = {0x47EF94, 0x50A8F0};

constexpr uint32_t kStockCamera = 0x7E4688, kStockPlayers = 0x94AD28, kCameraBytes = 0x900, kPlayerBytes = 0x170;
// The game's instructions whose 32-bit operands name TheCamera's or the
// players' fields, with the stock value each holds.
struct Operand {
  uint32_t address;
  uint32_t stockValue;
  bool camera;
};
constexpr Operand kOperands[] = {
    {0x5357D4, 0x7E47E8, true},  {0x535F57, 0x7E47E8, true}, {0x537D18, 0x7E4810, true},
    {0x50A8DF, 0x7E4810, true},  {0x4F0020, 0x7E4810, true}, {0x47CDF2, 0x7E4E94, true},
    {0x47CDFF, 0x7E4E94, true},  {0x47EFC3, 0x7E4E94, true}, {0x4516FD, 0x94AD28, false},
    // CalculateAspectRatio's compare of TheCamera.m_WideScreenOn.
    {0x54A285, 0x7E46F5, true},
};

void Put16(uint8_t* at, uint16_t v) { std::memcpy(at, &v, 2); }
void Put32(uint8_t* at, uint32_t v) { std::memcpy(at, &v, 4); }

// The header and the import table, laid out as the simulator's module lays
// them out: descriptors at 0x400, then the name table and the names, then
// the address table on the next page.
void WriteHeaderAndImports(uint8_t* m) {
  Put16(m, 0x5A4D);
  Put32(m + 0x3C, kPeOffset);
  Put32(m + kPeOffset, 0x00004550);
  Put16(m + kPeOffset + 4, 0x14C);
  Put32(m + kPeOffset + 8, kTimeStamp);
  Put16(m + kPeOffset + 4 + 16, 0xE0);
  uint8_t* optional = m + kPeOffset + 24;
  Put16(optional, 0x10B);
  Put32(optional + 56, kImageSize);
  Put32(optional + 60, kPage);
  Put32(optional + 92, 16);
  Put32(optional + 96 + 8, kDescriptors);
  Put32(optional + 96 + 12, 20 * 2);

  const char* const names[] = {"EmptyClipboard", "SetClipboardData", "CloseClipboard"};
  const uint32_t entries[] = {kEmptyClipboard, kSetClipboardData, kCloseClipboard};
  const std::string dll = "USER32.dll";
  uint32_t namesBytes = static_cast<uint32_t>(dll.size()) + 2 + 4 * 4;
  for (const char* n : names) namesBytes += static_cast<uint32_t>(std::strlen(n)) + 4;
  const uint32_t namesStart = kDescriptors + 20 * 2;
  const uint32_t table = (namesStart + namesBytes + kPage - 1) / kPage * kPage;
  auto text = [&](uint32_t& cursor, const std::string& s) {
    const uint32_t at = cursor;
    std::memcpy(m + at, s.data(), s.size());
    cursor = (cursor + static_cast<uint32_t>(s.size()) + 1 + 1) & ~1u;
    return at;
  };
  uint32_t cursor = namesStart;
  const uint32_t nameTable = cursor;
  cursor += 4 * 4;
  for (uint32_t i = 0; i < 3; ++i) {
    const uint32_t entry = cursor;
    cursor += 2;  // hint
    text(cursor, names[i]);
    Put32(m + nameTable + 4 * i, entry);
    Put32(m + table + 4 * i, entries[i]);
  }
  Put32(m + kDescriptors, nameTable);
  Put32(m + kDescriptors + 12, text(cursor, dll));
  Put32(m + kDescriptors + 16, table);
}

void RelocateCamera(GameImage& game, uint8_t* m) {
  const uint32_t b = kVcmpModuleBase;
  uint8_t* stub = m + kFindPlayerPedOffset;
  std::memcpy(stub, kFindPlayerPedStub, sizeof kFindPlayerPedStub);
  Put32(stub + kStubFirstOperand, b + kFocusIndexOffset);
  Put32(stub + kStubSecondOperand, b + kPlayersOffset);
  Put32(m + kFocusIndexOffset, kFocusPlayerIndex);
  for (uint32_t site : kRedirectedCalls) game.WriteCall(site, b + kFindPlayerPedOffset);
  // Whatever the stock places hold moves along, as VC:MP's copies start out.
  std::memcpy(m + kCameraOffset, reinterpret_cast<const void*>(uintptr_t{kStockCamera}), kCameraBytes);
  std::memcpy(m + kPlayersOffset, reinterpret_cast<const void*>(uintptr_t{kStockPlayers}), kPlayerBytes);
  for (const Operand& o : kOperands) {
    const uint32_t moved = o.camera ? o.stockValue - kStockCamera + b + kCameraOffset
                                    : o.stockValue - kStockPlayers + b + kPlayersOffset;
    game.WriteU32(o.address, moved);
  }
}

}  // namespace

bool MapVcmpModule(GameImage& game, bool relocateCamera) {
  void* want = reinterpret_cast<void*>(uintptr_t{kVcmpModuleBase});
  void* got = mmap(want, kBytesMade, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
  if (got != want) {
    if (got != MAP_FAILED) munmap(got, kBytesMade);
    return false;
  }
  auto* m = static_cast<uint8_t*>(got);
  WriteHeaderAndImports(m);
  if (relocateCamera) RelocateCamera(game, m);
  // Plain read-write memory, as the simulator's module is.
  DeclareRegion(kVcmpModuleBase, kBytesMade, win::kMemCommit, win::kPageReadWrite, kVcmpModuleBase,
                win::kPageReadWrite, win::kMemPrivate);
  ModuleRecord vcmp;
  vcmp.name = "vcmp-game.dll";
  vcmp.windowsPath = WindowsPathOf(HostFolder() + "/vcmp-game.dll");
  vcmp.base = kVcmpModuleBase;
  vcmp.size = kBytesMade;
  RegisterModule(vcmp);
  return true;
}

}  // namespace dllhost
