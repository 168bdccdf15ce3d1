#include "camera/free_camera.h"

namespace camera {

// The free camera is not built yet: nothing is read, installed or checked.
void ApplyFreeCameraSettings(const core::FrameContext&) {}

}  // namespace camera
