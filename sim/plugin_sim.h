#pragma once
// The plug-in run the way the game runs it, on the synthetic game: the real
// start-up, then frames with every event in the game's order. The
// quorlatine-sim tool is a thin command line over this.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/startup.h"
#include "sim/synthetic_game.h"

namespace sim {

struct SimOptions {
  std::string folder;  // the plug-in's folder, with its trailing '/'
  Build build = Build::En10;
  uint64_t frames = 300;
  double fps = 30.0;
  bool realtime = false;  // pace frames by the wall clock; the host clock follows it
  // The run ends after the frame that finds this file (empty: none), so that
  // a program driving a real-time run can end it when its work is done;
  // `frames` stays the most it runs.
  std::string stopFile;
  // Milliseconds each frame is held up after its work: the stand-in of a
  // busy machine whose frames run late, for showing that what talks to a
  // real-time run does not race the clock.
  uint64_t frameDelayMs = 0;
  bool vcmp = false;      // a vcmp-game.dll of the analysed build is loaded
  bool inCar = false;     // 1.0 EN: the player drives a car under the string camera
  std::string imagePath;  // a PE32 file whose image replaces the built-in one
  std::string token;      // session token handed in as if a client script had put it on the clipboard
  // The scenario played (empty: the default scene) and where its trace goes
  // (empty: nowhere). The build, frame count and rate given on the command
  // line replace the scenario's.
  std::string scenarioPath;
  std::string tracePath;
  bool buildGiven = false, framesGiven = false, fpsGiven = false;
  uint16_t port = 0;  // what ${port} in the scenario's ini stands for and where its OSC goes; 0: a free one
  // The default scene (1.0 EN): where the local player stands (the club's
  // dance floor, or the street in front of the club with the city, when not
  // given), and whether the made-up test room is the club's floor.
  std::optional<std::array<float, 3>> player;
  bool clubTestFloor = false;
  int32_t screenWidth = 1920;  // RsGlobal's screen size (the default scene)
  int32_t screenHeight = 1080;
  // The default scene (1.0 EN): the taxi's street in place of the club, or
  // the city's streets beside the club.
  bool taxi = false;
  bool city = false;
};

// Reads the command line (without the program name). False with a message
// on anything unknown, missing or out of range; out is then unspecified.
bool ParseSimArguments(const std::vector<std::string>& args, SimOptions& out, std::string& error);
std::string SimUsage();

// What the simulator plays without --scenario, as a scenario's text: the
// default scenario's objects, vcmp and the screen as the flags say, and on
// 1.0 EN the pieces of the world the flags ask for (display; the taxi's
// street, or the club with its bikes, or the club beside the city; the
// camera on foot or in a car) and where the player stands.
std::string DefaultSceneText(const SimOptions& options);

// An executable image laid out as the loader lays it out, at its base.
struct SimImage {
  uint32_t base = 0;
  std::vector<uint8_t> bytes;
};

struct SimSummary {
  app::StartupOutcome outcome = app::StartupOutcome::Inert;
  uint64_t frames = 0;
  double meanUs = 0;  // wall-clock time per frame spent in the events and the scene's renders
  double maxUs = 0;
  // The thread's CPU time per frame in the same span, free of a shared
  // machine's waits: the plug-in's events and hooks, with the stand-ins of
  // the game functions they call (which only answer).
  double cpuMeanUs = 0, cpuP99Us = 0, cpuMaxUs = 0;
};

// Runs the start-up and the frames. False with a message when the image
// cannot be placed at the game's addresses; nothing runs then.
bool RunPluginSimulation(const SimOptions& options, const SimImage* image, SimSummary& out, std::string& error);

// "quorlatine-sim: frames=N mean_us=M max_us=X cpu_mean_us=C cpu_p99_us=P
// cpu_max_us=Y".
std::string FormatSimSummary(const SimSummary& summary);

}  // namespace sim
