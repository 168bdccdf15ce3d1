#include "club/booth_screen.h"

// The booth screen arrives with the club's stage; until then nothing is shown or written.
void UpdateBoothScreen() {}
