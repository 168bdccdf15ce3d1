#include "club/smoking.h"

// Smoking props arrive with the club crowd; until then no ped smokes.
void UpdateSmokingInference() {}
