#pragma once
// Token capture: vcmp-game.dll's clipboard imports (EmptyClipboard,
// SetClipboardData, CloseClipboard) are pointed at the replacements below,
// which keep a session token for the session and off the user's clipboard
// and pass every other clipboard use through unchanged.
#include <cstdint>
#include <string>
#include <string_view>

#include "game/game_addr.h"
#include "platform/lock.h"

namespace net {

inline constexpr wchar_t kTokenModuleName[] = L"vcmp-game.dll";
constexpr uint32_t kClipboardText = 1;         // CF_TEXT
constexpr uint32_t kClipboardUnicodeText = 13;  // CF_UNICODETEXT
constexpr int32_t kTokenHookMaxTries = 600;     // tries beyond this are not made
constexpr int32_t kTokenHookGivenUp = 1000;     // tries after a failed redirection

// Process-wide; the game thread installs, the clipboard thread reads the real
// functions and keeps the deferred empty.
struct TokenHookState {
  bool installed = false;
  int32_t tries = 0;
  uint64_t nextTry = 0;
  game::GameAddr realEmptyClipboard = 0;
  game::GameAddr realSetClipboardData = 0;
  game::GameAddr realCloseClipboard = 0;
  // An EmptyClipboard was swallowed and not yet performed. Only the thread
  // that holds the clipboard open touches it.
  bool emptyDeferred = false;
};
TokenHookState& GetTokenHookState();

// Cheap when nothing is due: at most one attempt a second, 601 in all, while
// the module is not loaded; none after the redirection succeeded or failed.
// The three slots are redirected together or not at all: an attempt that
// cannot redirect every one ("token hook FAILED: patched N of 3 ...", N the
// slots that could have been) leaves all of them as they were, so no
// replacement runs without the others and no token is ever caught.
void InstallTokenHook();

// The one lock of the token hand-over. Created on first use, never deleted.
platform::Lock& GetTokenLock();

// Hands a clipboard text to the session as the hook does: true when it is a
// token candidate (line end cut, "QLNET1 " first, shorter than 200
// characters), which then replaces the pending token. The simulator gives
// its --token text through here too.
bool CatchSessionToken(std::string_view text);
// Moves the pending token out under the lock; false when none is pending.
bool TakePendingToken(std::string& out);

// The replacements, with the signatures of the functions whose slots they take.
int32_t QL_STDCALL EmptyClipboardHook();
uintptr_t QL_STDCALL SetClipboardDataHook(uint32_t format, uintptr_t handle);
int32_t QL_STDCALL CloseClipboardHook();

}  // namespace net
