#include "beat/building_groups.h"

// Building groups arrive with the building bounce; until then no group is built.
void UpdateClubRoomGroup() {}
