/*
 * Owns one state record per subsystem and binds each through BoundState, so accessors such as
 * App() reach this object. The constructor keeps the previously bound plug-in, wires the callbacks
 * that link subsystems (config loader, help text, net log, local player, key layout), then binds;
 * the destructor binds the kept one back, so nested instances unwind in stack order.
 */
#include "app/plugin.h"

#include "app/config.h"
#include "club/local_player.h"
#include "core/bound_state.h"
#include "net/net_log.h"
#include "ui/help_message.h"
#include "ui/hotkeys.h"

namespace app {

namespace {

// The plug-in bound most recently; the next constructor saves it as its previous_.
constinit Plugin* g_current = nullptr;

void BindAll(Plugin* p) {
  // A null plug-in unbinds every record.
  core::BoundState<core::CoreState>::Bind(p ? &p->core : nullptr);
  core::BoundState<core::StatusFileWriter>::Bind(p ? &p->statusFiles : nullptr);
  core::BoundState<profiles::VerifiedBuild>::Bind(p ? &p->build : nullptr);
  core::BoundState<beat::BeatState>::Bind(p ? &p->beat : nullptr);
  core::BoundState<bounce::BounceState>::Bind(p ? &p->bounce : nullptr);
  core::BoundState<net::NetState>::Bind(p ? &p->net : nullptr);
  core::BoundState<ui::UiState>::Bind(p ? &p->ui : nullptr);
  core::BoundState<club::ClubState>::Bind(p ? &p->club : nullptr);
  core::BoundState<city::CityState>::Bind(p ? &p->city : nullptr);
  core::BoundState<taxi::TaxiState>::Bind(p ? &p->taxi : nullptr);
  core::BoundState<compat::CompatState>::Bind(p ? &p->compat : nullptr);
  core::BoundState<display::DisplayState>::Bind(p ? &p->display : nullptr);
  core::BoundState<AppState>::Bind(p ? &p->app : nullptr);
  core::BoundState<camera::CameraState>::Bind(p ? &p->camera : nullptr);
  g_current = p;
}

void ShowHelp(const wchar_t* text) { ui::ShowHelpMessageNow(text); }

}  // namespace

// The callbacks are set before binding, so each record is complete once reachable.
Plugin::Plugin() : previous_(g_current) {
  core.configLoader = &LoadConfig;
  core.helpTextSink = &ShowHelp;
  net.NetLogSink = &net::DefaultNetLogSink;
  camera.localPlayer = &club::GetLocalPlayerPed;
  club.malibuKeyLayout = &ui::UsesMalibuKeyLayout;
  BindAll(this);
}

Plugin::~Plugin() { BindAll(previous_); }

StartupOutcome Plugin::Start() { return RunPluginStartup(); }

}  // namespace app
