#pragma once
// What a model's name says of it for the scenery bounce (its lower-case copy,
// ground, street object, excluded from the buildings), worked out once per
// model: every drawn scenery object asks, and the word lists take far longer
// than the question. An answer is kept while the model's info pointer and
// its 21 name bytes are what they were when it was worked out.
#include <cstdint>

#include "bounce/records.h"
#include "game/entity.h"

namespace bounce {

// The facts of the name of a model the table holds (0 <= model <
// kModelInfoCount), from the model's kept answer when it still holds. The
// answer stays where it is until the same model's info or name changes.
const SceneryNameFacts& NameFactsOf(int32_t model, const CModelInfo& info);
// The facts of a name (at most 21 characters, a null name empty), worked out.
SceneryNameFacts FactsOfName(const char* name);

}  // namespace bounce
