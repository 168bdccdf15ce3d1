#pragma once
// The club crowd's per-frame step (it also applies club control); run once per game-process frame.

namespace club {

void UpdateLocalCrowd();

}  // namespace club
