#pragma once
// The order of the plug-in's static initialisation. Globals whose initialiser
// runs code (not constant-initialised) carry QL_EARLY_INIT, so that they are
// built before the plug-in object, whose constructor is the whole start-up and
// is the one initialiser left at the default priority (dll/plugin_entry.cpp).
// Among themselves they run in link order, which none of them depends on.
#if defined(__GNUC__)
#define QL_EARLY_INIT __attribute__((init_priority(60000)))
#else
#define QL_EARLY_INIT
#endif
