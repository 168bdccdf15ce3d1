#pragma once
// drawHudEvent, "after" list, after DrawMenuPanel: the join fade.
void OnDrawJoinFade();
