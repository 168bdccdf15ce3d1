/*
 * Stands in for the three clipboard functions at fixed game addresses and plays a client's
 * transaction through whatever the slots hold. The constructor registers lambdas that capture
 * this, log each call into calls and track held. The destructor unregisters all three, so an
 * instance must outlive every call that can reach those addresses. Put makes the memory, then
 * calls empty, set and close in that order.
 */
#include "sim/fake_clipboard.h"

#include <functional>

#include "game/call.h"
#include "platform/host/system_host.h"

namespace sim {

FakeClipboard::FakeClipboard() {
  game::RegisterGameFunction<int32_t()>(
      kEmptyClipboard,
      [this]() -> int32_t {
        calls.push_back("empty");
        // An empty drops the data, so held stays 0 until the next set.
        held = 0;
        return 1;
      },
      "EmptyClipboard");
  game::RegisterGameFunction<uintptr_t(uint32_t, uintptr_t)>(
      kSetClipboardData,
      [this](uint32_t format, uintptr_t handle) -> uintptr_t {
        calls.push_back("set " + std::to_string(format));
        held = handle;
        return handle;
      },
      "SetClipboardData");
  game::RegisterGameFunction<int32_t()>(
      kCloseClipboard,
      [this]() -> int32_t {
        calls.push_back("close");
        return 1;
      },
      "CloseClipboard");
}

FakeClipboard::~FakeClipboard() {
  game::seam::Unregister(kEmptyClipboard);
  game::seam::Unregister(kSetClipboardData);
  game::seam::Unregister(kCloseClipboard);
}

uintptr_t FakeClipboard::Put(const Slots& slots, uint32_t format, const std::vector<uint8_t>& bytes,
                             uintptr_t* handle) {
  // The memory exists before any call, and its handle goes back through handle when one is given,
  // so a test can compare it with held.
  const uintptr_t memory = platform::host::NewGlobalMemory(bytes.data(), bytes.size());
  if (handle) *handle = memory;
  game::CallGameStd<int32_t()>(slots.empty);
  const uintptr_t result = game::CallGameStd<uintptr_t(uint32_t, uintptr_t)>(slots.set, format, memory);
  game::CallGameStd<int32_t()>(slots.close);
  return result;
}

std::vector<uint8_t> FakeClipboard::Ansi(const std::string& text) {
  std::vector<uint8_t> out(text.begin(), text.end());
  out.push_back(0);
  return out;
}

std::vector<uint8_t> FakeClipboard::Utf16(const std::u16string& text) {
  std::vector<uint8_t> out;
  for (char16_t c : text) {
    // Each code unit is laid out low byte first: u"A" gives 0x41, 0x00, then the two closing zero
    // bytes.
    out.push_back(uint8_t(c & 0xFF));
    out.push_back(uint8_t(c >> 8));
  }
  out.push_back(0);
  out.push_back(0);
  return out;
}

}  // namespace sim
