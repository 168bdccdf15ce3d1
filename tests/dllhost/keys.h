#pragma once
// The keyboard as GetAsyncKeyState reports it: a test presses and releases
// virtual keys.
#include <cstdint>

namespace dllhost {

void PressKey(int virtualKey);
void ReleaseKey(int virtualKey);

}  // namespace dllhost
