#include "sim/synthetic_modules.h"

#include <sys/mman.h>

#include <cstring>

#include "platform/host/host_platform.h"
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

namespace sim {

uintptr_t MapVcmpLetterboxFlag(uintptr_t vcmpBase) {
  const uintptr_t flag = vcmpBase + kVcmpLetterboxFlagOffset;
  const uintptr_t page = flag & ~(platform::kPageSize - 1);
  if (flag >= (uintptr_t{1} << 32)) return 0;
  void* m = mmap(reinterpret_cast<void*>(page), platform::kPageSize, PROT_READ | PROT_WRITE,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
  if (m != reinterpret_cast<void*>(page)) {
    if (m != MAP_FAILED) munmap(m, platform::kPageSize);
    return 0;
  }
  platform::host::SetRegion(page, platform::kPageSize, platform::kMemCommit, platform::kPageReadWrite);
  return flag;
}

}  // namespace sim
