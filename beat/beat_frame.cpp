/*
 * Carries out the beat clock's per-frame work on the shared Beat() state. The game music mute
 * resolves and byte-checks the game's music volume setter once, then mutes or restores the game's
 * music as PlanGameMusicMute decides. UpdateDjClock polls the receiver only in DJ mode, sets
 * DjClockLive from the receiver's state, and logs changes of the clock and audio state and writes
 * the status file. UpdateMusicTool launches the music program at start-up and, checked every five
 * seconds, when the source file's stamp changes; each launch from either path stops the player and
 * sets MusicReloadPending, which ReloadMusic acts on only after the tool's process is gone,
 * reopening the track and reloading the beat map.
 */
#include <string>
#include <vector>

#include "beat/beat_frame.h"
#include "beat/beat_map.h"
#include "beat/beat_settings.h"
#include "beat/dj_clock.h"
#include "beat/dj_clock_receiver.h"
#include "beat/dj_state.h"
#include "beat/dj_status.h"
#include "beat/game_music_mute.h"
#include "beat/music_player.h"
#include "beat/music_state.h"
#include "beat/music_tool.h"
#include "beat/state.h"
#include "core/config_file.h"
#include "core/help_text.h"
#include "core/log.h"
#include "core/state.h"
#include "core/status_files.h"
#include "game/addresses.h"
#include "game/binding.h"
#include "game/call.h"
#include "game/functions.h"
#include "game/version.h"
#include "platform/clock.h"
#include "platform/file_stamp.h"
#include "platform/files.h"
#include "profiles/verified_build.h"

