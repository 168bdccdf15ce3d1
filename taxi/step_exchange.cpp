/*
 * Runs one round of the step exchange per call. HandleTaxiStep takes a payload from the session or
 * the step file into the shared TaxiState buffers, parses it, and acts only when the step id
 * differs from the last one acted on. A new step opens board and leave requests, hands a routed
 * drive step to the drive, tests and probes the route, and looks for a driverless cab near the
 * route's first point, then formats one answer line. WriteTaxiStepAck sends that line through the
 * session only when the step came from it and the session is up, else into the answer file.
 * RetryTaxiFiles keeps retrying whatever the answer and exit files did not take.
 */
#include "taxi/step_exchange.h"

#include <cmath>

#include "club/local_player.h"
#include "core/log.h"
#include "core/state.h"
#include "game/functions.h"
#include "net/bridge_session.h"
#include "net/session_channel.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/input_file.h"
#include "taxi/cab_presentation.h"
#include "taxi/game_layout.h"
#include "taxi/route_probe.h"
#include "taxi/state.h"
#include "taxi/step_protocol.h"
#include "taxi/taxi_game.h"
#include "taxi/taxi_math.h"

namespace taxi {

namespace {

// Deadlines after a request opens: with now at 10000 the board window ends at 14000, its tracing
// at 25000 and a leave window at 15000.
constexpr uint64_t kBoardWindowMs = 4000;
constexpr uint64_t kBoardTraceMs = 15000;
constexpr uint64_t kLeaveWindowMs = 5000;

// Ped states in which a ped in the cab is getting in or out, not seated.
bool IsEnteringOrLeaving(int32_t state) {
  // A ped in one of these states is reported as not in the cab even while the game has it in the
  // cab's vehicle slot.
  return state == 53 || state == 56 || state == 57 || state == 58 || state == 59 || state == 60;
}

// The whole step file when it is no larger than the limit. A larger one is
// refused (said once until an allowed one is read again): the file is read
// every frame and its size is the controller's to keep.
bool ReadTaxiStepFile(std::string& payload) {
  const std::wstring& folder = core::Core().PluginFolder;
  // Without a plug-in folder there is no file to read, so no step arrives this way.
  if (folder.empty()) return false;
  const platform::SmallFileRead read =
      platform::ReadSmallFile(folder + kTaxiStepFileName, kTaxiStepFileMaxBytes, payload);
  if (read == platform::SmallFileRead::kTooLarge)
    core::LogOnce(Taxi().stepFileTooLargeLogged, "Private taxi: step file larger than %u bytes; not read",
                  static_cast<unsigned>(kTaxiStepFileMaxBytes));
  // A missing, oversized or unreadable file all end here as no step.
  if (read != platform::SmallFileRead::kRead) return false;
  // Reset only after a successful read, so a file that grows too large again is logged again.
  Taxi().stepFileTooLargeLogged = false;
  return !payload.empty();
}

void OpenRequests(const TaxiStep& step, uint64_t now) {
  TaxiState& t = Taxi();
  // Id 0 means no request, and an id equal to the one held is not reopened. A step repeating its B
  // token therefore keeps the first deadlines instead of pushing them forward.
  if (step.boardRequestId != 0 && step.boardRequestId != t.boardRequest.id) {
    t.boardRequest = {step.boardRequestId, now + kBoardWindowMs, now + kBoardTraceMs, kBoardPending, -99};
    core::WriteLogLine("Taxi board: request " + std::to_string(step.boardRequestId));
  }
  if (step.leaveRequestId != 0 && step.leaveRequestId != t.leaveRequest.id) {
    t.leaveRequest = {step.leaveRequestId, now + kLeaveWindowMs, kLeavePending};
    core::WriteLogLine("Taxi leave: request " + std::to_string(step.leaveRequestId));
  }
}

// The drive takes every routed drive step, valid or not; it guards the route
// itself.
void HandDriveTheStep(const TaxiStep& step, uint64_t now) {
  // A step without a usable D token or with fewer than 2 points leaves the drive's previous route,
  // speed and windows in place.
  if (!step.drive || step.route.size() < 2) return;
  TaxiDriveState& drive = Taxi().drive;
  // lastDriveStepTick stays 0 until the first drive step, so this line is logged once per run.
  if (drive.lastDriveStepTick == 0) core::WriteLogLine("Taxi drive: native driving of the local cab started");
  drive.lastDriveStepTick = now;
  drive.driveSpeed = step.driveSpeed;
  // assign reuses the drive's buffers, so a route of the same or smaller size needs no allocation.
  drive.route.assign(step.route.begin(), step.route.end());
  drive.offsetWindows.assign(step.offsets.begin(), step.offsets.end());
}

void DescribeCab(CVehicle* cab, CPed* player, uint64_t now, TaxiStepAck& ack) {
  Taxi().localCab = {game::AddrOf(cab), now, TaxiVehicleHandle(cab)};
  ack.cabFound = true;
  ack.cabPosition = layout::PositionOf(cab);
  const Vec2 move = layout::MoveSpeedOf(cab);
  // Only the horizontal speed is reported; the vertical part of the move is not read.
  ack.cabSpeed = std::sqrt(move.x * move.x + move.y * move.y);
  const Vec2 forward = layout::ForwardOf(cab);
  ack.heading = Atan2(-forward.x, forward.y);
  ack.visible = game::IsEntityVisible(reinterpret_cast<CEntity*>(cab)) ? 1 : 0;
  if (!player) return;
  ack.pedState = layout::PedStateOf(player);
  // Seated means the player is in a vehicle, that vehicle is this cab, the player is not its
  // driver, and the ped is not in a getting-in or getting-out state.
  const bool seated = layout::IsInVehicle(player) && layout::VehicleOf(player) == game::AddrOf(cab) &&
                      layout::DriverOf(cab) != game::AddrOf(player) && !IsEnteringOrLeaving(ack.pedState);
  ack.inCab = seated ? 1 : 0;
}

}  // namespace

bool ReadTaxiStep(std::string& payload) {
  TaxiState& t = Taxi();
  net::BridgeSession& session = net::GetBridgeSession();
  // While the session is enabled and not idle, the file is not consulted even when no step is
  // queued; the call then yields nothing.
  if (session.enabled && session.state != net::kSessionIdle) {
    t.TaxiStepFromSession = true;
    return net::PopSessionEvent(session, net::kTagTaxiStep, payload) && !payload.empty();
  }
  t.TaxiStepFromSession = false;
  return ReadTaxiStepFile(payload);
}

void HandleTaxiStep(uint64_t now) {
  TaxiState& t = Taxi();
  if (!ReadTaxiStep(t.stepPayload) || !ParseTaxiStep(t.stepPayload, t.step)) return;
  const TaxiStep& step = t.step;
  // The step file is read every frame, so the same line comes back until the controller writes a
  // new id; this test makes it act once.
  if (step.stepId == t.LastTaxiStepId) return;
  // The id is recorded before acting, so a step whose route fails validation is still not acted on
  // again.
  t.LastTaxiStepId = step.stepId;

  // Requests and the drive are handled before the route test, so an invalid route still opens
  // requests and reaches the drive.
  OpenRequests(step, now);
  HandDriveTheStep(step, now);

  const bool valid = IsTaxiRouteValid(step.route);
  TaxiStepAck ack;
  ack.stepId = step.stepId;
  ack.verdict = valid ? "road" : "invalid_request";
  CPed* player = club::GetLocalPlayerPed();
  if (valid) {
    // The probe runs only on a valid route, and its verdict replaces "road".
    const RouteProbeResult probe = ProbeTaxiRoute(step.route, player);
    ack.probedMetres = probe.probedMetres;
    ack.verdict = probe.verdict;
    if (probe.hit) {
      ack.hit = true;
      ack.hitPoint = probe.hitPoint;
      ack.hitModel = probe.hitModel;
    }
  }
  // The cab is looked for even when the route failed validation, as long as the parse kept points.
  if (!step.route.empty())
    if (CVehicle* cab = FindCabNear(step.route[0])) DescribeCab(cab, player, now, ack);
  if (player) {
    ack.objective = layout::ObjectiveOf(player);
    ack.door = layout::Field<uint16_t>(player, layout::kDoor);
  }
  ack.agents = t.drive.agentCount;
  ack.tail = TakeTaxiAnswerTail();
  WriteTaxiStepAck(FormatTaxiStatusLine(ack, t.boardRequest, t.leaveRequest, t.drive));
}

void WriteTaxiStepAck(std::string_view line) {
  TaxiState& t = Taxi();
  // A latest-value message leaves only while the session is up; in hello the
  // session would take the answer and drop it, so the file carries it.
  const net::BridgeSession& session = net::GetBridgeSession();
  // The answer goes through the session only when the step came from it and the session is up and
  // takes the send. Otherwise, including a failed send, it falls to the file.
  if (t.TaxiStepFromSession && session.enabled && session.state == net::kSessionUp &&
      net::SendSessionEvent(net::kTagTaxiStepAck, line, false)) {
    // An older answer still waiting for the file is no longer the latest.
    core::DropOneLineFile(t.stepAckFile);
    return;
  }
  const std::wstring& folder = core::Core().PluginFolder;
  if (folder.empty()) return;
  core::WriteOneLineFile(t.stepAckFile, folder, line);
}

void RequestTaxiExit() {
  TaxiState& t = Taxi();
  const uint64_t now = platform::TickCount64();
  // Requests within 500 ms of the last are dropped: after one at tick 1000, a press at 1400 is
  // ignored and one at 1501 is sent.
  if (t.lastExitRequestTick != 0 && now - t.lastExitRequestTick <= kTaxiExitRequestSpacingMs) return;
  t.lastExitRequestTick = now;
  const std::string payload = std::to_string(now);
  // The file is used only when the session does not take the request.
  if (net::SendSessionEvent(net::kTagTaxiExit, payload, true)) return;
  const std::wstring& folder = core::Core().PluginFolder;
  if (folder.empty()) return;
  // The payload is the request's tick count, ending the file's one line.
  core::WriteOneLineFile(t.exitFile, folder, payload + "\n");
}

void RetryTaxiFiles() {
  TaxiState& t = Taxi();
  core::RetryOneLineFile(t.stepAckFile);
  core::RetryOneLineFile(t.exitFile);
}

}  // namespace taxi
