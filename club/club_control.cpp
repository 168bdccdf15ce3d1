#include "club/club_control.h"

#include <algorithm>
#include <cctype>
#include <cinttypes>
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
#include "platform/input_file.h"
#include "platform/input.h"

namespace club {

namespace {

constexpr uint64_t kPollEveryMs = 75;
constexpr uint64_t kGuiReleaseAfterMs = 350;
constexpr uint64_t kRespawnOrderMs = 3000;
constexpr int32_t kFirstPanelDance = 226;
constexpr int32_t kLastPanelDance = 232;
constexpr uint16_t kPanelControlBit = 0x0001;
constexpr int32_t kMaxDjBoneNodes = 127;
constexpr const wchar_t* kControlFile = L"QuorlatineClubControl.txt";
constexpr const wchar_t* kLayoutFile = L"QuorlatineClubLayout.json";
constexpr const wchar_t* kCrowdFile = L"QuorlatineClubCrowd.json";
constexpr const wchar_t* kUiStateFile = L"QuorlatineClubUiState.txt";

// The door pair's spot in room coordinates, and the room's placement.
constexpr float kDoorOpenU = 1.2f;
constexpr float kDoorClosedU = -2.2f;
constexpr int32_t kDoorLeftModel = 110;
constexpr float kDoorSideV = 1.9f;
constexpr float kRoomAxis = 0.70710677f;
constexpr float kRoomOriginX = 471.5617f;
constexpr float kRoomOriginY = -70.909485f;
constexpr float kDoorFloorZ = 10.4438f;

uint8_t Flag(bool value) { return value ? 1 : 0; }

void ClearPanelControlBit() {
  if (CPad* pad = PadZero())
    pad->disablePlayerControls = static_cast<uint16_t>(pad->disablePlayerControls & ~kPanelControlBit);
}

// The room point (u along the room, v across) as a world point on the door's floor.
Vec3 DoorSpot(float u, float v) {
  return {(v + u) * kRoomAxis + kRoomOriginX, (u - v) * kRoomAxis + kRoomOriginY, kDoorFloorZ};
}

void PartyReset() {
  ReleaseClubEscort();
  ClearClubHitAndDoorBreak();
  Club().control.ejectRequest = 0;
  if (const std::optional<game::PoolView> pool = game::ReadPedPool()) {
    for (ActorRecord& record : Club().ClubActors) {
      if (!RecordPed(record, &*pool)) {
        // The game took the ped away; the crowd driver makes a new one.
        record.ped = nullptr;
        record.handle = -1;
      } else if (record.present) {
        ResetClubPedInPlace(record);
      }
    }
  }
  core::WriteLogLine("Club party reset in place; no ped destructors called");
}

void SetDoor(bool open) {
  Club().control.doorOpen = Flag(open);
  const std::optional<game::PoolView> pool = game::ReadPedPool();
  for (ActorRecord& record : Club().ClubActors) {
    if (!record.doorActor || record.present == Flag(open)) continue;
    record.present = Flag(open);
    record.home = DoorSpot(open ? kDoorOpenU : kDoorClosedU, record.model == kDoorLeftModel ? kDoorSideV : -kDoorSideV);
    CPed* ped = pool ? RecordPed(record, &*pool) : nullptr;
    if (!ped || record.removed) continue;
    FadeOutStripAnims(ped, -12.0f);
    ReturnActorToSpot(record);
  }
}

}  // namespace

void SetTrafficSwitchSink(TrafficSwitchSink sink) { Club().trafficSwitchSink = sink; }

void ApplyClubControlAction(const ClubControlAction& command, uint64_t now) {
  ClubControlState& c = Club().control;
  const int32_t v = command.value;
  const uint8_t on = Flag(v != 0);
  switch (command.action) {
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
      c.autoDance = on;
      c.danceRequested = on;
      break;
    case 3: c.danceLabels = on; break;
    case 4: c.cleanView = on; break;
    case 5: PartyReset(); break;
    case 6: c.hideHints = on; break;
    case 7:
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
      if (Club().trafficSwitchSink) Club().trafficSwitchSink(v != 0);
      break;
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
      c.pendingRespawnUntil = 0;
      ReleaseClubEscort();
      c.danceRequested = 0;
      c.cameraCues = 0;
      c.guiFocus = 0;
      c.cleanView = 0;
      core::WriteLogLine("Authoritative death received; pending spawn recovery cancelled");
      break;
    case 17:
      Club().TaxiPassengerLock.locked = on;
      Club().TaxiPassengerLock.stamp = now;
      break;
    default: break;  // 8, 16 and unknown numbers change nothing
  }
  core::LogLine("Club GUI action=%d value=%d", static_cast<int>(command.action), static_cast<int>(v));
}

namespace {

// The control file through the platform's reader.
class ControlFile final : public ClubControlSource {
 public:
  bool Open(const std::wstring& path) { return file_.Open(path); }
  bool Size(uint64_t& out) override { return file_.Size(out); }
  bool Seek(uint64_t offset) override { return file_.Seek(offset); }
  size_t Read(void* buffer, size_t n) override { return file_.Read(buffer, n); }
  bool Failed() const override { return file_.Failed(); }

