#pragma once
// The VC:MP ped layout fix's records: its table rows, the outcome of a run,
// the undo log and what the driver keeps between frames.
#include <cstdint>
#include <span>
#include <vector>

namespace compat {

// A 16-bit operand in gta-vc.exe 1.0 EN code whose value tells whether
// VC:MP's rewrite has happened.
struct OperandProbe {
  uint32_t address;  // of the operand, absolute
  uint16_t stock;    // as the executable ships it
  uint16_t vcmp;     // after VC:MP's rewrite
};

// Why a site is in the table; exactly one bit per row.
enum OperandClass : uint8_t {
  kOperandMissed = 1,      // VC:MP left a stock field offset: the fix moves it
  kOperandVcmpWrong = 2,   // VC:MP moved it to a wrong offset: the fix sets the right one
  kOperandVcmpStack = 4,   // VC:MP changed a stack-frame offset: the fix puts the stock one back
  kOperandVcmpBranch = 8,  // VC:MP changed a branch displacement: the fix puts the stock one back
};
constexpr uint32_t kAllOperandClasses = 15;

constexpr uint32_t kMaxOperandSiteBytes = 11;

// One instruction to correct.
struct OperandPatch {
  uint32_t address;                        // of the instruction's first byte, absolute
  uint8_t byteCount;                       // bytes compared (at most 11)
  uint8_t operandOffset;                   // of the 16-bit operand within them (offset + 2 <= byteCount)
  uint8_t operandClass;                    // one OperandClass bit
  uint16_t replacement;                    // the operand value to write
  uint8_t expected[kMaxOperandSiteBytes];  // the instruction as VC:MP's rewrite leaves it
};

enum PedLayoutFixState : uint32_t {
  kFixNotRun = 0,
  kFixReady = 1,
  kFixApplied = 2,
  kFixAlreadyApplied = 3,
  kFixNoClassSelected = 4,
  kFixVcmpRelocationNotApplied = 5,
  kFixVcmpRelocationUnknown = 6,
  kFixSiteBytesMismatch = 7,
  kFixWriteFailed = 8,
};

// The outcome of one run of the engine.
struct PedLayoutFixResult {
  uint32_t state = kFixNotRun;
  uint32_t probesVcmp = 0;     // probes holding the VC:MP value
  uint32_t probesStock = 0;    // probes holding the stock value
  uint32_t probesOther = 0;    // any other value, or not readable
  uint32_t sitesSelected = 0;  // rows whose class is in the mask
  uint32_t sitesPending = 0;   // selected rows holding the expected bytes
  uint32_t sitesDone = 0;      // selected rows holding the expected bytes with the replacement in place
  uint32_t sitesMismatch = 0;  // selected rows malformed, unreadable or holding other bytes
  uint32_t sitesWritten = 0;   // operands written in this run
  uint32_t writtenMissed = 0;
  uint32_t writtenVcmpWrong = 0;
  uint32_t writtenVcmpStack = 0;
  uint32_t writtenVcmpBranch = 0;  // and any class other than 1, 2 and 4
  uint32_t firstMismatch = 0;      // first mismatching row, or the row whose write failed; 0 = none
};

// {operand address, value before the write}, in write order.
struct OperandUndoEntry {
  uint32_t address;
  uint16_t before;
};
struct OperandUndoLog {
  std::vector<OperandUndoEntry> entries;
};

// The built-in tables: the probes in full, and the correction rows this
// source carries (fewer than the full table: the driver then writes nothing).
std::span<const OperandProbe> BuiltInOperandProbes();
std::span<const OperandPatch> BuiltInOperandPatches();
constexpr uint32_t kFullOperandPatchRowCount = 454;

// The builds the fix was worked out for.
constexpr uint32_t kVcmpModuleTimeStamp = 0x66B6609C;  // vcmp-game.dll 0.4.7.1
constexpr uint32_t kVcmpModuleImageSize = 0x55D000;
constexpr uint32_t kGameTimeStamp10En = 0x504D6947;  // gta-vc.exe 1.0 EN

// Everything the driver works over, so that tests can run it on synthetic
// tables. fullRowCount is the row count of the complete table: a table with
// fewer rows is never applied.
struct PedLayoutFixTables {
  std::span<const OperandProbe> probes;
  std::span<const OperandPatch> rows;
  uint32_t fullRowCount = kFullOperandPatchRowCount;
};

// What the driver keeps from one frame to the next.
struct PedLayoutFixDriver {
  bool done = false;
  uint32_t calls = 0;
  bool enabled = false;
  uint32_t classMask = 0;
};

}  // namespace compat
