#pragma once
// The optional VC:MP ped layout fix ([Club] VcmpPedLayoutFix, off by default).
//
// When VC:MP loads it moves some CPed fields by rewriting the 16-bit
// displacement operands with which gta-vc.exe's code reaches them. In the one
// VC:MP build this plug-in knows, that rewrite left some operands at their
// stock value, gave some a wrong value, and changed a few stack offsets and
// one branch displacement that are no ped fields at all. The fix corrects
// exactly those operands in the game's code, once, after VC:MP has done its
// own rewrite: probes prove the rewrite happened, every site it would change
// must still hold exactly the bytes it expects (all or nothing), only the
// operand is written, and a failed write undoes the run's writes in reverse.
// It never touches vcmp-game.dll itself.
#include <cstdint>
#include <span>
#include <string>

#include "compat/records.h"

namespace compat {

// Probes, checks and (with apply) writes. The undo log may be null; a failed
// write undoes this run's writes either way, and a given log is cut back to
// its length on entry.
PedLayoutFixResult ApplyOperandPatches(const OperandPatch* rows, uint32_t rowCount, const OperandProbe* probes,
                                       uint32_t probeCount, uint32_t classMask, bool apply, OperandUndoLog* undo);

// "not-run", "ready", ...; "?" for any other value.
const char* PedLayoutFixStateName(uint32_t state);
// The report after the prefix: " state=... classes=... probes vcmp/stock/other=..." and so on.
std::string FormatPedLayoutFixReport(const PedLayoutFixResult& result, uint32_t classMask);

// The game-process frame's step; runs on every game version.
void UpdateVcmpPedLayoutFix();
// Logs the prefix followed by the report of the last stored result.
void LogVcmpPedLayoutFix(const char* prefix);

// Runs the driver over other tables than the built-in ones (tests).
void SetPedLayoutFixTablesForTest(const PedLayoutFixTables& tables);

}  // namespace compat
