/*
 * Corrects 16-bit operands in the game's code that VC:MP's ped-layout rewrite left stock, moved
 * wrongly or changed. It does this at most once per run. UpdateVcmpPedLayoutFix reads the [Club]
 * settings on its first call. Every 30th call it checks both modules' PE headers and that the
 * correction table is complete, then hands everything to ApplyOperandPatches. The engine insists
 * that every probe holds its VC:MP value and that no selected site mismatches before it writes
 * anything. It logs each write so that one failure rolls back everything this run wrote.
 */
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "compat/state.h"
#include "compat/vcmp_ped_layout_fix.h"
#include "core/config_file.h"
#include "core/log.h"
#include "game/binding.h"
#include "game/patch.h"
#include "platform/ini.h"
#include "platform/loaded_module.h"
#include "platform/module.h"

namespace compat {

namespace {

const void* AsPointer(uintptr_t address) { return reinterpret_cast<const void*>(address); }

// Copies through memcpy so an unaligned address is fine; callers check readability first.
uint16_t ReadU16(uintptr_t address) {
  uint16_t v;
  std::memcpy(&v, AsPointer(address), 2);
  return v;
}

uint32_t ReadU32(uintptr_t address) {
  uint32_t v;
  std::memcpy(&v, AsPointer(address), 4);
  return v;
}

// The operand is stored little-endian. For example, expected bytes 0x34, 0x12 at operandOffset
// give 0x1234.
uint16_t ExpectedOperand(const OperandPatch& row) {
  return static_cast<uint16_t>(row.expected[row.operandOffset] | (row.expected[row.operandOffset + 1] << 8));
}

enum class SiteBytes { Pending, Done, Mismatch };

// Pending means the bytes equal expected, and Done means they equal expected with the replacement
// spliced in. Example: byteCount 3 with operandOffset 2 needs 4 bytes, so the row counts as a
// mismatch.
SiteBytes CheckSite(const OperandPatch& row) {
  if (row.byteCount > kMaxOperandSiteBytes || row.operandOffset + 2u > row.byteCount) return SiteBytes::Mismatch;
  const void* site = AsPointer(row.address);
  if (!game::IsPatchRangeReadable(site, row.byteCount)) return SiteBytes::Mismatch;
  uint8_t current[kMaxOperandSiteBytes];
  std::memcpy(current, site, row.byteCount);
  if (std::memcmp(current, row.expected, row.byteCount) == 0) return SiteBytes::Pending;
  uint8_t done[kMaxOperandSiteBytes];
  std::memcpy(done, row.expected, row.byteCount);
  done[row.operandOffset] = static_cast<uint8_t>(row.replacement);
  done[row.operandOffset + 1] = static_cast<uint8_t>(row.replacement >> 8);
  if (std::memcmp(current, done, row.byteCount) == 0) return SiteBytes::Done;
  return SiteBytes::Mismatch;
}

void CountWritten(PedLayoutFixResult& r, uint8_t operandClass) {
  ++r.sitesWritten;
  switch (operandClass) {
    case kOperandMissed:
      ++r.writtenMissed;
      break;
    case kOperandVcmpWrong:
      ++r.writtenVcmpWrong;
      break;
    case kOperandVcmpStack:
      ++r.writtenVcmpStack;
      break;
    default:
      ++r.writtenVcmpBranch;
      break;
  }
}

// Puts back every operand written since the log held `keep` entries, last
// first; an entry whose protection change fails stays as it is.
void RollBack(OperandUndoLog& log, size_t keep) {
  // Walks from the newest entry down to index keep, so the latest write is undone first.
  for (size_t i = log.entries.size(); i > keep; --i) {
    const OperandUndoEntry& e = log.entries[i - 1];
    game::ApplyBytesNow(e.address, &e.before, 2);
  }
  // Entries past keep are dropped even when restoring them failed.
  log.entries.resize(keep);
}

}  // namespace

PedLayoutFixResult ApplyOperandPatches(const OperandPatch* rows, uint32_t rowCount, const OperandProbe* probes,
                                       uint32_t probeCount, uint32_t classMask, bool apply, OperandUndoLog* undo) {
  PedLayoutFixResult r;
  // Without a log of the caller's the run still keeps one: a failed write
  // must never leave the game half patched.
  OperandUndoLog local;
  OperandUndoLog& log = undo ? *undo : local;
  // Rollback stops at this size, so entries already in the caller's log from earlier runs stay.
  const size_t entriesOnEntry = log.entries.size();

  for (uint32_t i = 0; i < probeCount; ++i) {
    const OperandProbe& p = probes[i];
    if (!game::IsPatchRangeReadable(AsPointer(p.address), 2)) {
      ++r.probesOther;
      continue;
    }
    uint16_t value = ReadU16(p.address);
    if (value == p.vcmp)
      ++r.probesVcmp;
    else if (value == p.stock)
      ++r.probesStock;
    else
      ++r.probesOther;
  }
  // Every probe must hold the VC:MP value; all stock gives not-applied, any mix gives unknown.
  // With zero probes, 0 equals 0 and the run goes on.
  if (r.probesVcmp != probeCount) {
    r.state = probeCount > 0 && r.probesStock == probeCount ? kFixVcmpRelocationNotApplied : kFixVcmpRelocationUnknown;
    return r;
  }

  for (uint32_t i = 0; i < rowCount; ++i) {
    const OperandPatch& row = rows[i];
    // A row is selected when any of its class bits is in classMask; a mask of 0 selects none.
    if ((row.operandClass & classMask) == 0) continue;
    ++r.sitesSelected;
    switch (CheckSite(row)) {
      case SiteBytes::Pending:
        ++r.sitesPending;
        break;
      case SiteBytes::Done:
        ++r.sitesDone;
        break;
      case SiteBytes::Mismatch:
        ++r.sitesMismatch;
        if (r.firstMismatch == 0) r.firstMismatch = row.address;
        break;
    }
  }
  // The order matters: any mismatch blocks the run even when nothing is pending. A mix of pending
  // and done rows goes on to write only the pending ones.
  if (r.sitesMismatch > 0) {
    r.state = kFixSiteBytesMismatch;
    return r;
  }
  if (r.sitesSelected == 0) {
    r.state = kFixNoClassSelected;
    return r;
  }
  if (r.sitesPending == 0) {
    r.state = kFixAlreadyApplied;
    return r;
  }
  // With apply false this is a dry run that reports the counts and writes nothing.
  if (!apply) {
    r.state = kFixReady;
    return r;
  }

  for (uint32_t i = 0; i < rowCount; ++i) {
    const OperandPatch& row = rows[i];
    if ((row.operandClass & classMask) == 0) continue;
    // The before value comes from the expected bytes, which the comparison below confirms memory
    // still holds.
    const uint16_t before = ExpectedOperand(row);
    // A row whose replacement equals its expected operand needs no write and is not counted.
    if (row.replacement == before) continue;
    // A site that changed since the check is left alone.
    if (!game::IsPatchRangeReadable(AsPointer(row.address), row.byteCount) ||
        std::memcmp(AsPointer(row.address), row.expected, row.byteCount) != 0)
      continue;
    const uintptr_t operand = uintptr_t{row.address} + row.operandOffset;
    if (!game::ApplyBytesNow(operand, &row.replacement, 2)) {
      RollBack(log, entriesOnEntry);
      r.state = kFixWriteFailed;
      r.firstMismatch = row.address;
      // On failure the written counts go back to zero because the rollback undid them; the check
      // counts remain.
      r.sitesWritten = r.writtenMissed = r.writtenVcmpWrong = r.writtenVcmpStack = r.writtenVcmpBranch = 0;
      return r;
    }
    // Only a write that succeeded is logged, so RollBack never restores a site that was never
    // changed.
    log.entries.push_back({static_cast<uint32_t>(operand), before});
    CountWritten(r, row.operandClass);
  }
  r.state = kFixApplied;
  return r;
}

// Indexed by PedLayoutFixState value; anything past the last name gives "?".
const char* PedLayoutFixStateName(uint32_t state) {
  static const char* const kNames[] = {"not-run",
                                       "ready",
                                       "applied",
                                       "already-applied",
                                       "no-class-selected",
                                       "vcmp-relocation-not-applied",
                                       "vcmp-relocation-unknown",
                                       "site-bytes-mismatch",
                                       "write-failed"};
  return state < sizeof(kNames) / sizeof(kNames[0]) ? kNames[state] : "?";
}

// Starts with a space so it can follow a log prefix directly; for example, the default mask prints
// classes=15.
std::string FormatPedLayoutFixReport(const PedLayoutFixResult& r, uint32_t classMask) {
  auto n = [](uint32_t v) { return std::to_string(v); };
  std::string out = " state=";
  out += PedLayoutFixStateName(r.state);
  out += " classes=" + n(classMask);
  out += " probes vcmp/stock/other=" + n(r.probesVcmp) + "/" + n(r.probesStock) + "/" + n(r.probesOther);
  out += " sites selected=" + n(r.sitesSelected) + " pending=" + n(r.sitesPending) + " done=" + n(r.sitesDone) +
         " mismatch=" + n(r.sitesMismatch);
  if (r.firstMismatch != 0) {
    char hex[16];
    std::snprintf(hex, sizeof(hex), "%" PRIX32, r.firstMismatch);
    out += " firstMismatch=0x";
    out += hex;
  }
  out += " written=" + n(r.sitesWritten) + " (missed=" + n(r.writtenMissed) + " vcmpWrong=" + n(r.writtenVcmpWrong) +
         " vcmpStack=" + n(r.writtenVcmpStack) + " vcmpBranch=" + n(r.writtenVcmpBranch) + ")";
  return out;
}

void LogVcmpPedLayoutFix(const char* prefix) {
  core::WriteLogLine(std::string(prefix) + FormatPedLayoutFixReport(Compat().LastPedLayoutFixResult,
                                                                    Compat().PedLayoutFixDriverState.classMask));
}

namespace {

// Tables set for a test replace the built-in ones for every later run.
PedLayoutFixTables Tables() {
  if (Compat().testTablesSet) return Compat().testTables;
  return {BuiltInOperandProbes(), BuiltInOperandPatches(), kFullOperandPatchRowCount};
}

constexpr uint32_t kTryEvery = 30;
constexpr uint32_t kGiveUpAfterCalls = 600;

struct ModuleHeader {
  uint32_t timeStamp = 0;
  uint32_t imageSize = 0;
};

// The PE header of a module mapped at base, read only where readable.
bool ReadModuleHeader(uintptr_t base, ModuleHeader& out) {
  // The first 64 bytes hold the offset of the PE header at 0x3C.
  if (base == 0 || !game::IsPatchRangeReadable(AsPointer(base), 64)) return false;
  if (ReadU16(base) != 0x5A4D) return false;  // "MZ"
  // Summed in 64 bits so that a large offset cannot wrap past zero.
  const uint64_t header = uint64_t{base} + ReadU32(base + 0x3C);
  // The process is 32-bit: a header past 4 GB is a broken offset, not a wrap.
  if (header >= 0x100000000ull - 248) return false;
  const uintptr_t pe = static_cast<uintptr_t>(header);
  if (!game::IsPatchRangeReadable(AsPointer(pe), 248)) return false;
  if (ReadU32(pe) != 0x00004550) return false;  // "PE" and two zero bytes
  // Per the PE format, pe+8 is the file header's time stamp and pe+0x50 the optional header's
  // image size.
  out.timeStamp = ReadU32(pe + 8);
  out.imageSize = ReadU32(pe + 0x50);
  return true;
}

void Finish(const char* line) {
  // Once done is set, every later call returns at once.
  Compat().PedLayoutFixDriverState.done = true;
  core::WriteLogLine(line);
}

}  // namespace

void UpdateVcmpPedLayoutFix() {
  PedLayoutFixDriver& d = Compat().PedLayoutFixDriverState;
  if (d.done) return;
  if (d.calls == 0) {
    // Read once: a later reload does not change them.
    const std::wstring ini = core::ConfigIniPath();
    d.enabled = platform::IniReadInt(ini, "Club", "VcmpPedLayoutFix", 0) != 0;
    // The default mask is 15; any bits above the four classes are dropped.
    d.classMask = platform::IniReadInt(ini, "Club", "VcmpPedLayoutFixClasses", 15) & kAllOperandClasses;
    if (!d.enabled) {
      Finish("VC:MP ped layout fix off ([Club] VcmpPedLayoutFix=0)");
      return;
    }
  }
  // Tries happen when the count before the increment is 0, 30, 60 and so on; the calls in between
  // only count.
  const uint32_t before = d.calls++;
  if (before % kTryEvery != 0) return;

  // A VC:MP that is not loaded at the first try is never waited for.
  const uintptr_t vcmp = platform::FindLoadedModule(L"vcmp-game.dll");
  if (vcmp == 0) {
    Finish("VC:MP ped layout fix: vcmp-game.dll not loaded; nothing patched");
    return;
  }
  ModuleHeader header;
  if (!ReadModuleHeader(vcmp, header) || header.timeStamp != kVcmpModuleTimeStamp ||
      header.imageSize != kVcmpModuleImageSize) {
    Finish("VC:MP ped layout fix: vcmp-game.dll build differs from the analysed 0.4.7.1; nothing patched");
    return;
  }
  // For the game only the time stamp is compared, not the image size.
  if (!ReadModuleHeader(platform::GameModuleBase(), header) || header.timeStamp != kGameTimeStamp10En) {
    Finish("VC:MP ped layout fix: gta-vc.exe differs from the analysed 1.0 EN build; nothing patched");
    return;
  }
  // Part of a correction would leave the game's code half moved: only the
  // complete table is ever applied.
  const PedLayoutFixTables tables = Tables();
  if (tables.rows.size() != tables.fullRowCount) {
    Finish(("VC:MP ped layout fix: built-in correction table incomplete (" + std::to_string(tables.rows.size()) +
            " of " + std::to_string(tables.fullRowCount) + " rows); nothing patched")
               .c_str());
    return;
  }

  Compat().LastPedLayoutFixResult = ApplyOperandPatches(
      tables.rows.data(), static_cast<uint32_t>(tables.rows.size()), tables.probes.data(),
      static_cast<uint32_t>(tables.probes.size()), d.classMask, true, &Compat().PedLayoutFixUndoLog);
  // While every probe is still stock, tries repeat. The try at count 570 leaves calls at 571 and
  // keeps waiting. The try at 600 leaves 601, so it finishes.
  if (Compat().LastPedLayoutFixResult.state == kFixVcmpRelocationNotApplied && d.calls < kGiveUpAfterCalls) {
    // calls is 1 only after the first try, so "waiting" is logged once.
    if (d.calls == 1) LogVcmpPedLayoutFix("VC:MP ped layout fix waiting:");
    return;
  }
  // Any other outcome, including a failed write that was rolled back, ends the driver for the run.
  d.done = true;
  LogVcmpPedLayoutFix(Compat().LastPedLayoutFixResult.state == kFixApplied ? "VC:MP ped layout fix applied:"
                                                                           : "VC:MP ped layout fix not applied:");
}

// Only tries made after this call use the test tables.
void SetPedLayoutFixTablesForTest(const PedLayoutFixTables& tables) {
  Compat().testTables = tables;
  Compat().testTablesSet = true;
}

}  // namespace compat
