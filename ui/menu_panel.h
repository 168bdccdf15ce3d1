#pragma once
// drawHudEvent, "after" list: the in-game menu panel.
void DrawMenuPanel();
