#include "club/dance_sync.h"

// Dances arrive with the club crowd; until then nobody is synchronised.
void UpdateDanceSync() {}
