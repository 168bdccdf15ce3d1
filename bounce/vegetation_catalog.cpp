#include "bounce/vegetation_catalog.h"

#include <cstring>
#include <string>

#include "bounce/model_info_table.h"
#include "bounce/scenery_names.h"
#include "bounce/scenery_state.h"
#include "core/log.h"
#include "platform/clock.h"

namespace bounce {

VegetationCatalogState VegetationCatalog{};

namespace {

// One pass over every model id; the number of plants found.
uint32_t BuildCatalog() {
  const game::Ptr32<CModelInfo>* table = GetModelInfoTable();
  uint32_t plants = 0;
  for (int32_t id = 0; id < kModelInfoCount; ++id) {
    const CModelInfo* info = table ? table[id].get() : nullptr;
    const bool plant = info && IsVegetationModelName(info->name, kModelNameLength);
    VegetationCatalog.plant[id] = plant ? 1 : 0;
    plants += plant ? 1 : 0;
  }
  return plants;
}

}  // namespace

bool RefreshVegetationCatalog(const CEntity* entity) {
  if (!entity) return false;
  const int32_t model = entity->modelIndex;
  if (model < 0 || model >= kModelInfoCount) return false;

  if (!VegetationCatalogReady) {
    const uint64_t now = platform::TickCount64();
    if (now >= VegetationCatalog.retryMs) {
      const uint32_t plants = BuildCatalog();
      if (plants == 0) {
        VegetationCatalog.retryMs = now + kVegetationCatalogRetryMs;
        if (!VegetationCatalog.emptyLogged) {
          VegetationCatalog.emptyLogged = true;
          core::WriteLogLine("vegetation model catalog empty; retrying every 2 s");
        }
      } else {
        VegetationCatalogReady = true;
        VegetationCatalog.emptyLogged = false;
        core::WriteLogLine("vegetation model catalog ready: " + std::to_string(plants) +
                           " models; F7 refreshes catalog");
      }
    }
  }
  return VegetationCatalogReady && VegetationCatalog.plant[model] != 0;
}

void ResetVegetationCatalogForTest() {
  std::memset(&VegetationCatalog, 0, sizeof(VegetationCatalog));
  VegetationCatalogReady = false;
}

}  // namespace bounce
