#pragma once
// USER32's clipboard as a client of the plug-in sees it, for the token
// capture tests: EmptyClipboard, SetClipboardData and CloseClipboard as fake
// functions at fixed addresses (what vcmp-game.dll's import slots hold before
// the plug-in redirects them), and "the client": calls made through whatever
// the slots hold at the time.
#include <cstdint>
#include <string>
#include <vector>

#include "game/game_addr.h"

namespace sim {

class FakeClipboard {
 public:
  static constexpr game::GameAddr kEmptyClipboard = 0x75A01000;
  static constexpr game::GameAddr kSetClipboardData = 0x75A01010;
  static constexpr game::GameAddr kCloseClipboard = 0x75A01020;

  // Registers the three functions; one instance at a time.
  FakeClipboard();
  ~FakeClipboard();
  FakeClipboard(const FakeClipboard&) = delete;
  FakeClipboard& operator=(const FakeClipboard&) = delete;

  // What reached the real functions, in order: "empty", "set <format>", "close".
  std::vector<std::string> calls;
  // The clipboard's data: the handle of the last SetClipboardData since the
  // last EmptyClipboard (0 after an empty).
  uintptr_t held = 0;

  // One clipboard transaction of the client through the slot values given:
  // EmptyClipboard, SetClipboardData(format, memory with the bytes), CloseClipboard.
  // Returns SetClipboardData's result.
  struct Slots {
    game::GameAddr empty, set, close;
  };
  static uintptr_t Put(const Slots& slots, uint32_t format, const std::vector<uint8_t>& bytes,
                       uintptr_t* handle = nullptr);
  static std::vector<uint8_t> Ansi(const std::string& text);   // with its zero
  static std::vector<uint8_t> Utf16(const std::u16string& text);  // with its zero
};

}  // namespace sim
