/*
 * Holds the screen black while the local player joins or teleports to the club, until the scene,
 * the collision and the crowd are loaded, and then fades it in. UpdateJoinFade runs on each
 * unpaused frame once a certain game module is loaded: it reads the settings once, checks the game
 * routines once, takes a PlayerSnapshot and lets StepJoinFadeArrival advance the timeline, logging
 * each step and requesting full or light scene passes. OnDrawJoinFade runs in the draw path, can
 * notice an arrival there as well, and paints the black rectangle and the title card at the
 * timeline's alpha. All of this state lives in Club().joinFade.
 */
#include "club/join_fade.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>

#include "club/club_room.h"
#include "club/local_player.h"
#include "club/ped_memory.h"
#include "club/state.h"
#include "core/log.h"
#include "core/state.h"
#include "core/vec.h"
#include "game/addresses.h"
#include "game/binding.h"
#include "game/font_state.h"
#include "game/functions.h"
#include "game/pool.h"
#include "platform/clock.h"
#include "platform/ini.h"
#include "platform/loaded_module.h"
#include "profiles/verified_build.h"

namespace club {

namespace {

JoinFadeShell& Fade() { return Club().joinFade; }

// Zero counts as unreadable before any probe, so an unresolved symbol reads as absent.
bool Readable(uintptr_t at, size_t n) {
  return at != 0 && game::IsMemoryRangeReadable(reinterpret_cast<const void*>(at), n);
}

const void* Code(game::Sym s) { return reinterpret_cast<const void*>(game::Resolve(s)); }

// The first bytes each routine the fade calls starts with on 1.0 EN.
constexpr uint8_t kFullFirstBytes[] = {0x53, 0x56, 0x57, 0x55, 0x83, 0xEC, 0x50, 0x8B, 0x74, 0x24, 0x64};
constexpr uint8_t kFullSecondBytes[] = {0x83, 0xEC, 0x08, 0x8B, 0x44, 0x24, 0x0C, 0xD9, 0x00, 0xD9, 0x1C, 0x24};
constexpr uint8_t kLightBytes[] = {0x53, 0x56, 0x57, 0x55, 0x83, 0xEC, 0x10, 0x80, 0x3D};
constexpr uint8_t kLastBytes[] = {0x53, 0x56, 0x57, 0x55, 0x83, 0xEC, 0x30, 0x8B, 0x74, 0x24, 0x44};
constexpr uint8_t kBeginBytes[] = {0xFF, 0x05, 0x10, 0x53, 0x70, 0x00};
constexpr uint8_t kEndBytes[] = {0x55, 0xFF, 0x0D, 0x10, 0x53, 0x70, 0x00};
constexpr uint8_t kCollisionTestBytes[] = {0xD9, 0xEE, 0x8B, 0x54, 0x24, 0x04, 0x53, 0xBB, 0x01, 0x00, 0x00, 0x00};
constexpr uint8_t kCurrentAreaBytes[] = {0x83, 0x3D};
constexpr uint8_t kJumpOpcode = 0xE9;

// The collision store pool: slots 1..30 of 48-byte entries, each a
// rectangle and whether its collision is in memory.
constexpr int32_t kCollisionSlots = 31;
constexpr uint32_t kCollisionEntrySize = 48;
// One flag byte per slot is read, which covers all 31 slots.
constexpr size_t kCollisionFlagBytes = 32;
constexpr uintptr_t kCollisionLoadedByte = 0x04;
constexpr uintptr_t kCollisionRect = 0x08;  // min x, min y, max x, max y (either order)

constexpr float kCardDoorX = 496.0f;
constexpr float kCardDoorY = -84.0f;
// Squared so that it compares directly with HorizontalDistanceSquared: a reach of 120 m.
constexpr float kDoorCrowdReachSquared = 120.0f * 120.0f;

bool Finite(const game::RwV3d& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

Vec3 PositionOf(const CPed* ped) {
  const game::RwV3d& p = ped->entity.placement.pos;
  return {p.x, p.y, p.z};
}

// The ped's area byte, and the game's current area in the next byte.
int32_t AreaWord(const CPed* ped) {
  int32_t area = ped->entity.area;
  const uintptr_t at = Fade().currentAreaAt;
  // Only one byte is read and shifted into bits 8..15, and FormatClubPosition splits it back with
  // & 0xFF and >> 8; area 3 with current area 1 gives 0x103 = 259.
  if (Readable(at, 4)) area |= static_cast<int32_t>(game::ReadGame<uint8_t>(at)) << 8;
  return area;
}

// Any reason other than boot is logged as teleport.
const char* ReasonText(int32_t reason) { return reason == kFadeReasonBoot ? "boot" : "teleport"; }

// Takes the bounds in either order, as the store's rectangle corners may come.
bool Between(float v, float a, float b) { return v >= std::min(a, b) && v <= std::max(a, b); }

void ReadSettings() {
  const std::wstring& ini = core::Core().PluginIniWide;
  // Defaults are on, a 6000 ms hold and 15000 ms at boot; JoinFadeSettingsFrom turns the raw
  // integers into settings.
  Fade().settings = JoinFadeSettingsFrom(platform::IniReadInt(ini, "Club", "JoinFade", 1),
                                         platform::IniReadInt(ini, "Club", "JoinFadeMaxMs", 6000),
                                         platform::IniReadInt(ini, "Club", "JoinFadeBootMaxMs", 15000));
}

// The crowd's figures of the snapshot: the cast in the room (or, away from
// it, the door staff near the player) and how many of them stand in the
// game.
void CountCrowd(PlayerSnapshot& s) {
  const std::optional<game::PoolView> pool = game::ReadPedPool();
  if (!pool) return;
  for (const ActorRecord& r : Club().ClubActors) {
    if (!r.present) continue;
    // Away from the room, only door actors within 120 m horizontally of the player count.
    if (!s.inClub && (!r.door || core::HorizontalDistanceSquared(r.home, s.pos) > kDoorCrowdReachSquared)) continue;
    const bool resolved = r.ped && pool->Resolve(r.handle) == reinterpret_cast<uintptr_t>(r.ped);
    const bool standing = resolved && !r.removed;
    // An actor that is still hidden and not standing is left out rather than counted as missing;
    // one that is standing counts even while hidden.
    if (s.tick < r.hiddenUntil && !standing) continue;
    ++s.crowdConsidered;
    if (standing) ++s.crowdSpawned;
  }
}

void LogHoldStart(const PlayerSnapshot& s, const char* seen) {
  const FadeTimeline& t = Fade().timeline;
  core::WriteLogLine(std::string("Join fade: hold start reason=teleport ") + seen + FormatClubPosition(s) +
                     (t.waitRespawn ? " (waits for the respawn)" : ""));
}

void LogArrived(const PlayerSnapshot& s, const char* seen) {
  const FadeTimeline& t = Fade().timeline;
  core::WriteLogLine(std::string("Join fade: arrived reason=") + ReasonText(t.reason) + " " + FormatClubPosition(s) +
                     " arrival=" + std::to_string(t.arrivals) + seen);
}

void LogReadyOrTimeout(const JoinFadeStep& step, const PlayerSnapshot& s) {
  JoinFadeShell& f = Fade();
  const FadeTimeline& t = f.timeline;
  const unsigned long long holdMs = s.tick - t.start;
  char line[420];
  if (step.clubReady) {
    // spawn_seen is 1 when the native spawn count has changed since the hold started.
    std::snprintf(line, sizeof(line),
                  "Join fade: club ready reason=%s hold_ms=%llu crowd %d/%d spawned before fade-in scene_passes=%d "
                  "light_passes=%d load_ms=%llu spawn_seen=%d %s",
                  ReasonText(t.reason), holdMs, s.crowdSpawned, s.crowdConsidered, t.passCount, f.lightPassCount,
                  static_cast<unsigned long long>(f.sceneLoadMs), s.spawnCount != t.startSpawnCount ? 1 : 0,
                  FormatClubPosition(s).c_str());
  } else {
    std::snprintf(line, sizeof(line),
                  "Join fade: TIMEOUT reason=%s hold_ms=%llu still loading: arrived=%d scene_passes=%d area_pass=%d "
                  "collision=%d crowd=%d/%d%s spawn_wait=%d %s; fading in anyway",
                  ReasonText(t.reason), holdMs, t.arrivals > 0 ? 1 : 0, t.passCount, t.passArea == s.area ? 1 : 0,
                  s.collisionLoaded ? 1 : 0, s.crowdSpawned, s.crowdConsidered,
                  s.localCrowd && !s.crowdListNonEmpty ? " (cast not prepared)" : "",
                  t.waitRespawn && s.spawnCount == t.startSpawnCount ? 1 : 0,
                  s.present ? FormatClubPosition(s).c_str() : "no player");
  }
  core::WriteLogLine(line);
  // The light-pass count and scene load time belong to one hold: clearing them after each ready or
  // timeout line starts the next hold's figures from zero.
  f.lightPassCount = 0;
  f.sceneLoadMs = 0;
}

// The one-time setup: the code checks and, unless switched off, the boot hold.
void SetUp(const PlayerSnapshot& s) {
  JoinFadeShell& f = Fade();
  // Marked done first, so that a switched-off boot hold still counts as set up and this runs only
  // once.
  f.setupDone = true;
  VerifyJoinFadeTargets();
  // A bootMaxMs of 0 skips the boot hold but keeps the code checks.
  if (f.settings.bootMaxMs == 0) return;
  const bool arrived = s.present && IsNearClubDoor(s.pos);
  // arrived tells the timeline that the player already stands by the door; when it starts straight
  // in the loading state, the arrival line below is logged at once.
  StartFadeTimeline(f.timeline, f.settings, kFadeReasonBoot, s.tick, arrived, s.spawnCount);
  core::WriteLogLine("Join fade: hold start reason=boot " + (s.present ? FormatClubPosition(s) : "no player yet") +
                     " (black until the player is at the Malibu, max " + std::to_string(f.settings.bootMaxMs) + " ms)");
  if (f.timeline.state == kFadeLoading) core::WriteLogLine("Join fade: arrived reason=boot " + FormatClubPosition(s));
}

void DrawCard(float w, float h, int32_t alpha) {
  // A missing or zero screen size falls back to 640x480 so the card still lays out.
  if (w < 1.0f) w = 640.0f;
  if (h < 1.0f) h = 480.0f;
  // sy is a unit of height / 448, while s keeps the card's shape by fitting a 640x480 box, and x
  // is that box's centre: 1920x1080 gives s = 2.25 and x = 720 + (1920 - 1440) / 2 = 960.
  const float sy = h / 448.0f;
  const float s = std::min(h / 480.0f, w / 640.0f);
  const float x = 320.0f * s + (w - 640.0f * s) * 0.5f;
  const auto a = static_cast<uint8_t>(alpha);

  game::font::SetFontStyle(2);
  game::font::SetScale(1.5f * s, 2.0f * sy);
  game::font::SetJustifyOff();
  game::font::SetRightJustifyOff();
  game::font::SetBackgroundOff();
  game::font::SetPropOn();
  game::font::CentreOn();
  game::font::SetCentreSize(600.0f * s);
  game::font::SetDropShadowPosition(2);
  game::font::SetDropColor({0, 0, 0, a});
  game::font::SetColor({255, 135, 215, a});
  game::font::PrintString(x, 170.0f * sy, u"MALIBU");

  game::font::SetFontStyle(1);
  game::font::SetScale(0.34f * s, 0.62f * sy);
  game::font::SetDropShadowPosition(1);
  // The subtitle is dimmer: at full alpha 255 it is drawn at 200.
  game::font::SetColor({230, 230, 235, static_cast<uint8_t>(alpha * 200 / 255)});
  game::font::PrintString(x, 236.0f * sy, u"Vice Point  -  the club is opening");
  game::font::DrawFonts();
}

}  // namespace

std::string FormatClubPosition(const PlayerSnapshot& s) {
  // The distance is horizontal only, measured to the fixed point kCardDoorX, kCardDoorY.
  const float dx = s.pos.x - kCardDoorX, dy = s.pos.y - kCardDoorY;
  char text[160];
  std::snprintf(text, sizeof(text), "pos=%.1f,%.1f,%.1f area=%d currArea=%d in_club=%d dist_door=%.1f",
                static_cast<double>(s.pos.x), static_cast<double>(s.pos.y), static_cast<double>(s.pos.z), s.area & 0xFF,
                s.area >> 8, s.inClub ? 1 : 0, static_cast<double>(std::sqrt(dx * dx + dy * dy)));
  return text;
}

bool VerifyJoinFadeTargets() {
  JoinFadeShell& f = Fade();
  // Checked once: later calls return the cached streaming verdict without reading code or logging
  // again.
  if (f.targetsChecked) return f.settings.streamingVerdict == 1;
  f.targetsChecked = true;

  const void* fullFirst = Code(game::Sym::ScenePassFullFirst);
  // The first full-pass routine also passes when its first byte is the jump opcode; the other
  // routines use MatchBytesOrJump.
  const bool firstMatches =
      game::CompareCommittedBytes(fullFirst, kFullFirstBytes) ||
      (game::IsMemoryRangeReadable(fullFirst, 1) && *static_cast<const uint8_t*>(fullFirst) == kJumpOpcode);
  // All six routines must match; otherwise RequestScenePass does nothing and the fade runs without
  // scene passes.
  const bool streaming = firstMatches &&
                         game::MatchBytesOrJump(Code(game::Sym::ScenePassFullSecond), kFullSecondBytes) &&
                         game::MatchBytesOrJump(Code(game::Sym::ScenePassLight), kLightBytes) &&
                         game::MatchBytesOrJump(Code(game::Sym::ScenePassLast), kLastBytes) &&
                         game::MatchBytesOrJump(Code(game::Sym::ScenePassBegin), kBeginBytes) &&
                         game::MatchBytesOrJump(Code(game::Sym::ScenePassEnd), kEndBytes);
  f.settings.streamingVerdict = streaming ? 1 : 0;
  // Called for its effect of caching the collision verdict before the log line below reads it.
  IsCollisionTestVerified();

  const uintptr_t instruction = game::Resolve(game::Sym::CurrentAreaInstruction);
  // The current-area address is the 4-byte operand after the first two instruction bytes, and it
  // is kept only if it is itself readable; otherwise AreaWord leaves the high byte at 0.
  if (instruction && game::CompareCommittedBytes(reinterpret_cast<const void*>(instruction), kCurrentAreaBytes) &&
      Readable(instruction + 2, 4)) {
    const uintptr_t operand = game::ReadGame<uint32_t>(instruction + 2);
    if (Readable(operand, 4)) f.currentAreaAt = operand;
  }

  char line[256];
  const std::string area = f.currentAreaAt ? std::to_string(f.currentAreaAt) : "unavailable";
  std::snprintf(
      line, sizeof(line), "Join fade: streaming %s, collision check %s, currArea %s (max %llu ms, boot %llu ms)",
      streaming ? "verified" : "prologue mismatch: fade only, no scene pass",
      f.settings.collisionVerdict == 1 ? "0x62A050" : "unavailable", area.c_str(),
      static_cast<unsigned long long>(f.settings.maxMs), static_cast<unsigned long long>(f.settings.bootMaxMs));
  core::WriteLogLine(line);
  return streaming;
}

bool IsCollisionTestVerified() {
  JoinFadeState& settings = Fade().settings;
  if (settings.collisionVerdict < 0)
    settings.collisionVerdict =
        game::CompareCommittedBytes(Code(game::Sym::CollisionLoadedTest), kCollisionTestBytes) ? 1 : 0;
  return settings.collisionVerdict == 1;
}

bool IsCollisionStoreLoadedAt(float x, float y) {
  // Without a verified collision test every point counts as loaded, so the hold never waits on
  // collision it cannot check.
  if (!IsCollisionTestVerified()) return true;
  const float point[2] = {x, y};
  if (!game::scene::IsCollisionLoaded(point)) return false;

  const uintptr_t poolAt = game::Resolve(game::Sym::CollisionStorePool);
  // Any unreadable part of the store also answers loaded: only a readable rectangle with a zero
  // loaded byte can make this false.
  if (!Readable(poolAt, 4)) return true;
  const uintptr_t pool = game::ReadGame<uint32_t>(poolAt);
  if (!Readable(pool, 8)) return true;
  const uintptr_t entries = game::ReadGame<uint32_t>(pool);
  const uintptr_t flags = game::ReadGame<uint32_t>(pool + 4);
  if (!entries || !flags || !Readable(flags, kCollisionFlagBytes) ||
      !Readable(entries, kCollisionSlots * kCollisionEntrySize))
    return true;
  // Slot 0 is skipped, and slots whose flag byte marks them free are ignored; a point on a
  // rectangle's edge counts as inside.
  for (int32_t i = 1; i < kCollisionSlots; ++i) {
    if (game::ReadGame<uint8_t>(flags + static_cast<uintptr_t>(i)) & game::kPoolSlotFree) continue;
    const uintptr_t e = entries + static_cast<uintptr_t>(i) * kCollisionEntrySize;
    const auto corner = [&](uintptr_t k) { return game::ReadGame<float>(e + kCollisionRect + 4 * k); };
    if (Between(x, corner(0), corner(2)) && Between(y, corner(1), corner(3)) &&
        game::ReadGame<uint8_t>(e + kCollisionLoadedByte) == 0)
      return false;
  }
  return true;
}

void RequestScenePass(bool full, const PlayerSnapshot& s) {
  if (!VerifyJoinFadeTargets()) return;
  JoinFadeShell& f = Fade();
  const game::RwV3d pos{s.pos.x, s.pos.y, s.pos.z};
  const uint64_t t0 = platform::TickCount64();
  const uintptr_t countAt = game::Resolve(game::Sym::StreamingRequestCount);
  // -1 in the log means that the request counter could not be read.
  const int32_t requestedBefore = Readable(countAt, 4) ? game::ReadGame<int32_t>(countAt) : -1;

  // Begin and End bracket every pass: a full pass runs both full routines, a light pass the light
  // routine, and both run Last before End.
  game::scene::Begin();
  if (full) {
    game::scene::FullFirst(pos);
    game::scene::FullSecond(pos);
  } else {
    game::scene::Light();
  }
  game::scene::Last(pos);
  game::scene::End();

  const uint64_t took = platform::TickCount64() - t0;
  f.sceneLoadMs += took;
  // Light passes are only counted and timed for the ready or timeout line; each full pass gets its
  // own line.
  if (!full) {
    ++f.lightPassCount;
    return;
  }
  char line[200];
  std::snprintf(line, sizeof(line),
                "Join fade: scene pass #%d full=1 area=%d currArea=%d requested_before=%d took_ms=%llu collision=%d",
                f.timeline.passCount, s.area & 0xFF, s.area >> 8, requestedBefore,
                static_cast<unsigned long long>(took), IsCollisionStoreLoadedAt(pos.x, pos.y) ? 1 : 0);
  core::WriteLogLine(line);
}

PlayerSnapshot SnapshotPlayerState() {
  PlayerSnapshot s;
  s.tick = platform::TickCount64();
  // The spawn count is read even without a player, so the timeline can compare it with the count
  // taken at the hold's start.
  s.spawnCount = Club().NativeSpawnCount;
  CPed* ped = GetLocalPlayerPed();
  if (!ped || !Finite(ped->entity.placement.pos)) return s;
  s.present = true;
  s.pos = PositionOf(ped);
  s.area = AreaWord(ped);
  s.inClub = IsInClubRoom(s.pos);
  s.notAlive = !IsPedAlive(ped);
  const int32_t state = Fade().timeline.state;
  // Collision and crowd are read only while holding or loading; in other states they stay at their
  // defaults.
  if (state != kFadeHold && state != kFadeLoading) return s;
  s.collisionLoaded = IsCollisionStoreLoadedAt(s.pos.x, s.pos.y);
  s.localCrowd = Club().LocalCrowd != 0;
  s.crowdListNonEmpty = !Club().ClubActors.empty();
  // The crowd figures stay at zero when the local crowd is off.
  if (s.localCrowd) CountCrowd(s);
  return s;
}

void UpdateJoinFade(const core::FrameContext&) {
  if (!profiles::Verified().IsRetailExecutable) return;
  JoinFadeShell& f = Fade();
  // Nothing runs until the module is loaded; once it has been seen it is not looked up again.
  if (!f.vcmpSeen) {
    if (platform::FindLoadedModule(L"vcmp-game.dll") == 0) return;
    f.vcmpSeen = true;
  }
  if (!f.settingsRead) {
    f.settingsRead = true;
    ReadSettings();
  }
  // Paused frames neither advance the timeline nor request passes.
  if (!f.settings.enabled || game::IsGamePaused()) return;

  const PlayerSnapshot s = SnapshotPlayerState();
  // Setup runs on the first active frame and uses that frame's snapshot for the boot hold.
  if (!f.setupDone) SetUp(s);

  const JoinFadeStep step = StepJoinFadeArrival(f.timeline, f.settings, s);
  if (step.holdStarted) LogHoldStart(s, "");
  if (step.arrived) LogArrived(s, "");
  if (step.clubReady || step.timedOut) LogReadyOrTimeout(step, s);
  if (step.visible) {
    core::WriteLogLine("Join fade: visible reason=" + std::string(ReasonText(f.timeline.reason)) + " total_ms=" +
                       std::to_string(s.tick - f.timeline.start) + (f.timeline.timedOut ? " (after timeout)" : ""));
  }
  // A pass of 1 requests a full scene pass and 2 a light one; any other value requests none.
  if (step.pass == 1) RequestScenePass(true, s);
  if (step.pass == 2) RequestScenePass(false, s);
}

void OnDrawJoinFade() {
  JoinFadeShell& f = Fade();
  if (!f.setupDone || !f.settings.enabled) return;
  const uint64_t now = platform::TickCount64();
  CPed* ped = GetLocalPlayerPed();
  // The draw path can catch a new hold or an arrival between update frames; only when
  // TrackClubArrival reports a step is a reduced snapshot built for the log lines.
  if (ped && Finite(ped->entity.placement.pos)) {
    JoinFadeStep step;
    const Vec3 pos = PositionOf(ped);
    if (TrackClubArrival(f.timeline, f.settings, now, true, pos, Club().NativeSpawnCount, &step)) {
      PlayerSnapshot s;
      s.tick = now;
      s.present = true;
      s.pos = pos;
      s.area = AreaWord(ped);
      s.inClub = IsInClubRoom(pos);
      if (step.holdStarted) LogHoldStart(s, "(seen in draw) ");
      if (step.arrived) LogArrived(s, " (seen in draw)");
    }
  }

  const int32_t alpha = JoinFadeAlpha(f.timeline, now);
  // Nothing is drawn once the alpha reaches zero.
  if (alpha <= 0) return;
  game::SavedFontState saved;
  const bool fontSaved = saved.Save();
  float w = 0.0f, h = 0.0f;
  const uintptr_t rs = game::Resolve(game::Sym::RsGlobal);
  if (Readable(rs, sizeof(RsGlobalType))) {
    w = static_cast<float>(game::ReadGame<int32_t>(rs + offsetof(RsGlobalType, maximumWidth)));
    h = static_cast<float>(game::ReadGame<int32_t>(rs + offsetof(RsGlobalType, maximumHeight)));
  }
  // The black rectangle covers the screen size read from RsGlobal, at the fade's alpha.
  game::sprite2d::DrawRect(CRect{0.0f, h, w, 0.0f}, CRGBA{0, 0, 0, static_cast<uint8_t>(alpha)});
  // Without the font state to put back the card would leave the game's own
  // text drawn in its style: the black alone still hides the scene.
  if (!fontSaved) return;
  DrawCard(w, h, alpha);
  saved.Restore();
}

// True only after setup, with the fade on, while a hold or load is under way.
bool JoinFadeWantsUnspacedCreation() {
  const JoinFadeShell& f = Fade();
  return f.setupDone && f.settings.enabled && (f.timeline.state == kFadeHold || f.timeline.state == kFadeLoading);
}

}  // namespace club
