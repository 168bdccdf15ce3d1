#pragma once
// The plug-in's per-frame update, run once per game frame just before the
// game's CGame::Process.
void OnGameProcessFrame();
