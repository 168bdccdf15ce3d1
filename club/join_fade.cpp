#include "club/join_fade.h"

// The join fade arrives with the club; until then nothing is tracked or drawn.
void UpdateJoinFade() {}
void OnDrawJoinFade() {}
