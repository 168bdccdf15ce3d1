#include "beat/drawing_frame.h"

#include "core/crash_diagnostics.h"
#include "core/watchdog.h"

namespace {
bool g_firstFrameDone = false;
}

void OnDrawingFrame() {
  if (!g_firstFrameDone) {
    g_firstFrameDone = true;
    LogLoadedModules();
    StartWatchdog();
  }
  FrameCounter.fetch_add(1, std::memory_order_relaxed);
}

void ResetDrawingFrameForTest() { g_firstFrameDone = false; }
