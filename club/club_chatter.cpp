#include "club/club_chatter.h"

// Chatter arrives with the club crowd; until then nothing is said.
void UpdateClubChatter() {}
