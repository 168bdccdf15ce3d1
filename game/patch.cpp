/*
 * Builds a patch plan from records of the writes to make and the protection regions that cover
 * them, then applies or undoes the whole plan in one pass. Each Add method stores a record and
 * calls Cover, which adds per-page regions only for bytes that no earlier region holds. Apply,
 * Undo and Reattach share one order: make the regions writable, write the records, put the
 * protections back last first, and flush when asked. Write keeps the bytes it replaces in the
 * record, and Undo copies them back. Reattach rewrites only the records of one group whose memory
 * has changed since.
 */
#include "game/patch.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/memory.h"

namespace game {

namespace {

bool Inside(const ProtectRegion& r, uintptr_t address, uint32_t length) {
  return address >= r.address && address + length <= r.address + r.length;
}

bool Overlaps(const ProtectRegion& r, uintptr_t address, uint32_t length) {
  return address < r.address + r.length && r.address < address + length;
}

// The regions are put back last first because two regions can share a page: the later change
// recorded the protection the earlier one left, so going in reverse leaves the page as it started.
// A failure here is not reported.
void RestoreRegions(std::vector<ProtectRegion>& regions, size_t count) {
  for (size_t i = count; i-- > 0;) {
    uint32_t ignored = 0;
    platform::ProtectMemory(regions[i].address, regions[i].length, regions[i].previousProtect, ignored);
  }
}

// Makes regions writable in order; false with every change undone at the
// first that fails.
bool MakeWritable(std::vector<ProtectRegion>& regions, size_t* failed) {
  for (size_t i = 0; i < regions.size(); ++i) {
    uint32_t previous = 0;
    if (!platform::ProtectMemory(regions[i].address, regions[i].length, platform::kPageExecuteReadWrite, previous)) {
      RestoreRegions(regions, i);
      if (failed) *failed = i;
      return false;
    }
    // This is recorded only on success, and RestoreRegions puts this value back.
    regions[i].previousProtect = previous;
  }
  return true;
}

}  // namespace

// A protection change reports only the first page's previous protection, so a
// region that crosses a page boundary is kept as one region per page: each
// page gets back exactly what it had.
void PatchPlan::Protect(uintptr_t address, uint32_t length) {
  // With a page size of 0x1000, Protect(0x1FFE, 6) gives a 2-byte region ending at 0x2000 and then
  // a 4-byte region starting at 0x2000.
  while (length > 0) {
    const uintptr_t pageEnd = (address / platform::kPageSize + 1) * platform::kPageSize;
    const uint32_t piece = static_cast<uint32_t>(std::min<uintptr_t>(length, pageEnd - address));
    regions_.push_back({address, piece, 0});
    address += piece;
    length -= piece;
  }
}

// Walks the range byte by byte and protects each run of bytes that no region holds yet. With a
// region at [0x100, 0x104), Cover(0x102, 4) adds only [0x104, 0x106).
void PatchPlan::Cover(uintptr_t address, uint32_t length) {
  for (uintptr_t at = address; at < address + length; ++at) {
    bool covered = false;
    for (const ProtectRegion& r : regions_) covered = covered || Inside(r, at, 1);
    if (!covered) {
      uint32_t run = 1;
      while (at + run < address + length) {
        bool next = false;
        for (const ProtectRegion& r : regions_) next = next || Inside(r, at + run, 1);
        if (next) break;
        ++run;
      }
      Protect(at, run);
      // Moves to the run's last byte, and the loop's increment then steps past it.
      at += run - 1;
    }
  }
}

void PatchPlan::AddWord(PatchKind kind, uintptr_t target, uint32_t value, GameAddr* original, uint8_t group) {
  PatchRecord r;
  r.kind = kind;
  r.target = target;
  r.value = value;
  r.original = original;
  r.group = group;
  // A call or a jump is covered from its first instruction byte for kCallLength bytes, and an
  // entry for its 4 bytes.
  Cover(target, kind == PatchKind::Call || kind == PatchKind::Jump ? kCallLength : 4u);
  records_.push_back(r);
}

void PatchPlan::AddEntry(uintptr_t slot, GameAddr entry, GameAddr* original, uint8_t group) {
  AddWord(PatchKind::Entry, slot, entry, original, group);
}

void PatchPlan::AddCall(uintptr_t site, GameAddr destination, GameAddr* original, uint8_t group) {
  AddWord(PatchKind::Call, site, destination, original, group);
}

void PatchPlan::AddJump(uintptr_t site, GameAddr destination, uint8_t group) {
  AddWord(PatchKind::Jump, site, destination, nullptr, group);
}

bool PatchPlan::AddBytes(uintptr_t address, const void* bytes, size_t length, uint8_t group) {
  // The length is checked before Cover, so a rejected patch adds no region.
  if (length == 0 || length > kMaxPatchBytes) return false;
  PatchRecord r;
  r.kind = PatchKind::Bytes;
  r.target = address;
  r.length = static_cast<uint8_t>(length);
  std::memcpy(r.bytes, bytes, length);
  r.group = group;
  Cover(address, static_cast<uint32_t>(length));
  records_.push_back(r);
  return true;
}

// For a call, only the 4-byte displacement after the opcode byte is written, so these two give
// target + 1 and 4. The saved bytes and Undo use exactly this span.
uint32_t PatchPlan::WrittenLength(const PatchRecord& r) {
  switch (r.kind) {
    case PatchKind::Bytes: return r.length;
    case PatchKind::Jump: return kJumpLength;
    default: return 4u;
  }
}

uintptr_t PatchPlan::WrittenAddress(const PatchRecord& r) {
  return r.kind == PatchKind::Call ? r.target + 1 : r.target;
}

bool PatchPlan::HoldsWritten(const PatchRecord& r) {
  switch (r.kind) {
    case PatchKind::Entry: return ReadGame<uint32_t>(r.target) == r.value;
    case PatchKind::Call:
      // The displacement is relative to the call site, so it is recomputed from the target and the
      // value instead of being compared with the value.
      return ReadGame<uint32_t>(r.target + 1) == CallDisplacement(static_cast<uint32_t>(r.target), r.value);
    case PatchKind::Jump:
      return JumpDestinationOf(static_cast<uint32_t>(r.target), reinterpret_cast<const uint8_t*>(r.target)) == r.value;
    default: return std::memcmp(reinterpret_cast<const void*>(r.target), r.bytes, r.length) == 0;
  }
}

void PatchPlan::Write(PatchRecord& r) {
  const uintptr_t at = WrittenAddress(r);
  // The saved bytes are taken on every Write, Reattach's included, so after a reattach Undo puts
  // back what the other module had written, not the bytes that were there before Apply.
  std::memcpy(r.saved, reinterpret_cast<const void*>(at), WrittenLength(r));
  switch (r.kind) {
    // The original first: a replacement reached through the new entry (on
    // another thread, the moment it is written) calls on through it. The
    // fence keeps the compiler from moving the store past the write; x86
    // keeps stores in order.
    case PatchKind::Entry:
      if (r.original) *r.original = ReadGame<uint32_t>(at);
      std::atomic_thread_fence(std::memory_order_release);
      WriteGame<uint32_t>(at, r.value);
      break;
    case PatchKind::Call:
      // The stored displacement is turned back into an absolute destination.
      if (r.original) *r.original = CallDestination(static_cast<uint32_t>(r.target), ReadGame<uint32_t>(at));
      std::atomic_thread_fence(std::memory_order_release);
      WriteGame<uint32_t>(at, CallDisplacement(static_cast<uint32_t>(r.target), r.value));
      break;
    case PatchKind::Jump: {
      uint8_t jump[kJumpLength];
      EncodeJump(jump, static_cast<uint32_t>(r.target), r.value);
      std::memcpy(reinterpret_cast<void*>(at), jump, kJumpLength);
      break;
    }
    default: std::memcpy(reinterpret_cast<void*>(at), r.bytes, r.length); break;
  }
  r.applied = true;
}

// The forward pass writes every record. The restoring pass copies the saved bytes back only for
// applied records and clears the flag, so a second Undo copies nothing back.
bool PatchPlan::WriteAll(bool restoreSaved) {
  for (PatchRecord& r : records_) {
    if (!restoreSaved) {
      Write(r);
    } else if (r.applied) {
      std::memcpy(reinterpret_cast<void*>(WrittenAddress(r)), r.saved, WrittenLength(r));
      r.applied = false;
    }
  }
  return true;
}

bool PatchPlan::Apply(size_t* failedRegion) {
  // Every region is made writable before any write, so a failure leaves the memory untouched.
  if (!MakeWritable(regions_, failedRegion)) return false;
  WriteAll(false);
  RestoreRegions(regions_, regions_.size());
  if (flush_) platform::FlushInstructionCache();
  return true;
}

bool PatchPlan::Undo() {
  if (!MakeWritable(regions_, nullptr)) return false;
  WriteAll(true);
  RestoreRegions(regions_, regions_.size());
  if (flush_) platform::FlushInstructionCache();
  return true;
}

// A record is due when it belongs to the group, was written, and its memory no longer holds what
// was written.
bool PatchPlan::Due(const PatchRecord& r, uint8_t group) { return r.group == group && r.applied && !HoldsWritten(r); }

size_t PatchPlan::Reattach(uint8_t group) {
  // Asked every frame, and nearly always nothing of the group has moved:
  // one look at its records settles that before any region is considered.
  if (std::none_of(records_.begin(), records_.end(), [&](const PatchRecord& r) { return Due(r, group); })) return 0;
  std::vector<ProtectRegion> due;
  // Only regions whose span meets a due record's written bytes are changed; the plan's other
  // regions keep their protection.
  for (const ProtectRegion& region : regions_) {
    bool touched = false;
    for (const PatchRecord& r : records_)
      touched = touched || (Due(r, group) && Overlaps(region, WrittenAddress(r), WrittenLength(r)));
    if (touched) due.push_back(region);
  }
  // Zero is answered both when no region is touched and when one cannot be made writable; in the
  // second case nothing is written.
  if (due.empty() || !MakeWritable(due, nullptr)) return 0;
  size_t written = 0;
  bool code = false;
  for (PatchRecord& r : records_) {
    if (!Due(r, group)) continue;
    Write(r);
    ++written;
    code = code || r.kind != PatchKind::Entry;
  }
  RestoreRegions(due, due.size());
  // Entries are data; a rewritten call or code bytes must reach the processor.
  if (code && flush_) platform::FlushInstructionCache();
  return written;
}

bool CanMakeWritable(uintptr_t address, uint32_t length) {
  // A throwaway plan gives the same per-page split. Its regions are copied out because
  // MakeWritable needs a mutable vector.
  PatchPlan probe;
  probe.Protect(address, length);
  std::vector<ProtectRegion> regions;
  for (size_t i = 0; i < probe.RegionCount(); ++i) regions.push_back(probe.Region(i));
  if (!MakeWritable(regions, nullptr)) return false;
  RestoreRegions(regions, regions.size());
  return true;
}

bool ApplyBytesNow(uintptr_t address, const void* bytes, size_t length) {
  PatchPlan plan;
  // When AddBytes fails, the && stops there, so no protection is changed.
  return plan.AddBytes(address, bytes, length) && plan.Apply();
}

bool WriteJump(uintptr_t site, GameAddr target) {
  PatchPlan plan;
  plan.AddJump(site, target);
  return plan.Apply();
}

}  // namespace game
