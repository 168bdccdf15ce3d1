#include "ui/help_message.h"

#include "core/log.h"
#include "game/addresses.h"
#include "game/binding.h"
#include "game/call.h"
#include "game/functions.h"
#include "game/version.h"
#include "platform/files.h"
#include "profiles/active_profile.h"

namespace ui {

namespace {

// The game may keep the pointer it is given until the next message, so the
// text lives in storage of its own rather than on the stack.
char16_t g_text[kHelpMessageCapacity + 1];
bool g_immediateNoted = false;

}  // namespace

size_t ToGameWideText(const wchar_t* text, char16_t* out, size_t capacity) {
  if (capacity == 0) return 0;
  size_t n = 0;
  if (text) {
    // Every help text is ASCII or Latin-1; anything outside the 16-bit range
    // shows as a question mark rather than as half a character.
    for (; text[n] != L'\0' && n + 1 < capacity; ++n) {
      const uint32_t c = static_cast<uint32_t>(text[n]);
      out[n] = c <= 0xFFFF ? static_cast<char16_t>(c) : u'?';
    }
  }
  out[n] = u'\0';
  return n;
}

void ShowHelpMessageNow(const wchar_t* text) {
  if (!text || !profiles::ActiveMenuBinding || !profiles::ActiveMenuBinding->hudSetHelpMessage) return;
  if (profiles::ActiveMenuBinding->replayMode) {
    const uintptr_t mode = game::RebaseGameAddress(profiles::ActiveMenuBinding->replayMode);
    if (game::IsMemoryRangeReadable(reinterpret_cast<const void*>(mode), 1) && game::ReadGame<uint8_t>(mode) == 1)
      return;
  }
  ToGameWideText(text, g_text, kHelpMessageCapacity + 1);
  game::hud::SetHelpMessage(g_text, true, false);
  if (!g_immediateNoted) {
    // Pushing the message past the box's own queue needs the box's fields,
    // which the plug-in does not know; the game shows it when the box is free.
    g_immediateNoted = true;
    core::WriteLogLine(
        "Help box: immediate display off (help box fields unknown); messages wait for the game's own turn");
  }
}

void ShowHelpMessageNow(const std::string& asciiText) {
  const std::wstring wide = platform::WideFromUtf8(asciiText);
  ShowHelpMessageNow(wide.c_str());
}

void ResetHelpMessageForTest() { g_immediateNoted = false; }

}  // namespace ui
