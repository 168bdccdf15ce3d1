#pragma once
// The Windows thread information block of each thread that runs DLL code,
// reached through the fs segment as on Windows: fs:[0] the structured
// exception chain, fs:[0x18] the block itself, fs:[0x2C] the array of the
// images' implicit TLS blocks, fs:[0x34] the last error, fs:[0xE10] the
// TlsAlloc slots. glibc's i386 TLS lives in gs, so fs is free for this.
#include <cstdint>

#include "win32.h"

namespace dllhost {

// Sets up the block of the calling thread (once) and loads fs with it.
uint8_t* EnterWindowsThread();
// Releases the calling thread's block (a thread created by CreateThread, at
// its end).
void LeaveWindowsThread();
// The calling thread's block (set up on first use).
uint8_t* CurrentTeb();
// Puts the calling thread's own glibc TLS back into gs, which qemu-i386 may
// have swapped for another thread's on the way into a signal handler (see
// thread_block.cpp). Safe in a signal handler; a no-op for a thread that
// never entered its block.
void RestoreOwnTls();
uint32_t TebWord(uint32_t offset);
void SetTebWord(uint32_t offset, uint32_t value);
// The block as seen through fs (proves the segment, not the host pointer).
uint32_t ReadFsWord(uint32_t offset);

uint32_t LastErrorValue();
void SetLastErrorValue(uint32_t code);
uint32_t CurrentThreadId();

// The implicit TLS of an image: a template copied into a fresh block for
// every thread, now and later. Returns the image's TLS index.
uint32_t AddTlsTemplate(uint32_t start, uint32_t size, uint32_t zeroFill);

// TlsAlloc slots; kTlsOutOfIndexes when all are taken.
uint32_t AllocateTlsSlot();
bool FreeTlsSlot(uint32_t index);
bool TlsSlotInUse(uint32_t index);

}  // namespace dllhost
