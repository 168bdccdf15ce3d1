/*
 * Sets up a club test world over its own synthetic game. The constructor marks the build as the
 * verified retail one and points the plug-in's log, folder and ini at a fresh folder. It also
 * resets the host's keys, window focus and cursor count. The destructor clears the log path, drops
 * the help-text sink if it is still this file's, and releases all keys. Log reads that log back
 * with each line's tick removed. CrowdFrame runs the crowd update, then the game's step, then
 * moves the shared clock on.
 */
#include "tests/support/club_world.h"

#include "club/club_local_transform.h"
#include "club/local_crowd.h"
#include "club/state.h"
#include "core/frame_context.h"
#include "core/state.h"
#include "game/binding.h"
#include "platform/files.h"
#include "platform/host/host_input.h"
#include "platform/host/host_platform.h"
#include "platform/input.h"
#include "profiles/verified_build.h"
#include "tests/support/plugin_state.h"

namespace clubworld {

namespace {

std::vector<std::string>& CapturedHelpTexts() {
  // The text list is a function-local static because KeepHelpText is a plain function pointer with
  // no context. Every ClubWorld therefore shares one list.
  static std::vector<std::string> texts;
  return texts;
}

void KeepHelpText(const wchar_t* text) {
  std::string narrow;
  // Each wide character is cut to its low byte, so only ASCII text comes through unchanged.
  for (const wchar_t* c = text; *c; ++c) narrow += static_cast<char>(*c);
  CapturedHelpTexts().push_back(narrow);
}

}  // namespace

// ownGame lives in the private base listed first, so it is built before ClubGame, which takes a
// reference to it.
ClubWorld::ClubWorld(int32_t slots) : sim::ClubGame(ownGame, slots) {
  profiles::Verified().IsRetailExecutable = true;
  folder_ = testing_support::FreshFolder();
  core::Core().PluginLog = folder_ + "Quorlatine.log";
  core::Core().PluginFolder = platform::WideFromUtf8(folder_);
  core::Core().PluginIniWide = platform::WideFromUtf8(folder_ + "Quorlatine.ini");
  core::Core().PluginIni = folder_ + "Quorlatine.ini";
  platform::host::ReleaseAllKeys();
  platform::host::SetOwnWindowInFront(true);
  platform::host::SetCursorDisplayCount(0);
}

ClubWorld::~ClubWorld() {
  core::Core().PluginLog.clear();
  // A sink is removed only when it is this file's; a sink set by other code is left in place.
  if (core::Core().helpTextSink == &KeepHelpText) core::Core().helpTextSink = nullptr;
  platform::host::ReleaseAllKeys();
}

std::vector<std::string> ClubWorld::Log() const {
  std::vector<std::string> out;
  for (const std::string& line : testing_support::Lines(testing_support::ReadText(folder_ + "Quorlatine.log")))
    out.push_back(testing_support::AfterTick(line));
  return out;
}

CPed* ClubWorld::OpenClub() {
  club::Club().LocalCrowd = 1;
  LoadAnimBlock(kStripBlock);
  LoadAnimBlock(kRiotBlock);
  // The point is club-local (13.5, 0) turned into world x and y, and 9.94 is the floor height.
  const club::Vec2 at = club::ClubLocalToWorld(13.5f, 0.0f);
  return AddPlayer({at.x, at.y, 9.94f});
}

void ClubWorld::CaptureHelpTexts() {
  CapturedHelpTexts().clear();
  core::Core().helpTextSink = &KeepHelpText;
}

const std::vector<std::string>& ClubWorld::HelpTexts() const { return CapturedHelpTexts(); }

void ClubWorld::CrowdFrame(uint64_t& now, uint32_t ms) {
  core::FrameContext frame;
  // The crowd sees the frame's start time; the host clock is set to its end. Example: now 1000 and
  // ms 50 run the crowd at 1000, step the game 0.05 s, then leave now and the host tick at 1050.
  frame.tickMs = now;
  frame.paused = game::IsGamePaused();
  frame.windowInFront = platform::IsOwnWindowInFront();
  club::UpdateLocalCrowd(frame);
  Step(static_cast<float>(ms) / 1000.0f);
  now += ms;
  platform::host::SetTickMs(now);
}

}  // namespace clubworld
