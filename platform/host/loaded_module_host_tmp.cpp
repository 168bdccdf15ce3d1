// TEMPORARY: the host's loaded-module lookup until the session client's
// platform additions land with the same interface; this file goes then.
#include <map>
#include <mutex>
#include <string>

#include "platform/host/system_host.h"
#include "platform/loaded_module.h"

namespace platform {
namespace {

struct ModuleNames {
  std::mutex lock;
  std::map<std::wstring, uintptr_t> modules;  // by lower-case name
};

ModuleNames& Names() {
  static ModuleNames* s = new ModuleNames();
  return *s;
}

std::wstring Lower(std::wstring_view name) {
  std::wstring out;
  for (wchar_t c : name) out.push_back(c >= L'A' && c <= L'Z' ? wchar_t(c - L'A' + L'a') : c);
  return out;
}

}  // namespace

uintptr_t FindLoadedModule(const wchar_t* name) {
  if (!name) return 0;
  auto& s = Names();
  std::lock_guard<std::mutex> g(s.lock);
  auto it = s.modules.find(Lower(name));
  return it == s.modules.end() ? 0 : it->second;
}

namespace host {

void RegisterLoadedModule(const std::wstring& name, uintptr_t base) {
  auto& s = Names();
  std::lock_guard<std::mutex> g(s.lock);
  s.modules[Lower(name)] = base;
}

void ForgetLoadedModule(const std::wstring& name) {
  auto& s = Names();
  std::lock_guard<std::mutex> g(s.lock);
  s.modules.erase(Lower(name));
}

}  // namespace host
}  // namespace platform
