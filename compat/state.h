#pragma once
// What the VC:MP ped layout fix keeps: the driver, the last run's outcome,
// the undo log and the tables it runs over. One record, owned by the plug-in
// object and reached through Compat().
#include "compat/records.h"
#include "core/bound_state.h"

namespace compat {

struct CompatState {
  PedLayoutFixDriver PedLayoutFixDriverState;
  PedLayoutFixResult LastPedLayoutFixResult;
  OperandUndoLog PedLayoutFixUndoLog;
  bool testTablesSet = false;
  PedLayoutFixTables testTables;
};

inline CompatState& Compat() { return core::BoundState<CompatState>::Get(); }

}  // namespace compat
