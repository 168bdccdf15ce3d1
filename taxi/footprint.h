#pragma once
// Footprints: rectangles on the ground, a centre, a heading and the half sizes
// across and along it. The cab's own footprint is 1.0 m across and 2.5 m
// along either way of its centre.
#include "taxi/taxi_records.h"
#include "taxi/taxi_vec.h"

namespace taxi {

// The separating-axis gap of two footprints: the largest of the gaps measured
// along both headings and their perpendiculars; negative when they overlap.
// A heading shorter than 0.0001 counts as (0, 1); only x and y are used.
float FootprintGap(Vec2 centreA, Vec2 headingA, float halfWidthA, float halfLengthA, Vec2 centreB, Vec2 headingB,
                   float halfWidthB, float halfLengthB);

// The cab's footprint at the given pose against the agent's, headed along the
// agent's forward vector or, for peds and anything else without one, its
// velocity.
float TaxiFootprintGap(Vec3 position, Vec2 forward, const TaxiAgent& agent);

}  // namespace taxi
