#pragma once
// The club works in the plug-in's small vectors.
#include "core/vec.h"

namespace club {

using core::Vec2;
using core::Vec3;

}  // namespace club
