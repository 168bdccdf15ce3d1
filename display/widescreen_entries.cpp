// Where the rewritten game code enters the widescreen correction. The game
// expects the stock contracts there: CalculateAspectRatio takes nothing and
// leaves its result on the x87 stack top, SetFOV takes one stack argument that
// the caller removes; both leave EAX, ECX and EDX as they were, which the
// compiler's own functions do not promise. So in the DLL two small assembly
// entries keep those registers and align the stack for the compiled code;
// elsewhere plain functions stand in for them.
#include "display/widescreen.h"
#include "game/call.h"

#if defined(_WIN32) && defined(__i386__)

extern "C" {
__attribute__((used)) float QlWidescreenAspect() asm("ql_widescreen_aspect");
__attribute__((used)) void QlWidescreenSetFov(float fov) asm("ql_widescreen_set_fov");
void QlComputeAspectRatioEntry() asm("ql_compute_aspect_ratio_entry");
void QlSetFovEntry() asm("ql_set_fov_entry");
}

float QlWidescreenAspect() { return display::ComputeAspectRatio(); }
void QlWidescreenSetFov(float fov) { display::SetFovHook(fov); }

// The float result of a cdecl function comes back on ST0 and stays there
// through the register restores.
asm(".text\n"
    ".globl ql_compute_aspect_ratio_entry\n"
    "ql_compute_aspect_ratio_entry:\n"
    "  pushl %eax\n"
    "  pushl %ecx\n"
    "  pushl %edx\n"
    "  pushl %ebp\n"
    "  movl %esp, %ebp\n"
    "  andl $-16, %esp\n"
    "  call ql_widescreen_aspect\n"
    "  movl %ebp, %esp\n"
    "  popl %ebp\n"
    "  popl %edx\n"
    "  popl %ecx\n"
    "  popl %eax\n"
    "  ret\n"
    // The FOV argument lies above the return address and the four saved
    // registers: 20 bytes above ebp.
    ".globl ql_set_fov_entry\n"
    "ql_set_fov_entry:\n"
    "  pushl %eax\n"
    "  pushl %ecx\n"
    "  pushl %edx\n"
    "  pushl %ebp\n"
    "  movl %esp, %ebp\n"
    "  andl $-16, %esp\n"
    "  subl $12, %esp\n"
    "  pushl 20(%ebp)\n"
    "  call ql_widescreen_set_fov\n"
    "  movl %ebp, %esp\n"
    "  popl %ebp\n"
    "  popl %edx\n"
    "  popl %ecx\n"
    "  popl %eax\n"
    "  ret\n");

namespace display {
game::GameAddr ComputeAspectRatioEntryAddress() { return game::CodeAddress(&QlComputeAspectRatioEntry); }
game::GameAddr SetFovEntryAddress() { return game::CodeAddress(&QlSetFovEntry); }
}  // namespace display

#else

namespace display {
namespace {
float ComputeAspectRatioEntry() { return ComputeAspectRatio(); }
void SetFovEntry(float fov) { SetFovHook(fov); }
}  // namespace

game::GameAddr ComputeAspectRatioEntryAddress() { return game::CodeAddress(&ComputeAspectRatioEntry); }
game::GameAddr SetFovEntryAddress() { return game::CodeAddress(&SetFovEntry); }
}  // namespace display

#endif
