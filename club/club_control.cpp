/*
 * Polls outside commands at most every 75 ms and applies each one to the club's shared control
 * state. Commands come from the control file when the bridge session is off or idle, and from
 * queued session messages when it is enabled, up to kClubControlCommandsPerPoll a poll.
 * ApplyClubControlAction turns them into flag changes, a party reset, door moves or a call to the
 * traffic sink. The second half builds three status outputs from Club() and a frame's counts: a
 * JSON layout of live actors, a JSON crowd report and a one-line UI state. WriteClubStatusOutputs
 * builds all three in the reused core::StatusText buffer.
 */
#include "club/club_control.h"

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <map>
#include <string>

#include "club/camera_cues.h"
#include "club/club_ped.h"
#include "club/club_security.h"
#include "club/club_walk.h"
#include "club/crowd_anims.h"
#include "club/crowd_game.h"
#include "club/crowd_peds.h"
#include "club/local_player.h"
#include "club/ped_memory.h"
#include "club/state.h"
#include "core/log.h"
#include "core/state.h"
#include "core/status_files.h"
#include "core/text_format.h"
#include "game/addresses.h"
#include "game/binding.h"
#include "game/functions.h"
#include "game/pool.h"
#include "game/rw_types.h"
#include "net/bridge_session.h"
#include "net/session_channel.h"
#include "net/session_record.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/input.h"
#include "platform/input_file.h"

