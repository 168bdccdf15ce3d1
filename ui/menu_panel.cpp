#include "ui/menu_panel.h"

// The panel arrives with the menu; until then nothing is drawn.
void DrawMenuPanel() {}
