/*
 * Turns the layout setting's text into a layout constant, matching without regard to case and
 * falling back to auto for anything else, including empty text.
 */
#include "ui/key_layout.h"

namespace ui {

namespace {

// Only capitals in a are folded, so lowerB must already be lowercase.
bool EqualsIgnoringCase(std::string_view a, std::string_view lowerB) {
  if (a.size() != lowerB.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lowerB[i]) return false;
  }
  return true;
}

}  // namespace

int32_t ParseKeyLayout(std::string_view text) {
  if (EqualsIgnoringCase(text, "classic")) return kKeyLayoutClassic;
  if (EqualsIgnoringCase(text, "malibu")) return kKeyLayoutMalibu;
  return kKeyLayoutAuto;
}

}  // namespace ui
