#pragma once
// The path the cab drives while a pass shifts it sideways. It sits above both
// the route geometry and the pass profile, which it joins.
#include <span>
#include <vector>

#include "taxi/taxi_records.h"
#include "taxi/taxi_vec.h"

namespace taxi {

// The path the cab drives while a pass shifts it sideways: the cab itself,
// then a point every 2 m ahead up to length (not past the route's end), each
// moved by the pass offset it will have there. Within 2 m of the route's end
// the second point is put 2 m beyond the end so that the path keeps a
// direction.
void BuildRouteAhead(std::span<const Vec3> route, Vec3 cab, const TaxiPassState& pass, float length,
                     std::vector<Vec3>& out);

}  // namespace taxi
