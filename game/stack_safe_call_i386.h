#pragma once
// The machine code of a member call into the game that leaves the caller's
// stack as it was whether the routine removes its one stack word (ret 4) or
// not (plain ret). It is written without any other header of the project so
// that the DLL host's 32-bit build plays this very code against both forms.
#include <cstdint>

#if defined(__i386__)

namespace game::i386 {

// Calls `routine` with `object` in ecx and `word` pushed, and returns to its
// caller with the stack pointer, ebx, esi, edi and ebp as any cdecl call
// leaves them (eax, ecx, edx, the flags and what the routine wrote are the
// routine's). The stack pointer waits in
// esi, which the routine keeps as every game routine does, and comes back
// from there rather than from what the routine did to the stack; the stack
// is aligned to 16 bytes at the call, as the plug-in's own calls are.
//
// Written whole in assembly rather than as an asm statement inside the
// caller: to the compiler it is an ordinary cdecl call, so it saves what a
// call clobbers (the x87 and SSE registers included) without a clobber list,
// and it makes no assumption about which registers the caller's frame uses.
// noipa keeps the compiler from looking into it: it is opaque like any call
// into the game.
__attribute__((naked, noipa, cdecl)) inline void ThisCallKeepingStack(uint32_t routine, uint32_t object,
                                                                      uint32_t word) {
  asm("pushl %esi\n\t"
      "movl %esp, %esi\n\t"
      "movl 8(%esi), %eax\n\t"
      "movl 12(%esi), %ecx\n\t"
      "movl 16(%esi), %edx\n\t"
      "andl $-16, %esp\n\t"
      "subl $12, %esp\n\t"
      "pushl %edx\n\t"
      "call *%eax\n\t"
      "movl %esi, %esp\n\t"
      "popl %esi\n\t"
      "ret");
}

}  // namespace game::i386

#endif
