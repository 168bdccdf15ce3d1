#include "club/join_fade.h"

// The join fade arrives with the club; until then nothing is drawn.
void OnDrawJoinFade() {}
