#pragma once
// What the private taxi keeps between frames: the step protocol's memory, the
// board and leave requests, the cab the last routed step found, the native
// drive and the velocity samples of the vehicles around the cab. One record,
// owned by the plug-in object and reached through Taxi().
#include <cstdint>
#include <string>
#include <vector>

#include "core/bound_state.h"
#include "core/one_line_file.h"
#include "game/entity.h"
#include "taxi/motion_decision.h"
#include "taxi/presentation_records.h"
#include "taxi/taxi_records.h"

namespace taxi {

// What the road graph export remembers across frames.
struct TaxiRoadExportState {
  bool exported = false;
  uint64_t nextAttemptTick = 0;
};

struct TaxiState {
  // The id of the last step acted on; a step with the same id is ignored.
  uint64_t LastTaxiStepId = 0;
  // The last step payload came from the session (the answer goes back there).
  bool TaxiStepFromSession = false;
  LocalCab localCab;
  BoardRequest boardRequest;
  LeaveRequest leaveRequest;
  TaxiDriveState drive;
  // The tick of the last exit request; 0 until the first.
  uint64_t lastExitRequestTick = 0;
  // The answer and exit files: a line they did not take waits there for the
  // next frame.
  core::OneLineFile stepAckFile{"Private taxi: ", L"QuorlatineTaxiStepAck.txt"};
  core::OneLineFile exitFile{"Private taxi: ", L"QuorlatineTaxiExit.txt"};

  // The step file was refused for its size; said once until an allowed one
  // is read.
  bool stepFileTooLargeLogged = false;
  bool vehiclePoolUnknownLogged = false;

  // The ped the cab's presentation seats at the wheel. Never an agent of the
  // cab.
  CosmeticDriver cosmeticDriver;
  TaxiWheelStats wheels;
  TaxiSteering steering;
  TaxiEntryState entry;

  // The vehicles seen by the last collection and the one being built; they
  // trade places after each collection and keep their capacity.
  std::vector<VelocitySample> previousSamples;
  std::vector<VelocitySample> currentSamples;
  uint64_t lastCollectionTick = 0;

  // The drive's lists, made on its first frame and kept for their capacity
  // across drives: the agents round the cab with their game objects in the
  // same order, the route and its offset windows handed to the decision
  // (the ones the cab was last driven along while it is braked to a stop),
  // and the contacts logged.
  std::vector<TaxiAgent> driveAgents;
  std::vector<CEntity*> driveObjects;
  std::vector<Vec3> routeCopy;
  std::vector<LateralOffsetWindow> windowsCopy;
  std::vector<TaxiContactEntry> contactTable;
  TaxiMotionScratch motionScratch;

  // Buffers of the step exchange, kept for their capacity.
  std::string stepPayload;
  TaxiStep step;

  // The road graph export: done once per run.
  TaxiRoadExportState roadExport;
};

inline TaxiState& Taxi() { return core::BoundState<TaxiState>::Get(); }

}  // namespace taxi
