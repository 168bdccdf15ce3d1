#pragma once
// Short messages for the player in the game's help box. The box itself is the
// menu's business (it needs the verified menu binding); it registers its
// display here, so that the beat clock's reports can reach the player without
// knowing the menu.
#include <string>

namespace core {

// Shown through the display the menu registered (CoreState::helpTextSink);
// nothing until one is.
void ShowHelpText(const wchar_t* text);
void ShowHelpText(const std::string& asciiText);

}  // namespace core
