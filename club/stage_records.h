#pragma once
// What the club's stage props, booth screen and dance sync remember between
// frames; part of the club's state (club/state.h). Times are GetTickCount64
// milliseconds.
#include <cstdint>
#include <string>

struct CEntity;

namespace club {

constexpr int32_t kMaxStageProps = 8;
constexpr int32_t kStagePropKinds = 2;  // 0 the DJ booth (model 6000), 1 a speaker stack
constexpr int32_t kStagePropHoldReasons = 8;
constexpr int32_t kStagePropProbeRing = 8;

// One probed prop: a new {model, vtable, entity} is logged once.
struct StagePropProbe {
  int32_t model = -1;
  uint32_t vtable = 0;
  const CEntity* entity = nullptr;
};

struct StagePropMemory {
  CEntity* props[kMaxStageProps] = {};
  int32_t count = 0;
  int32_t loggedCount = -1;  // -1: the first scan logs whatever it finds
  uint64_t nextScanAt = 0;
  bool heldLogged[kStagePropKinds][kStagePropHoldReasons] = {};
  bool appliedLogged[kStagePropKinds] = {};
  bool removedLogged = false;
  bool rewrittenLogged = false;
  bool preRenderLogged[3] = {};  // models 6000..6002
  StagePropProbe probes[kStagePropProbeRing];
  uint32_t probeInserts = 0;
};

struct BoothScreenMemory {
  uint64_t nextDrawAt = 0;
  uint64_t updatedFrames = 0;
  std::string lastStatus;  // of the deck screens file; empty before the first
  uint64_t nextWriteAt = 0;
};

struct DanceSyncMemory {
  int32_t verdict = -1;  // of the first-association routine: -1 not checked, 0 mismatch, 1 verified
  uint64_t nextStatusAt = 0;
};

}  // namespace club
