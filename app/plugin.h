#pragma once
// The plug-in object: one state record per subsystem and the verified build.
// Building one binds every record, so that hooks and frame handlers reach
// this object's state; destroying it binds back whatever was bound before.
// The DLL builds one for the life of the process; a host test builds a fresh
// one for each test.
#include "app/startup.h"
#include "app/state.h"
#include "beat/state.h"
#include "bounce/state.h"
#include "camera/state.h"
#include "city/state.h"
#include "club/state.h"
#include "compat/state.h"
#include "core/state.h"
#include "core/status_files.h"
#include "display/state.h"
#include "net/state.h"
#include "profiles/verified_build.h"
#include "taxi/state.h"
#include "ui/state.h"

namespace app {

class Plugin {
 public:
  Plugin();
  ~Plugin();
  Plugin(const Plugin&) = delete;
  Plugin& operator=(const Plugin&) = delete;

  // The whole start-up on this object.
  StartupOutcome Start();

  core::CoreState core;
  core::StatusFileWriter statusFiles;
  profiles::VerifiedBuild build;
  beat::BeatState beat;
  bounce::BounceState bounce;
  net::NetState net;
  ui::UiState ui;
  club::ClubState club;
  city::CityState city;
  taxi::TaxiState taxi;
  compat::CompatState compat;
  display::DisplayState display;
  camera::CameraState camera;
  AppState app;

 private:
  Plugin* previous_;
};

}  // namespace app
