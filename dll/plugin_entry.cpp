// The plug-in has no entry logic of its own: its start-up runs in static
// initialisation, in the constructor of its one plug-in object. This file is
// compiled into the DLL only.
#include "core/startup.h"

namespace {

// No data, no destructor: nothing is registered for exit, so the object is
// never destroyed.
class Quorlatine {
 public:
  Quorlatine() { RunPluginStartup(); }
};

// The object must be constructed after every other global of the plug-in.
// The C++ runtime orders initialisers across files only by init_priority:
// every initialiser with a priority runs before those at the default, so this
// object stays at the default and every other global of the plug-in that
// needs code to initialise carries QL_EARLY_INIT (core/init_order.h). It is
// then the last to run, whatever the link order.
Quorlatine g_quorlatine;

}  // namespace
