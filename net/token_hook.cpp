#include "net/token_hook.h"

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "game/call.h"
#include "net/import_slots.h"
#include "net/net_log.h"
#include "net/session_token.h"
#include "platform/clock.h"
#include "platform/global_memory.h"
#include "platform/loaded_module.h"

namespace net {
namespace {

using EmptyClipboardFn = int32_t();
using SetClipboardDataFn = uintptr_t(uint32_t, uintptr_t);
using CloseClipboardFn = int32_t();

// The text a clipboard call carries is read up to this many characters.
constexpr size_t kClipboardReadLimit = 256;

// Kept in a fixed buffer so that the clipboard thread never allocates.
struct PendingToken {
  std::array<char, kTokenTextLimit> text = {};
  size_t length = 0;
  bool present = false;
};

PendingToken g_pending;

void PerformDeferredEmpty(TokenHookState& h) {
  if (!h.emptyDeferred) return;
  h.emptyDeferred = false;
  if (h.realEmptyClipboard) game::CallGameStd<EmptyClipboardFn>(h.realEmptyClipboard);
}

// Copies the clipboard data's text: CF_TEXT byte by byte, CF_UNICODETEXT one
// 16-bit unit at a time with every unit from 0x80 up read as '?'. Stops at a
// zero, at the memory's end or at the read limit.
size_t CopyClipboardText(uint32_t format, uintptr_t handle, char (&text)[kClipboardReadLimit]) {
  const uint8_t* p = platform::LockGlobalMemory(handle);
  if (!p) return 0;
  const size_t size = platform::GlobalMemorySize(handle);
  size_t length = 0;
  if (format == kClipboardText) {
    while (length < kClipboardReadLimit && length < size && p[length] != 0) {
      text[length] = char(p[length]);
      ++length;
    }
  } else {
    while (length < kClipboardReadLimit && 2 * length + 2 <= size) {
      const uint16_t unit = uint16_t(p[2 * length] | p[2 * length + 1] << 8);
      if (unit == 0) break;
      text[length++] = unit >= 0x80 ? '?' : char(unit);
    }
  }
  platform::UnlockGlobalMemory(handle);
  return length;
}

}  // namespace

TokenHookState& GetTokenHookState() {
  static TokenHookState state;
  return state;
}

platform::Lock& GetTokenLock() {
  static platform::Lock* lock = new platform::Lock();
  return *lock;
}

bool CatchSessionToken(std::string_view text) {
  text = CutLineEnd(text);
  if (!IsTokenCandidate(text)) return false;
  platform::LockGuard guard(GetTokenLock());
  std::memcpy(g_pending.text.data(), text.data(), text.size());
  g_pending.length = text.size();
  g_pending.present = true;
  return true;
}

bool TakePendingToken(std::string& out) {
  platform::LockGuard guard(GetTokenLock());
  if (!g_pending.present) return false;
  out.assign(g_pending.text.data(), g_pending.length);
  // The text holds the session key: nothing of it stays behind.
  g_pending.text.fill(0);
  g_pending.length = 0;
  g_pending.present = false;
  return true;
}

void InstallTokenHook() {
  TokenHookState& h = GetTokenHookState();
  if (h.installed || h.tries > kTokenHookMaxTries) return;
  const uint64_t now = platform::TickCount64();
  if (now < h.nextTry) return;
  h.nextTry = now + 1000;
  ++h.tries;

  const uintptr_t module = platform::FindLoadedModule(kTokenModuleName);
  if (module == 0) return;

  static constexpr std::string_view kNames[] = {"EmptyClipboard", "SetClipboardData", "CloseClipboard"};
  const game::GameAddr replacements[] = {game::CodeAddress(&EmptyClipboardHook),
                                         game::CodeAddress(&SetClipboardDataHook),
                                         game::CodeAddress(&CloseClipboardHook)};
  game::GameAddr* reals[] = {&h.realEmptyClipboard, &h.realSetClipboardData, &h.realCloseClipboard};

  // Every slot found is counted when it already holds its replacement or
  // when its protection can be changed; they are written only when all
  // three can be, together (all or nothing, like the start-up's patches), so
  // a failed attempt leaves the module as it found it. Written CloseClipboard
  // first and EmptyClipboard last: a clipboard transaction on another thread
  // that meets the replaced EmptyClipboard (which defers the empty) then
  // meets the replacements that perform it; one that meets the real
  // EmptyClipboard meets only replacements that pass through.
  uint32_t count = 0;
  size_t perName[3] = {};
  bool realsKnown = true;
  std::vector<ImportRedirect> writes;
  std::vector<ImportSlotMatch> slots;
  if (FindImportSlots(module, "USER32.dll", kNames, slots)) {
    for (size_t name : {size_t(2), size_t(1), size_t(0)}) {
      for (const ImportSlotMatch& m : slots) {
        if (m.nameIndex != name) continue;
        ++perName[name];
        if (game::ReadGame<uint32_t>(m.slot) == replacements[name]) {
          realsKnown = realsKnown && *reals[name] != 0;
          ++count;
        } else if (CanRedirectImportSlot(m.slot)) {
          writes.push_back(ImportRedirect{m.slot, replacements[name], reals[name]});
          ++count;
        }
      }
    }
  }
  const bool complete = count == 3 && perName[0] == 1 && perName[1] == 1 && perName[2] == 1 && realsKnown;
  // Each real function is stored before its slot is written (the plan does
  // so): a call that comes through a slot the moment it changes passes on.
  bool redirected = false;
  if (complete) {
    redirected = RedirectImportSlots(writes);
    if (!redirected) count -= uint32_t(writes.size());  // a protection changed under us: none written
  }
  if (redirected && h.realEmptyClipboard && h.realSetClipboardData && h.realCloseClipboard) {
    h.installed = true;
    NetLog("token hook installed in vcmp-game.dll (clipboard imports)");
  } else {
    h.installed = false;
    NetLog("token hook FAILED: patched " + std::to_string(count) + " of 3 vcmp-game.dll imports");
    h.tries = kTokenHookGivenUp;
  }
}

int32_t QL_STDCALL EmptyClipboardHook() {
  // Performed later, unless a token follows: then the user's clipboard keeps
  // what it held.
  GetTokenHookState().emptyDeferred = true;
  return 1;
}

uintptr_t QL_STDCALL SetClipboardDataHook(uint32_t format, uintptr_t handle) {
  TokenHookState& h = GetTokenHookState();
  if (handle != 0 && (format == kClipboardText || format == kClipboardUnicodeText)) {
    char text[kClipboardReadLimit];
    const size_t length = CopyClipboardText(format, handle, text);
    if (CatchSessionToken(std::string_view(text, length))) {
      h.emptyDeferred = false;
      // The caller gave the memory away with this call; with the real
      // SetClipboardData skipped nobody else would ever free it.
      platform::FreeGlobalMemory(handle);
      return handle;
    }
  }
  PerformDeferredEmpty(h);
  if (!h.realSetClipboardData) return 0;
  return game::CallGameStd<SetClipboardDataFn>(h.realSetClipboardData, format, handle);
}

int32_t QL_STDCALL CloseClipboardHook() {
  TokenHookState& h = GetTokenHookState();
  PerformDeferredEmpty(h);
  if (!h.realCloseClipboard) return 0;
  return game::CallGameStd<CloseClipboardFn>(h.realCloseClipboard);
}

}  // namespace net
