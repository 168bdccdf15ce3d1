#include "camera/free_camera.h"

// The free camera is not built yet: nothing is read, installed or checked.
void ApplyFreeCameraSettings() {}