namespace club {

namespace {

// ApplyClubControl moves reader.nextPollAt forward by this much on each poll, so calls between two
// polls return at once.
constexpr uint64_t kPollEveryMs = 75;
// Cases 7 and 14 store now plus this in guiReleaseAt and set guiReleasePending; nothing here acts
// on that deadline.
constexpr uint64_t kGuiReleaseAfterMs = 350;
// Case 14 opens a respawn window of this length in pendingRespawnUntil; case 15 closes it by
// zeroing the field.
constexpr uint64_t kRespawnOrderMs = 3000;
// Case 1 accepts only values from 226 to 232 inclusive; a value of 233 leaves the previous
// selectedDance in place.
constexpr int32_t kFirstPanelDance = 226;
constexpr int32_t kLastPanelDance = 232;
// Only this bit of disablePlayerControls is cleared by the panel; any other lock bits are kept.
constexpr uint16_t kPanelControlBit = 0x0001;
// DjBoneHeights treats a skin with more nodes than this as unreadable and reports no heights.
constexpr int32_t kMaxDjBoneNodes = 127;
// Read from the plugin folder by ReadControlFile; the three names below are written by
// WriteClubStatusOutputs.
constexpr const wchar_t* kControlFile = L"QuorlatineClubControl.txt";
constexpr const wchar_t* kLayoutFile = L"QuorlatineClubLayout.json";
constexpr const wchar_t* kCrowdFile = L"QuorlatineClubCrowd.json";
constexpr const wchar_t* kUiStateFile = L"QuorlatineClubUiState.txt";

// The door pair's spot in room coordinates, and the room's placement.
constexpr float kDoorOpenU = 1.2f;
// A door actor's u is kDoorOpenU while the door is open and this value while it is closed.
constexpr float kDoorClosedU = -2.2f;
// A door actor with this model stands at +kDoorSideV across the room, and any other door actor
// stands at -kDoorSideV.
constexpr int32_t kDoorLeftModel = 110;
constexpr float kDoorSideV = 1.9f;
// This is cos 45°, so DoorSpot turns room axes 45° against world axes.
constexpr float kRoomAxis = 0.70710677f;
constexpr float kRoomOriginX = 471.5617f;
constexpr float kRoomOriginY = -70.909485f;
constexpr float kDoorFloorZ = 10.4438f;

// Turns a bool into the 0/1 bytes that the control state stores.
uint8_t Flag(bool value) { return value ? 1 : 0; }

void ClearPanelControlBit() {
  // With no pad there is no lock to clear.
  if (CPad* pad = PadZero())
    pad->disablePlayerControls = static_cast<uint16_t>(pad->disablePlayerControls & ~kPanelControlBit);
}

// The room point (u along the room, v across) as a world point on the door's floor.
Vec3 DoorSpot(float u, float v) {
  // With the left door open (u 1.2, v 1.9): x = 3.1 × 0.7071 + 471.5617 ≈ 473.754, and y = −0.7 ×
  // 0.7071 − 70.9095 ≈ −71.404. Z is always the fixed floor height.
  return {(v + u) * kRoomAxis + kRoomOriginX, (u - v) * kRoomAxis + kRoomOriginY, kDoorFloorZ};
}

// Ends any escort, hit and door break, then repairs the actor records. Records whose ped is gone
// are cleared so that a new ped can be made, and present ones are reset where they stand. If the
// pool cannot be read, only the first three steps happen.
void PartyReset() {
  ReleaseClubEscort();
  ClearClubHitAndDoorBreak();
  Club().control.ejectRequest = 0;
  if (const std::optional<game::PoolView> pool = game::ReadPedPool()) {
    for (ActorRecord& record : Club().ClubActors) {
      if (!RecordPed(record, &*pool)) {
        // The game took the ped away; the crowd driver makes a new one.
        record.ped = nullptr;
        // A handle of -1 together with a null ped marks a record as having no ped.
        record.handle = -1;
      } else if (record.present) {
        ResetClubPedInPlace(record);
      }
    }
  }
  core::WriteLogLine("Club party reset in place; no ped destructors called");
}

// doorOpen is stored first, so the status line reports the request even if no door actor changes.
void SetDoor(bool open) {
  Club().control.doorOpen = Flag(open);
  const std::optional<game::PoolView> pool = game::ReadPedPool();
  for (ActorRecord& record : Club().ClubActors) {
    // Only door actors whose present flag differs change, so a repeated call with the same value
    // changes nothing.
    if (!record.doorActor || record.present == Flag(open)) continue;
    record.present = Flag(open);
    // The home spot moves before the ped check, so records with no live ped or a removed ped still
    // get the new spot.
    record.home = DoorSpot(open ? kDoorOpenU : kDoorClosedU, record.model == kDoorLeftModel ? kDoorSideV : -kDoorSideV);
    CPed* ped = pool ? RecordPed(record, &*pool) : nullptr;
    // Removed records and records without a ped keep only the new flags and home; they are not
    // faded or walked.
    if (!ped || record.removed) continue;
    FadeOutStripAnims(ped, -12.0f);
    ReturnActorToSpot(record);
  }
}

}  // namespace

void SetTrafficSwitchSink(TrafficSwitchSink sink) { Club().trafficSwitchSink = sink; }

// Any nonzero value counts as on. Each case writes only its own fields, and every command is
// logged at the end.
void ApplyClubControlAction(const ClubControlAction& command, uint64_t now) {
  ClubControlState& c = Club().control;
  const int32_t v = command.value;
  const uint8_t on = Flag(v != 0);
  switch (command.action) {
    // Ends any escort, stops a requested dance, turns auto dance on and restarts its hold timer,
    // and drops clean view, GUI focus and the panel's lock bit.
    case 0:
      ReleaseClubEscort();
      c.danceRequested = 0;
      c.autoDance = 1;
      c.danceHoldStart = now;
      c.cleanView = 0;
      c.guiFocus = 0;
      ClearPanelControlBit();
      break;
    case 1:
      if (v >= kFirstPanelDance && v <= kLastPanelDance) c.selectedDance = v;
      break;
    case 2:
      // Both flags follow the same value, so turning it off also cancels a requested dance.
      c.autoDance = on;
      c.danceRequested = on;
      break;
    case 3: c.danceLabels = on; break;
    case 4: c.cleanView = on; break;
    case 5: PartyReset(); break;
    case 6: c.hideHints = on; break;
    case 7:
      // The release deadline is scheduled whether focus is turned on or off.
      c.guiFocus = on;
      c.guiReleaseAt = now + kGuiReleaseAfterMs;
      c.guiReleasePending = 1;
      break;
    case 9: c.escortEnabled = on; break;
    case 10: c.ejectRequest = 1; break;
    case 11:
      c.cameraCues = on;
      DisarmCameraCues();
      break;
    case 12: SetDoor(v != 0); break;
    case 13:
      // Without a registered sink the command does nothing.
      if (Club().trafficSwitchSink) Club().trafficSwitchSink(v != 0);
      break;
    // Does everything case 0 does, and also clears the hit, door break, ejection order and camera
    // cues. It schedules a GUI release and opens the respawn window.
    case 14:
      ReleaseClubEscort();
      c.guiReleaseAt = now + kGuiReleaseAfterMs;
      c.danceHoldStart = now;
      ClearClubHitAndDoorBreak();
      c.ejectRequest = 0;
      c.cameraCues = 0;
      DisarmCameraCues();
      c.danceRequested = 0;
      c.autoDance = 1;
      c.cleanView = 0;
      c.guiFocus = 0;
      c.guiReleasePending = 1;
      c.pendingRespawnUntil = now + kRespawnOrderMs;
      ClearPanelControlBit();
      core::WriteLogLine("Authoritative spawn reset received; native recovery queued");
      break;
    case 15:
      // Zeroing the window cancels recovery queued by case 14.
      c.pendingRespawnUntil = 0;
      ReleaseClubEscort();
      c.danceRequested = 0;
      c.cameraCues = 0;
      c.guiFocus = 0;
      c.cleanView = 0;
      core::WriteLogLine("Authoritative death received; pending spawn recovery cancelled");
      break;
    case 17:
      // The time is stored with the lock so that a reader can tell how old the lock is.
      Club().TaxiPassengerLock.locked = on;
      Club().TaxiPassengerLock.stamp = now;
      break;
    default: break;  // 8, 16 and unknown numbers change nothing
  }
  // Logged even for numbers the switch ignores.
  core::LogLine("Club GUI action=%d value=%d", static_cast<int>(command.action), static_cast<int>(v));
}

namespace {

// The control file through the platform's reader; a missing one reads as an
// empty one.
class ControlFile final : public ClubControlSource {
 public:
  // False when the file is there but cannot be opened now (its writer holds
  // it locked, a folder in its place): that poll reads nothing and forgets
  // nothing. A panel that deletes its file starts again as surely as one
  // that empties it.
  bool Open(const std::wstring& path) {
    // Cleared on every Open, so a state left by an earlier attempt never carries over.
    missing_ = false;
    if (file_.Open(path)) return true;
    // A failed open counts as success only when the file is absent. A file that exists but will
    // not open makes the poll skip.
    missing_ = !platform::FileExists(path);
    return missing_;
  }
  bool Size(uint64_t& out) override {
    // A missing file acts like an empty one: size 0, seeks succeed, reads return nothing, and it
    // never reports failure.
    if (!missing_) return file_.Size(out);
    out = 0;
    return true;
  }
  bool Seek(uint64_t offset) override { return missing_ || file_.Seek(offset); }
  size_t Read(void* buffer, size_t n) override { return missing_ ? 0 : file_.Read(buffer, n); }
  bool Failed() const override { return !missing_ && file_.Failed(); }