 private:
  platform::InputFile file_;
};

// The new commands of the control file, at most `room`. A missing or
// unreadable file is one without a line.
void ReadControlFile(ClubControlReader& reader, size_t room, std::vector<ClubControlAction>& commands) {
  const std::wstring& folder = core::Core().PluginFolder;
  ControlFile file;
  if (folder.empty() || !file.Open(folder + kControlFile)) return;
  const ClubControlPoll poll = PollClubControlFile(reader, file, room, commands);
  if (poll == ClubControlPoll::kTooLarge) {
    core::LogOnce(reader.tooLargeLogged, "Club control file larger than %u bytes; not read",
                  static_cast<unsigned>(kClubControlFileMaxBytes));
  } else if (poll == ClubControlPoll::kRead) {
    reader.tooLargeLogged = false;
  }
}

}  // namespace

void ApplyClubControl() {
  if (!DetectPrivatePedMemory()) return;
  const uint64_t now = platform::TickCount64();
  ClubControlReader& reader = Club().controlReader;
  if (now < reader.nextPollAt) return;
  reader.nextPollAt = now + kPollEveryMs;

  std::vector<ClubControlAction> commands;
  net::BridgeSession& session = net::GetBridgeSession();
  if (!session.enabled || session.state == net::kSessionIdle)
    ReadControlFile(reader, kClubControlCommandsPerPoll, commands);
  if (session.enabled) {
    // Messages beyond the poll's share stay queued, in order.
    std::string message;
    while (commands.size() < kClubControlCommandsPerPoll &&
           net::PopSessionEvent(session, net::kTagClubControl, message))
      if (const std::optional<ClubControlAction> command = ParseClubControlMessage(message))
        commands.push_back(*command);
  }
  for (const ClubControlAction& command : commands) ApplyClubControlAction(command, now);
}

// ---- status outputs

namespace {

std::string Number(double value) { return core::FormatDefaultDouble(value); }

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
  if (!clump || !game::Resolve(game::Sym::SkinClumpHierarchyGetter)) return false;
  game::SkinHierarchy* skin = game::rw::SkinClumpHierarchy(clump);
  if (!skin || !game::IsMemoryRangeReadable(skin, sizeof(game::SkinHierarchy))) return false;
  const int32_t nodes = skin->nodeCount;
  const game::RwMatrix* matrices = skin->matrices.get();
  if (nodes < 1 || nodes > kMaxDjBoneNodes || !matrices ||
      !game::IsMemoryRangeReadable(matrices, static_cast<size_t>(nodes) * sizeof(game::RwMatrix)))
    return false;
  lowest = 1e8f;
  highest = -1e8f;
  for (int32_t i = 0; i < nodes; ++i) {
    lowest = std::min(lowest, matrices[i].pos.z);
    highest = std::max(highest, matrices[i].pos.z);
  }
  return true;
}

}  // namespace

std::string FormatClubLayoutStatus() {
  std::string out = "{\"actors\":[";
  const std::optional<game::PoolView> pool = game::ReadPedPool();
  bool first = true;
  for (const ActorRecord& record : Club().ClubActors) {
    CPed* ped = pool && !record.removed ? RecordPed(record, &*pool) : nullptr;
    if (!ped) continue;
    const Vec3 at = PedPosition(ped);
    if (!first) out += ',';
    first = false;
    out += "{\"model\":" + std::to_string(record.model) + ",\"role\":\"" + RoleOf(record) + "\",\"x\":" + Number(at.x) +
           ",\"y\":" + Number(at.y) + ",\"z\":" + Number(at.z) + ",\"home_z\":" + Number(record.home.z) +
           ",\"heading\":" + Number(ped->rotationCur);
    float lowest = 0.0f;
    float highest = 0.0f;
    if (record.dj && DjBoneHeights(ped, lowest, highest))
      out += ",\"lowest_bone_z\":" + Number(lowest) + ",\"highest_bone_z\":" + Number(highest);
    out += '}';
  }
  out += "]}";
  return out;
}

