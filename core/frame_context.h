#pragma once
// What one frame's handlers share, built once by the dispatcher at the start
// of the frame and passed down to every subsystem's update.
#include <cstdint>

namespace core {

struct FrameContext {
  uint64_t tickMs = 0;      // GetTickCount64 at the start of the frame
  uint64_t nowMs = 0;       // the high-resolution clock of the beat (beat::NowMs)
  double frameSeconds = 0;  // since the previous drawn frame (0 in the game-process frame)
  double beatPhase = 0;     // 0.5 on the beat, [0, 1)
  double beatCount = 0;     // beats elapsed as a continuous number
  bool paused = false;      // the game is paused
  bool windowInFront = false;
};

}  // namespace core
