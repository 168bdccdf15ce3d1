#pragma once
// The club's stage props, the last step of each game-process frame.
void UpdateStageProps();
