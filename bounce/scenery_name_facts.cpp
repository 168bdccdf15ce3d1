/*
 * Works out what a model's name says (its lower-case copy, ground, street object, excluded) and
 * keeps one answer per model in a shared table. The table is sized to kModelInfoCount on first
 * use.
 */
#include "bounce/scenery_name_facts.h"

#include <cstring>

#include "bounce/state.h"

namespace bounce {

SceneryNameFacts FactsOfName(const char* name) {
  SceneryNameFacts facts;
  CopyLowerName(facts.lower, name, kModelNameLength);
  facts.ground = IsGroundLowerName(facts.lower.view());
  facts.street = ClassifySceneryName(facts.lower.view());
  facts.excluded = IsSceneryExcludedName(facts.lower.view());
  return facts;
}

const SceneryNameFacts& NameFactsOf(int32_t model, const CModelInfo& info) {
  std::vector<SceneryNameEntry>& cache = Bounce().SceneryNameCache;
  if (cache.empty()) cache.resize(kModelInfoCount);
  SceneryNameEntry& entry = cache[static_cast<size_t>(model)];
  // The name bytes are compared as well as the pointer, so a name rewritten in place under the
  // same info is worked out again.
  if (entry.valid && entry.info == &info && std::memcmp(entry.name, info.name, kModelNameLength) == 0)
    return entry.facts;
  entry.info = &info;
  std::memcpy(entry.name, info.name, kModelNameLength);
  entry.valid = true;
  entry.facts = FactsOfName(info.name);
  return entry.facts;
}

}  // namespace bounce
