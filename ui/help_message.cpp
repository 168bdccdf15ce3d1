#include "ui/help_message.h"
#include "core/log.h"
#include "game/addresses.h"
#include "game/binding.h"
#include "game/call.h"
#include "game/functions.h"
#include "game/version.h"
#include "platform/files.h"
#include "profiles/verified_build.h"
#include "ui/state.h"

namespace ui {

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
  if (!text || !profiles::Verified().ActiveMenuBinding || !profiles::Verified().ActiveMenuBinding->hudSetHelpMessage)
    return;
  if (profiles::Verified().ActiveMenuBinding->replayMode) {
    const uintptr_t mode = game::RebaseGameAddress(profiles::Verified().ActiveMenuBinding->replayMode);
    if (game::IsMemoryRangeReadable(reinterpret_cast<const void*>(mode), 1) && game::ReadGame<uint8_t>(mode) == 1)
      return;
  }
  ToGameWideText(text, Ui().helpText, kHelpMessageCapacity + 1);
  game::hud::SetHelpMessage(Ui().helpText, true, false);
  if (!Ui().immediateHelpNoted) {
    // Pushing the message past the box's own queue needs the box's fields,
    // which the plug-in does not know; the game shows it when the box is free.
    Ui().immediateHelpNoted = true;
    core::WriteLogLine(
        "Help box: immediate display off (help box fields unknown); messages wait for the game's own turn");
  }
}

void ShowHelpMessageNow(const std::string& asciiText) {
  const std::wstring wide = platform::WideFromUtf8(asciiText);
  ShowHelpMessageNow(wide.c_str());
}

}  // namespace ui
