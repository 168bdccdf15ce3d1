#pragma once
// The game's help box: the short messages of the DJ clock, the DJ audio
// bridge, the beat alignment and the DJ mode switch.
#include <cstddef>
#include <string>

#include "ui/records.h"

namespace ui {

// Shows the text in the game's help box (CHud::SetHelpMessage, quick, not
// permanent); nothing while a replay plays, for a null text, or without a
// verified menu binding.
void ShowHelpMessageNow(const wchar_t* text);
void ShowHelpMessageNow(const std::string& asciiText);

// The text as the game's 16-bit wide characters, cut to the capacity and
// terminated; returns the characters written before the terminator.
size_t ToGameWideText(const wchar_t* text, char16_t* out, size_t capacity);

}  // namespace ui