namespace beat {

namespace {

constexpr wchar_t kDjClockStatusFileNameWide[] = L"QuorlatineDJClock.json";

// Finds the setter and checks its code once; a setter that differs is never
// called in this run.
void ResolveGameMusicMute(GameMusicMute& m) {
  // Set before anything can fail, so a failed lookup or a byte mismatch is not retried on later
  // frames.
  m.resolved = true;
  const bool retail = profiles::Verified().IsRetailExecutable;
  m.setter = game::Resolve(game::Sym::MusicVolumeSetter);
  m.audioObject = game::Resolve(game::Sym::GameAudioObject);
  const uintptr_t manager = game::Resolve(game::Sym::FrontEndMenuManager);
  // Without a menu manager the preference address stays 0, and then verified is false whatever the
  // setter's bytes are.
  m.menuPreference = manager ? manager + kMenuMusicVolumeOffset : 0;
  const auto expected = MusicVolumeSetterBytes(retail);
  m.verified = m.menuPreference != 0 && game::CompareCommittedBytes(reinterpret_cast<const void*>(m.setter), expected);
  core::WriteLogLine(m.verified ? "DJ game music volume function verified"
                                : "DJ music mute unavailable: audio signature mismatch");
}

void UpdateGameMusicMute(GameMusicMute& m) {
  const BeatSettings& s = Beat().PluginBeatSettings;
  const bool want = s.ClubMuteGameMusic || (Beat().DjMode && s.DjMuteGameMusic);
  // Nothing to do when the setter is unverified, or when muting is not wanted and m.muted is
  // false.
  if (!m.verified || (!want && !m.muted)) return;
  const void* pref = reinterpret_cast<const void*>(m.menuPreference);
  // The preference byte lies in the game's own data; should it ever be
  // unreadable the game's music is left as it is this frame.
  if (!want && !game::IsMemoryRangeReadable(pref, 1)) return;
  // While muting is wanted the preference byte is not read and 0 is passed; only a restore reads
  // the menu's music preference for the plan.
  const uint8_t preference = want ? 0 : game::ReadGame<uint8_t>(m.menuPreference);
  const GameMusicMuteStep step = PlanGameMusicMute(m.verified, m.muted, want, preference);
  if (step.volume) game::SetMusicVolume(reinterpret_cast<void*>(m.audioObject), *step.volume);
  // m.muted follows the plan even on a frame where no volume is set.
  m.muted = step.muted;
  if (step.logLine) core::WriteLogLine(step.logLine);
}

void WriteDjClockStatusFile(const DjClockReceiver& rx, uint64_t now) {
  // Without a plug-in folder no status file is written.
  if (core::Core().PluginFolder.empty()) return;
  const DjAudioStatus& audio = rx.Audio();
  DjClockStatusInput in;
  in.live = Beat().DjClockLive;
  in.clock = DjClockTimingOf(rx.State());
  in.packets = rx.State().packets;
  in.nowMs = now;
  in.offsetMs = Beat().PluginBeatSettings.DjClockOffsetMs;
  in.socketError = rx.LastSocketError();
  in.audioKind = GetDjAudioState(audio, now);
  in.audioState = audio.state;
  in.audioDelayMs = audio.delayMs;
  in.audioLossPermille = audio.lossPermille;
  in.audioPackets = audio.packets;
  in.audioRejected = rx.RejectedAudioPackets();
  // The JSON is formatted into the string core::StatusText() returns and then written from it.
  std::string& json = core::StatusText();
  FormatDjClockStatusJson(in, json);
  core::WriteStatusFile(kDjClockStatusFileNameWide, json);
}

}  // namespace

// The DJ clock's poll, live test, state reports and status file.
void UpdateDjClock(uint64_t now, bool malibuKeys) {
  DjClockReceiver& rx = GetDjClockReceiver();
  // Outside DJ mode the receiver is not polled and the clock never counts as live.
  if (!Beat().DjMode) {
    Beat().DjClockLive = false;
  } else {
    rx.PollDjClock(now);
    Beat().DjClockLive =
        IsDjClockLive(Beat().DjMode, DjClockTimingOf(rx.State()), now, Beat().PluginBeatSettings.DjClockTimeoutMs);
  }

  const int32_t socketError = rx.LastSocketError();
  const int32_t state = DjClockStateNumber(Beat().DjMode, socketError, Beat().DjClockLive);
  // The report runs only when the state number differs from the last logged one;
  // ReportDjClockState may still return nothing.
  if (state != Beat().djReport.lastLogged) {
    if (auto a = ReportDjClockState(Beat().djReport, state, socketError, malibuKeys)) {
      core::WriteLogLine(a->logLine);
      if (!a->helpText.empty()) core::ShowHelpText(a->helpText);
    }
  }

  // Only in DJ mode, and on the platform tick's schedule held in nextStatusTick rather than on
  // now.
  if (Beat().DjMode && DjStatusFileDue(Beat().nextStatusTick, platform::TickCount64())) WriteDjClockStatusFile(rx, now);

  const DjAudioStatus& audio = rx.Audio();
  // Outside DJ mode the audio kind passed is 0.
  const int32_t kind = Beat().DjMode ? GetDjAudioState(audio, now) : 0;
  if (auto line = ReportDjAudioState(Beat().audioReport, Beat().DjMode, audio.packets > 0, kind)) {
    // FormatDjAudioStatus is given the buffer's length of 96 wide characters.
    wchar_t text[96];
    FormatDjAudioStatus(audio, now, text, std::size(text));
    core::ShowHelpText(text);
    core::WriteLogLine(*line);
  }
}

namespace {

// The tool counts as running while its process handle is non-null.
bool MusicToolRunning() { return Beat().MusicImport.process != nullptr; }

// The music stops while the tool works; the reload after it reopens it.
void StartBackgroundCheck(const char* line) {
  ResetMusicPlayer(false, std::wstring());
  Beat().MusicReloadPending = true;
  core::WriteLogLine(line);
}

}  // namespace

// The start-up import and the background check of the source file.
void UpdateMusicTool() {
  const BeatSettings& s = Beat().PluginBeatSettings;
  // The start-up import runs at most once and only outside DJ mode; the flag is cleared before the
  // launch, so a failed launch is not tried again.
  if (Beat().MusicAutoImportPending && !Beat().DjMode) {
    Beat().MusicAutoImportPending = false;
    if (LaunchMusicProgram(core::Core().PluginFolder, false))
      StartBackgroundCheck("checking selected music file in background");
    else
      core::WriteLogLine("automatic music import unavailable; existing track profile retained");
  }
  const uint64_t tick = platform::TickCount64();
  // The background check needs all of: not DJ mode, music enabled, auto import on, a source file
  // named, no tool running and the next check time reached.
  if (Beat().DjMode || !s.MusicEnabled || !Beat().MusicImport.autoImport || Beat().MusicImport.sourceFile.empty() ||
      MusicToolRunning() || tick < Beat().MusicImport.nextCheckMs)
    return;
  // The next check is scheduled before the stamp is read, so an unreadable or unchanged file is
  // looked at again 5000 ms later.
  Beat().MusicImport.nextCheckMs = tick + 5000;
  platform::FileStamp stamp;
  // The stored fingerprint is compared but not updated here.
  if (!platform::ReadFileStamp(Beat().MusicImport.sourceFile, stamp) || stamp == Beat().MusicImport.fingerprint) return;
  if (LaunchMusicProgram(core::Core().PluginFolder, false))
    StartBackgroundCheck("source music changed; rebuilding local track profile");
}

// Reopens the track and reloads its beat map after a configuration load.
void ReloadMusic() {
  // While the tool still runs the reload waits and MusicReloadPending stays set.
  if (!Beat().MusicReloadPending || MusicToolRunning()) return;
  const BeatSettings& s = Beat().PluginBeatSettings;
  // The track is opened only with music enabled and outside DJ mode.
  ResetMusicPlayer(s.MusicEnabled && !Beat().DjMode, s.MusicFile);
  Beat().MusicReloadPending = false;
  // Swapping with an empty vector frees the old map's memory, so the map stays empty when beat map
  // use is off or no file is named.
  std::vector<double>().swap(Beat().BeatMap);
  if (!s.MusicUseBeatMap || s.MusicBeatMapFile.empty()) return;
  const bool ok = LoadBeatMapFile(s.MusicBeatMapFile);
  // The logged count is the size of Beat().BeatMap after the load.
  core::WriteLogLine(ok ? BeatMapLoadedLine(Beat().BeatMap.size()) : std::string(kBeatMapFallbackLine));
}

void UpdateGameMusicMute() {
  // The setter is looked up on the first call only.
  if (!Beat().mute.resolved) ResolveGameMusicMute(Beat().mute);
  UpdateGameMusicMute(Beat().mute);
}

}  // namespace beat
