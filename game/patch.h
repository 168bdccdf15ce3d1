#pragma once
// The one way the plug-in writes into game code, game data or another
// module: a plan of patch records, applied all or nothing. Each subsystem adds
// the records of its hooks to the plan; one Apply makes every region writable
// first, writes, puts the protections back last first and flushes. Undo and
// Reattach work from the same records.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "game/code.h"
#include "game/game_addr.h"

namespace game {

enum class PatchKind : uint8_t {
  Entry,  // a 4-byte entry: a vtable slot or an import slot
  Call,   // the displacement of the E8 call at the target
  Bytes,  // up to kMaxPatchBytes bytes
};

constexpr size_t kMaxPatchBytes = 16;

struct PatchRecord {
  PatchKind kind = PatchKind::Entry;
  uintptr_t target = 0;  // the entry, the call instruction, or the first byte (running process)
  uint32_t value = 0;    // Entry: the new entry; Call: the new destination
  uint8_t length = 0;    // Bytes: how many
  uint8_t bytes[kMaxPatchBytes] = {};
  uint8_t saved[kMaxPatchBytes] = {};  // what the written bytes held before
  GameAddr* original = nullptr;        // Entry and Call: receives the entry or destination replaced
  uint8_t group = 0;                   // Reattach works on one group
  bool applied = false;
};

struct ProtectRegion {
  uintptr_t address = 0;
  uint32_t length = 0;
  uint32_t previousProtect = 0;
};

class PatchPlan {
 public:
  // A region made writable for the writes inside it (one region per page it
  // touches). A write outside every region gets a region of its own, in the
  // order of the writes.
  void Protect(uintptr_t address, uint32_t length);

  void AddEntry(uintptr_t slot, GameAddr entry, GameAddr* original = nullptr, uint8_t group = 0);
  void AddVtableSlot(uintptr_t vtable, uint32_t slot, GameAddr entry, GameAddr* original = nullptr, uint8_t group = 0) {
    AddEntry(VtableSlotAddress(vtable, slot), entry, original, group);
  }
  // Points the E8 call at site to destination; the site must hold a call.
  void AddCall(uintptr_t site, GameAddr destination, GameAddr* original = nullptr, uint8_t group = 0);
  // False (nothing added) for more than kMaxPatchBytes bytes.
  bool AddBytes(uintptr_t address, const void* bytes, size_t length, uint8_t group = 0);

  // Code is flushed from the instruction cache after the writes (the
  // default); data such as an import address table is not.
  void SetFlushAfterWrite(bool flush) { flush_ = flush; }

  // Makes every region writable in order. At the first region that cannot
  // be, puts back the ones already changed (last first), writes nothing and
  // answers false, naming the region in failedRegion when given. Otherwise
  // writes every record in order, keeping what it replaced, puts every
  // protection back last first, flushes and answers true. A record's
  // original is stored before its target is written, so code on another
  // thread that arrives through a freshly written entry finds it.
  bool Apply(size_t* failedRegion = nullptr);
  // Writes back what Apply replaced, as one more all-or-nothing pass.
  bool Undo();
  // The records of the group whose target no longer holds what Apply wrote
  // (another module replaced it): the entry or destination found becomes the
  // record's original and the record is written again, all or nothing: when
  // a region of theirs cannot be made writable nothing is written. Answers
  // how many records were written again.
  size_t Reattach(uint8_t group);

  size_t RecordCount() const { return records_.size(); }
  const PatchRecord& Record(size_t i) const { return records_[i]; }
  size_t RegionCount() const { return regions_.size(); }
  const ProtectRegion& Region(size_t i) const { return regions_[i]; }

 private:
  void Cover(uintptr_t address, uint32_t length);
  void AddWord(PatchKind kind, uintptr_t target, uint32_t value, GameAddr* original, uint8_t group);
  static uint32_t WrittenLength(const PatchRecord& r);
  static uintptr_t WrittenAddress(const PatchRecord& r);
  static bool HoldsWritten(const PatchRecord& r);
  static bool Due(const PatchRecord& r, uint8_t group);
  static void Write(PatchRecord& r);
  bool WriteAll(bool restoreSaved);

  std::vector<ProtectRegion> regions_;
  std::vector<PatchRecord> records_;
  bool flush_ = true;
};

// Whether the protection of [address, address + length) can be changed for a
// write: changed and put back at once, nothing written. A probe for callers
// that must know every target is writable before they write any of them.
bool CanMakeWritable(uintptr_t address, uint32_t length);

// One place on its own, through a plan of one record: made writable,
// written, put back, flushed. False, and nothing written, when the protection
// change fails or the length is over kMaxPatchBytes.
bool ApplyBytesNow(uintptr_t address, const void* bytes, size_t length);

}  // namespace game
