#include "ui/menu_keys.h"

// The menu's rows arrive with the menu; until then its keys do nothing.
void HandleMenuKeys(bool) {}
