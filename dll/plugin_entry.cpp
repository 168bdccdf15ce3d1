// The plug-in's one object, whose constructor is the whole start-up. This file
// is compiled into the DLL only.
//
// The object must be built after every other global of the plug-in: a
// global's initialiser that ran after the start-up would put its object back
// to its initial value (a std::string global is re-initialised at run time by
// this compiler unless it is constinit), undoing what the start-up set. The
// C++ runtime orders initialisers of different files only by init_priority,
// and every initialiser without one runs after all that have one, in link
// order; a priority can therefore only move an object earlier, never behind
// the rest. So the object is not a namespace-scope global at all: the C
// runtime's entry point calls DllMain right after it has run every static
// initialiser of the DLL, and DllMain builds the object there, on the same
// loader thread and under the same loader lock as static initialisation.
#include <windows.h>

#include "app/plugin.h"

namespace {

// The plug-in object and the start-up on it. It is destroyed at process exit
// with the other statics: that closes its sockets and streams, and by then
// the game runs no more frames.
class Quorlatine {
 public:
  Quorlatine() { plugin_.Start(); }

 private:
  app::Plugin plugin_;
};

void ConstructPluginObject() {
  static Quorlatine instance;
  (void)instance;
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) ConstructPluginObject();
  return TRUE;
}
