/*
 * Sends player messages to the display the menu registered in CoreState. The narrow overload
 * converts its text from UTF-8 first.
 */
#include "core/help_text.h"
#include "core/state.h"
#include "platform/files.h"

namespace core {

void ShowHelpText(const wchar_t* text) {
  if (Core().helpTextSink) Core().helpTextSink(text);
}

void ShowHelpText(const std::string& asciiText) {
  // Returns before converting, so no wide copy is made when no display is registered.
  if (!Core().helpTextSink) return;
  const std::wstring wide = platform::WideFromUtf8(asciiText);
  Core().helpTextSink(wide.c_str());
}

}  // namespace core
