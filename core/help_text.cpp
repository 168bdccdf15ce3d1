#include "core/help_text.h"

#include "platform/files.h"

namespace core {

namespace {
constinit HelpTextSink g_sink = nullptr;
}  // namespace

void SetHelpTextSink(HelpTextSink sink) { g_sink = sink; }

void ShowHelpText(const wchar_t* text) {
  if (g_sink) g_sink(text);
}

void ShowHelpText(const std::string& asciiText) {
  if (!g_sink) return;
  const std::wstring wide = platform::WideFromUtf8(asciiText);
  g_sink(wide.c_str());
}

}  // namespace core
