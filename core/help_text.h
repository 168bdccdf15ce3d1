#pragma once
// Short messages for the player in the game's help box. The box itself is the
// menu's business (it needs the verified menu binding); it registers its
// display here, so that the beat clock's reports can reach the player without
// knowing the menu.
#include <string>

namespace core {

using HelpTextSink = void (*)(const wchar_t* text);
void SetHelpTextSink(HelpTextSink sink);

// Nothing until a display is registered.
void ShowHelpText(const wchar_t* text);
void ShowHelpText(const std::string& asciiText);

}  // namespace core
