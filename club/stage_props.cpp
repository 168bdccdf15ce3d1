#include "club/stage_props.h"

// The stage props arrive with the club's stage; until then none is placed or moved.
void UpdateStageProps() {}
