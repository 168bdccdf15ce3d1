/*
 * Keeps two tables behind one process-wide mutex: module bases keyed by lower-cased name, and
 * global memory blocks keyed by handle. The platform queries read them and the host controls fill
 * them. Each block carries a lock count that LockGlobalMemory raises and UnlockGlobalMemory
 * lowers, while FreeGlobalMemory erases the block whatever its count.
 */
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/global_memory.h"
#include "platform/host/system_host.h"
#include "platform/loaded_module.h"

namespace platform {
namespace {

struct Block {
  std::vector<uint8_t> bytes;
  uint32_t locks = 0;
};

struct SystemState {
  std::mutex lock;
  // std::less<> lets find take the wstring_view built in FindLoadedModule without making a
  // wstring.
  std::map<std::wstring, uintptr_t, std::less<>> modules;  // by lower-case name
  std::map<uintptr_t, Block> blocks;
  // Starting above zero and stepping by 4 keeps each new handle nonzero and distinct from earlier
  // ones.
  uintptr_t nextHandle = 0x10004;
};

SystemState& State() {
  static SystemState* s = new SystemState();  // never destroyed: threads may outlive statics
  return *s;
}

// Only ASCII A to Z are folded; every other character is kept as it is, so the match ignores ASCII
// case only.
std::wstring Lower(std::wstring_view name) {
  std::wstring out;
  for (wchar_t c : name) out.push_back(c >= L'A' && c <= L'Z' ? wchar_t(c - L'A' + L'a') : c);
  return out;
}

}  // namespace

uintptr_t FindLoadedModule(const wchar_t* name) {
  if (!name) return 0;
  // Lower-cased on the stack: the plug-in probes for modules every second
  // from its frames, and the real query allocates nothing either.
  wchar_t buffer[260];
  const std::wstring_view view(name);
  std::wstring longName;
  std::wstring_view lower;
  // A name of up to 260 characters folds into the stack buffer; a 300-character name goes through
  // Lower instead, and both paths give the same key.
  if (view.size() <= std::size(buffer)) {
    for (size_t i = 0; i < view.size(); ++i)
      buffer[i] = view[i] >= L'A' && view[i] <= L'Z' ? wchar_t(view[i] - L'A' + L'a') : view[i];
    lower = std::wstring_view(buffer, view.size());
  } else {
    longName = Lower(view);
    lower = longName;
  }
  auto& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  auto it = s.modules.find(lower);
  return it == s.modules.end() ? 0 : it->second;
}

const uint8_t* LockGlobalMemory(uintptr_t handle) {
  auto& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  auto it = s.blocks.find(handle);
  if (it == s.blocks.end()) return nullptr;
  // Each lock adds one. The pointer refers to the block's own bytes, so it is only usable until
  // the handle is freed.
  ++it->second.locks;
  return it->second.bytes.data();
}

size_t GlobalMemorySize(uintptr_t handle) {
  auto& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  auto it = s.blocks.find(handle);
  return it == s.blocks.end() ? 0 : it->second.bytes.size();
}

void UnlockGlobalMemory(uintptr_t handle) {
  auto& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  auto it = s.blocks.find(handle);
  // An unknown handle, or one with no locks, is left alone, so the count never drops below zero.
  if (it != s.blocks.end() && it->second.locks > 0) --it->second.locks;
}

void FreeGlobalMemory(uintptr_t handle) {
  auto& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  // Erasing an unknown handle does nothing; a block that still has locks is removed too.
  s.blocks.erase(handle);
}

namespace host {

void RegisterLoadedModule(const std::wstring& name, uintptr_t base) {
  auto& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  // Registering a name again, in any case, replaces its base.
  s.modules[Lower(name)] = base;
}

void ForgetLoadedModule(const std::wstring& name) {
  auto& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  s.modules.erase(Lower(name));
}

uintptr_t NewGlobalMemory(const void* bytes, size_t length) {
  auto& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  uintptr_t handle = s.nextHandle;
  s.nextHandle += 4;
  const uint8_t* b = static_cast<const uint8_t*>(bytes);
  s.blocks[handle].bytes.assign(b, b + length);
  return handle;
}

bool IsGlobalMemoryLive(uintptr_t handle) {
  auto& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  return s.blocks.count(handle) != 0;
}

uint32_t GlobalMemoryLockCount(uintptr_t handle) {
  auto& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  auto it = s.blocks.find(handle);
  return it == s.blocks.end() ? 0 : it->second.locks;
}

}  // namespace host
}  // namespace platform