 private:
  platform::InputFile file_;
  bool missing_ = false;
};

// The new commands of the control file, at most `room`.
void ReadControlFile(ClubControlReader& reader, size_t room, std::vector<ClubControlAction>& commands) {
  const std::wstring& folder = core::Core().PluginFolder;
  // Without a plugin folder nothing is read and the reader is left untouched.
  if (folder.empty()) return;
  ControlFile file;
  if (!file.Open(folder + kControlFile)) return;
  const ClubControlPoll poll = PollClubControlFile(reader, file, room, commands);
  if (poll == ClubControlPoll::kTooLarge) {
    // Logged once; the flag is reset after a successful read, so a file that grows too large again
    // is logged again.
    core::LogOnce(reader.tooLargeLogged, "Club control file larger than %u bytes; not read",
                  static_cast<unsigned>(kClubControlFileMaxBytes));
  } else if (poll == ClubControlPoll::kRead) {
    reader.tooLargeLogged = false;
  }
}

}  // namespace

void ApplyClubControl() {
  // Nothing is polled until private ped memory is detected.
  if (!DetectPrivatePedMemory()) return;
  const uint64_t now = platform::TickCount64();
  ClubControlReader& reader = Club().controlReader;
  // Example: a poll at 1000 ms sets the next to 1075, so a call at 1050 returns here.
  if (now < reader.nextPollAt) return;
  reader.nextPollAt = now + kPollEveryMs;

  std::vector<ClubControlAction> commands;
  net::BridgeSession& session = net::GetBridgeSession();
  // The file is read only while the session is disabled or idle.
  if (!session.enabled || session.state == net::kSessionIdle)
    ReadControlFile(reader, kClubControlCommandsPerPoll, commands);
  if (session.enabled) {
    // Messages beyond the poll's share stay queued, in order.
    std::string message;
    // Session messages fill only the room the file left; with the room full, none is popped this
    // poll.
    while (commands.size() < kClubControlCommandsPerPoll &&
           net::PopSessionEvent(session, net::kTagClubControl, message))
      if (const std::optional<ClubControlAction> command = ParseClubControlMessage(message))
        commands.push_back(*command);
  }
  // All commands of one poll are applied in order with the same time stamp.
  for (const ClubControlAction& command : commands) ApplyClubControlAction(command, now);
}

// ---- status outputs

namespace {

// The first matching flag wins, so a record flagged both DJ and security reports "DJ"; any nonzero
// dance animation makes a "Dancer".
const char* RoleOf(const ActorRecord& r) {
  if (r.dj) return "DJ";
  if (r.bartender) return "Bartender";
  if (r.door) return "Door";
  if (r.security) return "Security";
  if (r.danceAnim != 0) return "Dancer";
  return "Visitor";
}

// The lowest and highest bone of the DJ's skin, when the game has the hierarchy.
bool DjBoneHeights(CPed* ped, float& lowest, float& highest) {
  game::RwObjectHeader* clump = ped->entity.rwObject.get();
  // Needs both a clump and a resolved hierarchy getter before it calls through it.
  if (!clump || !game::Resolve(game::Sym::SkinClumpHierarchyGetter)) return false;
  game::SkinHierarchy* skin = game::rw::SkinClumpHierarchy(clump);
  if (!skin || !game::IsMemoryRangeReadable(skin, sizeof(game::SkinHierarchy))) return false;
  const int32_t nodes = skin->nodeCount;
  const game::RwMatrix* matrices = skin->matrices.get();
  // The node count must be from 1 to 127, and the whole matrix array must be readable before the
  // loop reads it.
  if (nodes < 1 || nodes > kMaxDjBoneNodes || !matrices ||
      !game::IsMemoryRangeReadable(matrices, static_cast<size_t>(nodes) * sizeof(game::RwMatrix)))
    return false;
  // These start values never reach the output, because at least one node always replaces them.
  lowest = 1e8f;
  highest = -1e8f;
  for (int32_t i = 0; i < nodes; ++i) {
    lowest = std::min(lowest, matrices[i].pos.z);
    highest = std::max(highest, matrices[i].pos.z);
  }
  return true;
}

}  // namespace

// Appends to out without clearing it. Removed records and records the pool no longer resolves are
// left out. The first flag places the commas, and the bone keys appear only for a DJ whose heights
// could be read.
void FormatClubLayoutStatus(std::string& out) {
  out += "{\"actors\":[";
  const std::optional<game::PoolView> pool = game::ReadPedPool();
  bool first = true;
  for (const ActorRecord& record : Club().ClubActors) {
    CPed* ped = pool && !record.removed ? RecordPed(record, &*pool) : nullptr;
    if (!ped) continue;
    const Vec3 at = PedPosition(ped);
    if (!first) out += ',';
    first = false;
    out += '{';
    core::JsonFields j(out);
    j.Key("model").Int(record.model);
    j.Key("role").Text(RoleOf(record));
    j.Key("x").Double(at.x);
    j.Key("y").Double(at.y);
    j.Key("z").Double(at.z);
    j.Key("home_z").Double(record.home.z);
    j.Key("heading").Double(ped->rotationCur);
    float lowest = 0.0f;
    float highest = 0.0f;
    if (record.dj && DjBoneHeights(ped, lowest, highest)) {
      j.Key("lowest_bone_z").Double(lowest);
      j.Key("highest_bone_z").Double(highest);
    }
    out += '}';
  }
  out += "]}";
}

std::string FormatClubLayoutStatus() {
  std::string out;
  FormatClubLayoutStatus(out);
  return out;
}

void FormatClubCrowdStatus(const CrowdFrameCounts& counts, uint64_t now, bool windowFocused, std::string& out) {
  const ClubState& club = Club();
  const ClubControlState& c = club.control;
  CPed* player = GetLocalPlayerPed();
  const CPad* pad = PadZero();
  const Vec3 at = player ? PedPosition(player) : Vec3{};
  const uint64_t movedAt = club.crowd.lastMovementInputAt;
  out += '{';
  core::JsonFields j(out);
  j.Key("local_peds").Int(counts.localPeds);
  j.Key("dance_associations").Int(counts.danceAssociations);
  j.Key("animation_loaded").Int(counts.animationsLoaded);
  j.Key("player_dancing").Int(counts.playerDancing);
  j.Key("dead").Int(counts.dead);
  j.Key("solid_alive").Int(counts.solidAlive);
  j.Key("reacting").Int(counts.reacting);
  // Always 0 in this output.
  j.Key("network_slots").Int(0);
  // -1 means there is no pad.
  j.Key("control_mask").Int(pad ? pad->disablePlayerControls : -1);
  j.Key("pad_x").Int(pad ? pad->leftStickX : 0);
  j.Key("pad_y").Int(pad ? pad->leftStickY : 0);
  j.Key("movement_requested").Int(counts.moving);
  j.Key("ped_state").Int(player ? player->pedState : 0);
  j.Key("player_health").Double(player ? *GetPedHealthPtr(player) : 0.0f);
  j.Key("player_alive").Int(player && IsPedAlive(player) ? 1 : 0);
  j.Key("gui_focus").Int(c.guiFocus);
  j.Key("window_focused").Int(windowFocused ? 1 : 0);
  j.Key("native_spawn_applied").Int(club.NativeSpawnCount);
  j.Key("dance_requested").Int(c.danceRequested);
  j.Key("auto_dance").Int(c.autoDance);
  j.Key("player_dance_blend").Double(player ? StrongestStripBlend(player) : 0.0f);
  j.Key("move_state").Int(player ? player->moveState : 0);
  // -1 means no movement input has been recorded yet; otherwise this is the age in ms.
  j.Key("movement_input_age_ms").Int(movedAt == 0 ? -1 : static_cast<int64_t>(now - movedAt));
  j.Key("player_x").Double(at.x);
  j.Key("player_y").Double(at.y);

  uint32_t inSequence = 0;
  for (const ActorRecord& record : club.ClubActors)
    if (record.choreoStarted && record.currentAnim >= 0) ++inSequence;
  // Raw opens a nested object; the "}}}" at the end closes clips, mood and the outer object.
  j.Key("mood").Raw("{");
  j.Key("waiting").Int(club.music.waiting);
  j.Key("reaction").Int(club.music.reaction);
  j.Key("riot_ready").Int(club.RiotAnimsLoaded);
  j.Key("clap_ready").Int(club.MalibuClapReady);
  j.Key("shouts").Int(club.music.shouts);
  j.Key("in_sequence").Int(inSequence);
  j.Key("clips").Raw("{");
  // The animations in ascending order, each counted where it first turns up
  // above the last one written: no map, so the text allocates nothing.
  int64_t last = INT64_MIN;
  // Each pass finds the smallest animation above the last one written and counts how often it
  // occurs. Example: animations 5, 3, 5 give pass one "3":1, pass two "5":2, and pass three finds
  // none and stops.
  for (;;) {
    int64_t anim = INT64_MAX;
    uint32_t n = 0;
    for (const ActorRecord& record : club.ClubActors) {
      if (!record.choreoStarted || record.currentAnim < 0 || record.currentAnim <= last) continue;
      if (record.currentAnim < anim) {
        anim = record.currentAnim;
        // A smaller animation restarts the count, so only records equal to the final minimum are
        // counted.
        n = 0;
      }
      if (record.currentAnim == anim) ++n;
    }
    if (n == 0) break;
    char key[16];
    std::snprintf(key, sizeof(key), "%d", static_cast<int>(anim));
    j.Key(key).Uint(n);
    last = anim;
  }
  out += "}}}";
}

std::string FormatClubCrowdStatus(const CrowdFrameCounts& counts, uint64_t now, bool windowFocused) {
  std::string out;
  FormatClubCrowdStatus(counts, now, windowFocused, out);
  return out;
}

// Nine numbers separated by spaces. If snprintf reports more than fits, at most 159 characters are
// appended.
void FormatClubUiStateLine(const CrowdFrameCounts& counts, std::string& out) {
  const ClubControlState& c = Club().control;
  char line[160];
  const int n =
      std::snprintf(line, sizeof(line), "%d %u %u %u %u %u %u %u %u", static_cast<int>(c.selectedDance),
                    c.danceRequested, c.cleanView, c.danceLabels, static_cast<unsigned>(counts.reacting),
                    static_cast<unsigned>(counts.localPeds), c.escortEnabled, Flag(IsClubEscortActive()), c.doorOpen);
  if (n > 0) out.append(line, std::min(static_cast<size_t>(n), sizeof(line) - 1));
}

std::string FormatClubUiStateLine(const CrowdFrameCounts& counts) {
  std::string out;
  FormatClubUiStateLine(counts, out);
  return out;
}

// One shared buffer holds each output in turn and is cleared in between.
void WriteClubStatusOutputs(const CrowdFrameCounts& counts) {
  const uint64_t now = platform::TickCount64();
  std::string& text = core::StatusText();
  FormatClubLayoutStatus(text);
  core::WriteStatusFile(kLayoutFile, text);
  text.clear();
  FormatClubCrowdStatus(counts, now, platform::IsOwnWindowInFront(), text);
  core::WriteStatusFile(kCrowdFile, text);
  text.clear();
  FormatClubUiStateLine(counts, text);
  // When the session takes the line, no file is written; only the file copy gets a trailing
  // newline.
  if (net::SendSessionEvent(net::kTagClubUiState, text, false)) return;
  text += '\n';
  core::WriteStatusFile(kUiStateFile, text);
}

}  // namespace club
