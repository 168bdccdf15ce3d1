#include "modules.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "address_space.h"
#include "exports.h"
#include "win32.h"

namespace dllhost {
namespace {

// Recursive because SystemModule holds it while it calls FindModuleByName and RegisterModule,
// which take it again on the same thread.
std::recursive_mutex g_mutex;
// A function-local static, so the list is built on first use no matter which file's static code
// reaches it first.
std::vector<ModuleRecord>& List() {
  static std::vector<ModuleRecord> list;
  return list;
}

// Strips any directory and adds ".dll" only when the file name has no dot: "C:\\Windows\\KERNEL32"
// gives "KERNEL32.dll", while "Quorlatine.asi" stays as it is.
std::string WithDll(const std::string& name) {
  std::string base = name;
  size_t slash = base.find_last_of("\\/");
  if (slash != std::string::npos) base = base.substr(slash + 1);
  if (base.find('.') == std::string::npos) base += ".dll";
  return base;
}

}  // namespace

void RegisterModule(const ModuleRecord& m) {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  List().push_back(m);
}

// Removes only the first record with that base; an unknown base changes nothing.
void UnregisterModule(uint32_t base) {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  auto& l = List();
  for (size_t i = 0; i < l.size(); ++i)
    if (l[i].base == base) {
      l.erase(l.begin() + static_cast<long>(i));
      return;
    }
}

// Returns a copy so that callers can walk it without holding the lock.
std::vector<ModuleRecord> Modules() {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  return List();
}

// The first case-insensitive match wins, so "kernel32" finds a record named "KERNEL32.dll".
bool FindModuleByName(const std::string& name, ModuleRecord& out) {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  std::string want = WithDll(name);
  for (const ModuleRecord& m : List())
    if (SameTextIgnoringCase(m.name, want)) {
      out = m;
      return true;
    }
  return false;
}

bool FindModuleByBase(uint32_t base, ModuleRecord& out) {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  for (const ModuleRecord& m : List())
    if (m.base == base) {
      out = m;
      return true;
    }
  return false;
}

// The unsigned subtraction avoids overflowing base + size near the top of 4 GiB. With base
// 0x10000000 and size 0x2000, 0x10001FFF matches and 0x10002000 does not. A record of size 0
// matches nothing.
bool FindModuleByAddress(uint32_t address, ModuleRecord& out) {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  for (const ModuleRecord& m : List())
    if (address >= m.base && address - m.base < m.size) {
      out = m;
      return true;
    }
  return false;
}

bool SystemModule(const std::string& name, ModuleRecord& out) {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  if (FindModuleByName(name, out)) return out.system;
  std::string file = WithDll(name);
  if (!IsHostDll(file)) return false;
  // The name as the host table spells it.
  for (const std::string& n : HostDllNames())
    if (SameTextIgnoringCase(n, file)) file = n;
  void* m = mmap(nullptr, kPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (m == MAP_FAILED) return false;
  auto* header = static_cast<uint8_t*>(m);
  header[0] = 'M';
  header[1] = 'Z';
  uint32_t base = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(m));
  // Declares the page as committed, read-only image memory whose allocation base is the page
  // itself, so memory queries on the handle describe a module.
  DeclareRegion(base, kPage, win::kMemCommit, win::kPageReadOnly, base, win::kPageExecuteWriteCopy, win::kMemImage);
  ModuleRecord r;
  r.name = file;
  r.windowsPath = "C:\\Windows\\System32\\" + file;
  r.base = base;
  r.size = kPage;
  r.system = true;
  RegisterModule(r);
  out = r;
  return true;
}

// When the variable is unset or empty, one temporary folder is made per process on the first call
// and reused; failing to create it aborts the run.
std::string HostFolder() {
  // Read each time: a case of a table runs in its own folder.
  const char* env = std::getenv("QL_DLLHOST_FOLDER");
  if (env && *env) return env;
  static std::string folder = [] {
    char pattern[] = "/tmp/dllhost.XXXXXX";
    if (!mkdtemp(pattern)) {
      std::perror("dllhost: mkdtemp");
      std::abort();
    }
    return std::string(pattern);
  }();
  return folder;
}

// "/tmp/x/a.dll" becomes "Z:\\tmp\\x\\a.dll". A relative path only has its slashes turned and gets
// no drive.
std::string WindowsPathOf(const std::string& hostPath) {
  std::string out = hostPath;
  for (char& c : out)
    if (c == '/') c = '\\';
  if (!hostPath.empty() && hostPath[0] == '/') out = "Z:" + out;
  return out;
}

// "Z:\\tmp\\a" gives "/tmp/a". "C:\\x" and the drive-relative "Z:foo" are refused. A path with no
// drive, such as "dir\\f", is kept relative as "dir/f".
bool HostPathOf(const std::string& windowsPath, std::string& hostPath) {
  if (windowsPath.empty()) return false;
  std::string p = windowsPath;
  if (p.size() >= 2 && p[1] == ':') {
    if (p[0] != 'Z' && p[0] != 'z') return false;
    p = p.substr(2);
    if (p.empty() || (p[0] != '\\' && p[0] != '/')) return false;  // drive-relative paths are not kept
  }
  for (char& c : p)
    if (c == '\\') c = '/';
  hostPath = p;
  return true;
}

std::u16string Utf16FromUtf8(const std::string& s) {
  std::u16string out;
  size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    uint32_t cp = 0xFFFD;
    // The sequence length comes from the lead byte. A stray continuation byte or a lead byte of
    // 0xF8 and above counts as one byte and becomes U+FFFD.
    size_t len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
    if (len == 1) {
      if (c < 0x80) cp = c;
    } else if (i + len <= s.size()) {
      // Keeps the lead byte's payload bits: 0x1F for 2 bytes, 0x0F for 3, 0x07 for 4.
      uint32_t v = c & (0x7F >> len);
      bool ok = true;
      for (size_t k = 1; k < len; ++k) {
        auto d = static_cast<unsigned char>(s[i + k]);
        ok = ok && (d & 0xC0) == 0x80;
        v = (v << 6) | (d & 0x3F);
      }
      static const uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
      // Rejects overlong forms, values above U+10FFFF and encoded surrogates. C0 80 gives v = 0,
      // below the minimum 0x80, so only C0 is consumed as U+FFFD and the lone 80 becomes a second
      // U+FFFD.
      if (ok && v >= kMin[len] && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF))
        cp = v;
      else
        len = 1;
    } else {
      // A sequence cut off at the end of the string yields one U+FFFD per remaining byte.
      len = 1;
    }
    i += len;
    // U+1F600 becomes 0xF600 after the subtraction, which yields the pair 0xD83D 0xDE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

std::string Utf8FromUtf16(const std::u16string& w) {
  std::string out;
  for (size_t i = 0; i < w.size(); ++i) {
    uint32_t cp = w[i];
    // A high surrogate pairs only with a low one right after it; any lone surrogate becomes
    // U+FFFD, which is written as EF BF BD.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < w.size() && w[i + 1] >= 0xDC00 && w[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (w[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

// A null pointer gives an empty string.
std::u16string Utf16Of(const char16_t* s) { return s ? std::u16string(s) : std::u16string(); }

}  // namespace dllhost
