#include "sim/synthetic_modules.h"

#include <cstring>

#include "platform/host/system_host.h"
#include "sim/fake_clipboard.h"
#include "sim/synthetic_pe_module.h"

namespace sim {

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

uintptr_t AddSyntheticVcmpModule(uint32_t timeStamp, uint32_t imageSize, size_t* mappedSize) {
  SyntheticPeModule module({{"USER32.dll",
                             {"EmptyClipboard", "SetClipboardData", "CloseClipboard"},
                             {FakeClipboard::kEmptyClipboard, FakeClipboard::kSetClipboardData,
                              FakeClipboard::kCloseClipboard}}},
                           ModuleHeaderClaims{timeStamp, imageSize});
  module.Load(L"vcmp-game.dll");
  if (mappedSize) *mappedSize = module.SizeOfImage();
  return module.Base();
}

void RemoveSyntheticVcmpModule() { platform::host::ForgetLoadedModule(L"vcmp-game.dll"); }

}  // namespace sim