std::string FormatClubCrowdStatus(const CrowdFrameCounts& counts, uint64_t now, bool windowFocused) {
  const ClubState& club = Club();
  const ClubControlState& c = club.control;
  CPed* player = GetLocalPlayerPed();
  const CPad* pad = PadZero();
  const auto field = [](std::string& out, const char* key, const std::string& value) {
    if (out.size() > 1) out += ',';
    out += '"';
    out += key;
    out += "\":";
    out += value;
  };
  const auto num = [](int64_t value) { return std::to_string(value); };
  const Vec3 at = player ? PedPosition(player) : Vec3{};
  const uint64_t movedAt = club.crowd.lastMovementInputAt;
  std::string out = "{";
  field(out, "local_peds", num(counts.localPeds));
  field(out, "dance_associations", num(counts.danceAssociations));
  field(out, "animation_loaded", num(counts.animationsLoaded));
  field(out, "player_dancing", num(counts.playerDancing));
  field(out, "dead", num(counts.dead));
  field(out, "solid_alive", num(counts.solidAlive));
  field(out, "reacting", num(counts.reacting));
  field(out, "network_slots", "0");
  field(out, "control_mask", num(pad ? pad->disablePlayerControls : -1));
  field(out, "pad_x", num(pad ? pad->leftStickX : 0));
  field(out, "pad_y", num(pad ? pad->leftStickY : 0));
  field(out, "movement_requested", num(counts.moving));
  field(out, "ped_state", num(player ? player->pedState : 0));
  field(out, "player_health", Number(player ? *GetPedHealthPtr(player) : 0.0f));
  field(out, "player_alive", num(player && IsPedAlive(player) ? 1 : 0));
  field(out, "gui_focus", num(c.guiFocus));
  field(out, "window_focused", num(windowFocused ? 1 : 0));
  field(out, "native_spawn_applied", num(club.NativeSpawnCount));
  field(out, "dance_requested", num(c.danceRequested));
  field(out, "auto_dance", num(c.autoDance));
  field(out, "player_dance_blend", Number(player ? StrongestStripBlend(player) : 0.0f));
  field(out, "move_state", num(player ? player->moveState : 0));
  field(out, "movement_input_age_ms", num(movedAt == 0 ? -1 : static_cast<int64_t>(now - movedAt)));
  field(out, "player_x", Number(at.x));
  field(out, "player_y", Number(at.y));

  std::map<int32_t, uint32_t> clips;
  uint32_t inSequence = 0;
  for (const ActorRecord& record : club.ClubActors) {
    if (!record.choreoStarted || record.currentAnim < 0) continue;
    ++inSequence;
    ++clips[record.currentAnim];
  }
  std::string mood = "{";
  field(mood, "waiting", num(club.music.waiting));
  field(mood, "reaction", num(club.music.reaction));
  field(mood, "riot_ready", num(club.RiotAnimsLoaded));
  field(mood, "clap_ready", num(club.MalibuClapReady));
  field(mood, "shouts", num(club.music.shouts));
  field(mood, "in_sequence", num(inSequence));
  std::string clipText = "{";
  for (const auto& [anim, n] : clips) field(clipText, std::to_string(anim).c_str(), num(n));
  field(mood, "clips", clipText + "}");
  field(out, "mood", mood + "}");
  out += '}';
  return out;
}

std::string FormatClubUiStateLine(const CrowdFrameCounts& counts) {
  const ClubControlState& c = Club().control;
  char line[160];
  std::snprintf(line, sizeof(line), "%d %u %u %u %u %u %u %u %u", static_cast<int>(c.selectedDance), c.danceRequested,
                c.cleanView, c.danceLabels, static_cast<unsigned>(counts.reacting),
                static_cast<unsigned>(counts.localPeds), c.escortEnabled, Flag(IsClubEscortActive()), c.doorOpen);
  return line;
}

void WriteClubStatusOutputs(const CrowdFrameCounts& counts) {
  const std::wstring& folder = core::Core().PluginFolder;
  const uint64_t now = platform::TickCount64();
  const std::string layout = FormatClubLayoutStatus();
  platform::WriteWholeFile(folder + kLayoutFile, layout.data(), layout.size());
  const std::string crowd = FormatClubCrowdStatus(counts, now, platform::IsOwnWindowInFront());
  platform::WriteWholeFile(folder + kCrowdFile, crowd.data(), crowd.size());
  const std::string ui = FormatClubUiStateLine(counts);
  if (net::SendSessionEvent(net::kTagClubUiState, ui, false)) return;
  const std::string fileLine = ui + "\n";
  platform::WriteWholeFile(folder + kUiStateFile, fileLine.data(), fileLine.size());
}

}  // namespace club
