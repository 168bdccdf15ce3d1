#include "ui/menu_manager.h"

// The menu and the music tool arrive with their own work; nothing to do yet.
void OnMenuManagerEvent() {}
