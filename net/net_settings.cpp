/*
 * Holds the one shared NetSettings object, every setting starting at its default.
 */
#include "net/net_settings.h"

NetSettings PluginNetSettings{};
