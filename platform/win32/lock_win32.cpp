/*
 * Keeps a system critical section inside the class's own byte storage. The constructor builds it
 * in place, and the destructor deletes it.
 */
#include <windows.h>

#include <new>

#include "platform/lock.h"

namespace platform {
namespace {
CRITICAL_SECTION* Section(unsigned char* storage) {
  // launder makes the pointer usable for the object the constructor placed in the storage.
  return std::launder(reinterpret_cast<CRITICAL_SECTION*>(storage));
}
}  // namespace

Lock::Lock() {
  // The build stops here if the storage is too small for the section.
  static_assert(sizeof(CRITICAL_SECTION) <= sizeof(storage_));
  static_assert(alignof(CRITICAL_SECTION) <= 8);
  InitializeCriticalSection(new (storage_) CRITICAL_SECTION);
}
Lock::~Lock() { DeleteCriticalSection(Section(storage_)); }
void Lock::Enter() { EnterCriticalSection(Section(storage_)); }
void Lock::Leave() { LeaveCriticalSection(Section(storage_)); }

}  // namespace platform
