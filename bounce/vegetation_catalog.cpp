/*
 * Decides which model ids are plants by testing every model info name in one pass, then answers
 * each entity with one byte lookup. A pass that finds no plant leaves the catalog not ready and
 * sets a retry time kVegetationCatalogRetryMs ahead instead.
 */
#include <cstring>
#include <string>

#include "bounce/model_info_table.h"
#include "bounce/scenery_names.h"
#include "bounce/state.h"
#include "bounce/vegetation_catalog.h"
#include "core/log.h"
#include "platform/clock.h"

namespace bounce {

namespace {

// One pass over every model id; the number of plants found.
uint32_t BuildCatalog() {
  // The table may be null; then every id is marked non-plant, the count is 0 and a retry is
  // scheduled.
  const game::Ptr32<CModelInfo>* table = GetModelInfoTable();
  uint32_t plants = 0;
  for (int32_t id = 0; id < kModelInfoCount; ++id) {
    const CModelInfo* info = table ? table[id].get() : nullptr;
    const bool plant = info && IsVegetationModelName(info->name, kModelNameLength);
    // Every id is rewritten, so a rebuild also clears plants left from an earlier build.
    Bounce().VegetationCatalog.plant[id] = plant ? 1 : 0;
    plants += plant ? 1 : 0;
  }
  return plants;
}

}  // namespace

bool RefreshVegetationCatalog(const CEntity* entity) {
  if (!entity) return false;
  const int32_t model = entity->modelIndex;
  // Ids outside the table are never plants and never start a build.
  if (model < 0 || model >= kModelInfoCount) return false;

  if (!Bounce().VegetationCatalogReady) {
    const uint64_t now = platform::TickCount64();
    // Before the retry time nothing is built; e.g. an empty pass at tick 5000 sets retryMs to
    // 7000, and calls until then return false without a pass.
    if (now >= Bounce().VegetationCatalog.retryMs) {
      const uint32_t plants = BuildCatalog();
      if (plants == 0) {
        Bounce().VegetationCatalog.retryMs = now + kVegetationCatalogRetryMs;
        core::LogOnce(Bounce().VegetationCatalog.emptyLogged, "vegetation model catalog empty; retrying every 2 s");
      } else {
        Bounce().VegetationCatalogReady = true;
        // Re-arms the empty-catalog log, so an empty pass after a later configuration load logs
        // again.
        Bounce().VegetationCatalog.emptyLogged = false;
        core::WriteLogLine("vegetation model catalog ready: " + std::to_string(plants) +
                           " models; F7 refreshes catalog");
      }
    }
  }
  // While not ready every entity reads as non-plant, whatever bytes an earlier build left.
  return Bounce().VegetationCatalogReady && Bounce().VegetationCatalog.plant[model] != 0;
}

}  // namespace bounce
