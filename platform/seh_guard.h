#pragma once
// A structured exception frame around one call, for the few game calls that
// may fault inside game data the plug-in cannot check first. The frame's
// handler reports each exception that reaches it to a filter and then lets
// the search go on to the enclosing handlers exactly as if the frame were not
// there: the guard neither swallows the exception nor resumes the call, since
// code that faulted half-way through tearing an object down cannot safely go
// on. Only the 32-bit Windows build has such frames (the system walks them
// from fs:[0]); every other build makes a plain call.
#include "platform/diagnostics.h"

namespace platform {

// Runs during exception dispatch on the faulting thread, after the vectored
// handlers; it cannot stop the search.
using ExceptionFilter = void (*)(const ExceptionFacts& facts, void* context);

void CallWithExceptionFilter(void (*call)(void* argument), void* argument, ExceptionFilter filter, void* context);

}  // namespace platform
