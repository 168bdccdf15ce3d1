// Reads the shipped files' PE headers: i386, no exported symbol in the DLL,
// imports from Windows system DLLs only (the runtime is linked in), and room
// for the DLL's own exception frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

struct PeInfo {
  bool ok = false;
  std::string error;
  uint16_t machine = 0;
  uint16_t characteristics = 0;
  uint16_t subsystem = 0;
  uint16_t dllCharacteristics = 0;
  uint32_t safeSehHandlerTable = 0;  // 0 without a load configuration that names one
  uint32_t exportNames = 0, exportFunctions = 0;
  std::vector<std::string> imports;
};

template <class T>
bool Get(const std::vector<uint8_t>& f, uint64_t at, T& out) {
  if (at + sizeof(T) > f.size()) return false;
  std::memcpy(&out, f.data() + at, sizeof(T));
  return true;
}

PeInfo ReadPe(const std::string& path) {
  PeInfo pe;
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> f((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  uint32_t lfanew = 0, sig = 0;
  if (f.size() < 64 || f[0] != 'M' || f[1] != 'Z' || !Get(f, 0x3C, lfanew) || !Get(f, lfanew, sig) ||
      sig != 0x00004550) {
    pe.error = "not a PE file: " + path;
    return pe;
  }
  uint64_t coff = uint64_t(lfanew) + 4;
  uint16_t sections = 0, optSize = 0, magic = 0;
  Get(f, coff, pe.machine);
  Get(f, coff + 2, sections);
  Get(f, coff + 16, optSize);
  Get(f, coff + 18, pe.characteristics);
  uint64_t opt = coff + 20;
  Get(f, opt, magic);
  if (magic != 0x10B) {
    pe.error = "not PE32";
    return pe;
  }
  Get(f, opt + 68, pe.subsystem);
  Get(f, opt + 70, pe.dllCharacteristics);
  uint32_t exportRva = 0, importRva = 0, loadConfigRva = 0, loadConfigSize = 0;
  Get(f, opt + 96, exportRva);
  Get(f, opt + 104, importRva);
  Get(f, opt + 96 + 8 * 10, loadConfigRva);
  Get(f, opt + 96 + 8 * 10 + 4, loadConfigSize);
  struct Section {
    uint32_t va, vsize, raw, rawSize;
  };
  std::vector<Section> secs;
  uint64_t sh = opt + optSize;
  for (uint16_t i = 0; i < sections; ++i) {
    Section s{};
    Get(f, sh + 40ull * i + 8, s.vsize);
    Get(f, sh + 40ull * i + 12, s.va);
    Get(f, sh + 40ull * i + 16, s.rawSize);
    Get(f, sh + 40ull * i + 20, s.raw);
    secs.push_back(s);
  }
  auto off = [&](uint32_t rva) -> uint64_t {
    for (auto& s : secs)
      if (rva >= s.va && rva < s.va + std::max(s.vsize, s.rawSize)) return uint64_t(s.raw) + (rva - s.va);
    return UINT64_MAX;
  };
  if (exportRva) {
    uint64_t e = off(exportRva);
    Get(f, e + 20, pe.exportFunctions);
    Get(f, e + 24, pe.exportNames);
  }
  // SEHandlerTable sits at +0x40 of a 32-bit load configuration.
  if (loadConfigRva && loadConfigSize >= 0x48) {
    const uint64_t loadConfig = off(loadConfigRva);
    if (loadConfig != UINT64_MAX) Get(f, loadConfig + 0x40, pe.safeSehHandlerTable);
  }
  if (importRva) {
    for (uint64_t d = off(importRva);; d += 20) {
      uint32_t nameRva = 0, thunk = 0;
      if (!Get(f, d + 12, nameRva) || !Get(f, d + 16, thunk) || (nameRva == 0 && thunk == 0)) break;
      uint64_t n = off(nameRva);
      std::string name;
      while (n < f.size() && f[n]) name += static_cast<char>(std::toupper(f[n++]));
      pe.imports.push_back(name);
    }
  }
  pe.ok = true;
  return pe;
}

const std::set<std::string> kSystemDlls = {
    "KERNEL32.DLL", "USER32.DLL",  "GDI32.DLL", "WINMM.DLL", "WS2_32.DLL", "BCRYPT.DLL",
    "ADVAPI32.DLL", "MSVCRT.DLL",  "SHELL32.DLL", "OLE32.DLL", "NTDLL.DLL",
};

void ExpectSystemImportsOnly(const PeInfo& pe) {
  for (auto& d : pe.imports) {
    bool system = kSystemDlls.count(d) || d.rfind("API-MS-WIN-", 0) == 0;
    EXPECT_TRUE(system) << "imports a non-system DLL: " << d;
  }
}

std::string Dist(const char* name) { return std::string(QL_SOURCE_DIR) + "/dist/" + name; }

}  // namespace

TEST(Packaging, PluginDll) {
  PeInfo pe = ReadPe(Dist("Quorlatine.asi"));
  ASSERT_TRUE(pe.ok) << pe.error << " (run ./build.sh first)";
  EXPECT_EQ(pe.machine, 0x14C);
  EXPECT_TRUE(pe.characteristics & 0x2000) << "not a DLL";
  EXPECT_EQ(pe.subsystem, 2) << "subsystem Windows GUI";
  EXPECT_EQ(pe.exportNames, 0u);
  EXPECT_EQ(pe.exportFunctions, 0u);
  EXPECT_FALSE(pe.imports.empty());
  ExpectSystemImportsOnly(pe);
  // The owned-ped cleanup pushes its own exception frame: the system calls
  // its handler only when the image does not declare itself free of them
  // (IMAGE_DLLCHARACTERISTICS_NO_SEH) and lists no table of permitted
  // handlers that would leave it out.
  EXPECT_FALSE(pe.dllCharacteristics & 0x0400) << "marked as having no exception handler";
  EXPECT_EQ(pe.safeSehHandlerTable, 0u) << "a SafeSEH table without the guard's handler";
}

TEST(Packaging, CheckerProgram) {
  PeInfo pe = ReadPe(Dist("QuorlatineCheck.exe"));
  ASSERT_TRUE(pe.ok) << pe.error << " (run ./build.sh first)";
  EXPECT_EQ(pe.machine, 0x14C);
  EXPECT_FALSE(pe.characteristics & 0x2000);
  EXPECT_EQ(pe.subsystem, 3) << "subsystem console";
  ExpectSystemImportsOnly(pe);
}

// The commented INI beside the DLL is the one kept in the source tree, byte
// for byte (its keys and defaults are checked against the code in tests/config).
TEST(Packaging, ShippedIni) {
  auto read = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  const std::string shipped = read(Dist("Quorlatine.ini"));
  ASSERT_FALSE(shipped.empty()) << "no " << Dist("Quorlatine.ini") << " (run ./build.sh)";
  EXPECT_EQ(shipped, read(std::string(QL_SOURCE_DIR) + "/package/Quorlatine.ini"));
}
