/*
 * Builds the other modules of the test process. WriteModuleHeader puts a bare PE header at a given
 * base. AddSyntheticVcmpModule makes a vcmp-game.dll through SyntheticPeModule: its USER32
 * clipboard slots hold the FakeClipboard addresses, and the module is registered by name with the
 * host's module lookup until RemoveSyntheticVcmpModule forgets it. RelocateCameraForVcmp then
 * moves the free camera's data into that module at fixed offsets, so the module must already be at
 * least kVcmpCameraModuleBytes large. MapVcmpLetterboxFlag maps just the page of the letterbox
 * flag.
 */
#include "sim/synthetic_modules.h"

#include <sys/mman.h>

#include <cstring>

#include "platform/host/host_platform.h"
#include "game/addresses.h"
#include "game/binding.h"

#include "camera/free_camera_tables.h"
#include "platform/host/system_host.h"
#include "sim/fake_clipboard.h"
#include "sim/synthetic_pe_module.h"

namespace sim {

// Zeroing the first 0x200 bytes makes every header field not written here read as 0; the machine
// value 0x14C sits at +4, right after the four-byte signature.
void WriteModuleHeader(uint8_t* base, uint32_t timeStamp, uint32_t imageSize) {
  std::memset(base, 0, 0x200);
  base[0] = 'M';
  base[1] = 'Z';
  std::memcpy(base + 0x3C, &kModuleHeaderOffset, 4);
  uint8_t* pe = base + kModuleHeaderOffset;
  std::memcpy(pe, "PE\0\0", 4);
  const uint16_t machine = 0x14C;
  std::memcpy(pe + 4, &machine, 2);
  std::memcpy(pe + 8, &timeStamp, 4);
  std::memcpy(pe + 0x50, &imageSize, 4);
}

uintptr_t AddSyntheticVcmpModule(uint32_t timeStamp, uint32_t imageSize, size_t* mappedSize, uint32_t bytesMade,
                                 uint32_t base) {
  SyntheticPeModule module(
      {{"USER32.dll",
        {"EmptyClipboard", "SetClipboardData", "CloseClipboard"},
        {FakeClipboard::kEmptyClipboard, FakeClipboard::kSetClipboardData, FakeClipboard::kCloseClipboard}}},
      ModuleHeaderClaims{timeStamp, imageSize, bytesMade, base});
  // A zero base means no memory was made, for example because a requested base was taken; the
  // module is then neither registered nor sized.
  if (!module.Base()) return 0;
  module.Load(L"vcmp-game.dll");
  if (mappedSize) *mappedSize = module.SizeOfImage();
  return module.Base();
}

void RemoveSyntheticVcmpModule() { platform::host::ForgetLoadedModule(L"vcmp-game.dll"); }

void RelocateCameraForVcmp(SyntheticGame& game, uintptr_t base) {
  using namespace camera;
  const auto b = static_cast<uint32_t>(base);
  // Writes a 32-bit value at a 32-bit address, which works because the module lies below 4 GB.
  auto put = [](uint32_t at, uint32_t v) { std::memcpy(reinterpret_cast<void*>(static_cast<uintptr_t>(at)), &v, 4); };
  // The stub's bytes are copied into the module first, and then its two operands are patched to
  // the module's own focus index and players offsets.
  const uint32_t stub = b + kVcmpFindPlayerPedOffset;
  std::memcpy(reinterpret_cast<void*>(static_cast<uintptr_t>(stub)), kVcmpFindPlayerPedStub,
              kVcmpFindPlayerPedStubLength);
  put(stub + kVcmpStubFirstOperand, b + kVcmpFocusIndexOffset);
  put(stub + kVcmpStubSecondOperand, b + kVcmpPlayersOffset);
  // The module's focus index slot receives the 1.0 EN address of FocusPlayerIndex.
  put(b + kVcmpFocusIndexOffset, game::En10(game::Sym::FocusPlayerIndex));
  for (const VcmpFindPlayerPedRedirect& r : kVcmpFindPlayerPedRedirects) game.WriteCall(r.site, stub);

  constexpr uint32_t kStockCamera = 0x7E4688, kStockPlayers = 0x94AD28, kCameraBytes = 0x900, kPlayerBytes = 0x170;
  const uint32_t camera = b + kVcmpCameraOffset, players = b + kVcmpPlayersOffset;
  // Whatever the stock places hold moves along, as VC:MP's copies start out.
  if (game::IsMemoryRangeReadable(reinterpret_cast<const void*>(uintptr_t{kStockCamera}), kCameraBytes))
    std::memcpy(reinterpret_cast<void*>(uintptr_t{camera}), game.At(kStockCamera), kCameraBytes);
  std::memcpy(reinterpret_cast<void*>(uintptr_t{players}), game.At(kStockPlayers), kPlayerBytes);
  for (const FreeCameraOperand& o : kFreeCameraOperands) {
    // Each operand keeps its offset into the block it named: a stock camera operand of 0x7E4690,
    // which is offset 8, becomes camera + 8.
    const uint32_t moved = o.kind == FreeCameraOperandKind::Camera ? o.stockValue - kStockCamera + camera
                                                                   : o.stockValue - kStockPlayers + players;
    game.WriteU32(o.address, moved);
  }
  // CalculateAspectRatio's compare of TheCamera.m_WideScreenOn follows the
  // camera too.
  constexpr uint32_t kLetterboxOperand = 0x54A285, kStockLetterbox = 0x7E46F5;
  // 0x7E46F5 - 0x7E4688 = 0x6D, so the compare now reads camera + 0x6D.
  game.WriteU32(kLetterboxOperand, kStockLetterbox - kStockCamera + camera);
}

}  // namespace sim

namespace sim {

uintptr_t MapVcmpLetterboxFlag(uintptr_t vcmpBase) {
  const uintptr_t flag = vcmpBase + kVcmpLetterboxFlagOffset;
  // Rounds down to the page start: with 4 KiB pages and a page-aligned base, base + 0x42EE0D gives
  // base + 0x42E000.
  const uintptr_t page = flag & ~(platform::kPageSize - 1);
  // The flag has to be reachable through a 32-bit operand, so an address at or above 4 GB is
  // refused before anything is mapped.
  if (flag >= (uintptr_t{1} << 32)) return 0;
  void* m = mmap(reinterpret_cast<void*>(page), platform::kPageSize, PROT_READ | PROT_WRITE,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
  // MAP_FIXED_NOREPLACE fails when the range is occupied; a kernel that ignores the flag may map
  // somewhere else, and that mapping is released here.
  if (m != reinterpret_cast<void*>(page)) {
    if (m != MAP_FAILED) munmap(m, platform::kPageSize);
    return 0;
  }
  // Declared to the host so that its memory query reports the page as committed read-write.
  platform::host::SetRegion(page, platform::kPageSize, platform::kMemCommit, platform::kPageReadWrite);
  return flag;
}

}  // namespace sim
