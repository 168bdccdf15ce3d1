#pragma once
// The taxi works in the plug-in's small vectors.
#include "core/vec.h"

namespace taxi {

using core::Vec2;
using core::Vec3;

}  // namespace taxi
