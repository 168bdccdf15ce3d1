/*
 * Builds a recursive_mutex in place inside Lock's storage_ bytes. Construction makes it,
 * destruction ends it, and Enter and Leave lock and unlock it.
 */
#include <mutex>
#include <new>

#include "platform/lock.h"

namespace platform {
namespace {
std::recursive_mutex& Mutex(unsigned char* storage) {
  return *std::launder(reinterpret_cast<std::recursive_mutex*>(storage));
}
}  // namespace

Lock::Lock() {
  // The storage must be large enough and at most 8-byte aligned.
  static_assert(sizeof(std::recursive_mutex) <= sizeof(storage_));
  static_assert(alignof(std::recursive_mutex) <= 8);
  new (storage_) std::recursive_mutex();
}
Lock::~Lock() { Mutex(storage_).~recursive_mutex(); }
void Lock::Enter() { Mutex(storage_).lock(); }
void Lock::Leave() { Mutex(storage_).unlock(); }

}  // namespace platform
