// The vegetation catalog: built over the whole model table at its first use,
// tried again every 2 s while no model is a plant, rebuilt after every
// configuration load.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bounce/state.h"
#include "bounce/vegetation_catalog.h"
#include "tests/scenery/scenery_fixture.h"

using namespace bounce;

namespace {

class VegetationCatalogTest : public scenery_test::SceneryTest {
 protected:
  bool PlantAt(int16_t model) {
    CEntity e{};
    e.modelIndex = model;
    return bounce::RefreshVegetationCatalog(&e);
  }
  void Rename(CModelInfo* info, const char* name) {
    std::memset(info->name, 0, sizeof(info->name));
    std::memcpy(info->name, name, std::strlen(name));
  }
};

TEST_F(VegetationCatalogTest, EmptyCatalogIsRetriedEveryTwoSecondsThenReady) {
  CModelInfo* palm = Model(700, "");  // names not loaded yet
  Model(701, "office_block");
  EXPECT_FALSE(PlantAt(700));
  EXPECT_FALSE(bounce::Bounce().VegetationCatalogReady);

  // The names arrive; nothing is rebuilt before the retry time.
  Rename(palm, "veg_palm01");
  Model(6499, "TREE_big");
  platform::host::AdvanceTickMs(1999);
  EXPECT_FALSE(PlantAt(700));
  platform::host::AdvanceTickMs(1);
  EXPECT_TRUE(PlantAt(700));
  EXPECT_TRUE(bounce::Bounce().VegetationCatalogReady);
  EXPECT_TRUE(PlantAt(6499));
  EXPECT_FALSE(PlantAt(701));
  EXPECT_FALSE(PlantAt(-1));
  EXPECT_FALSE(PlantAt(6500));
  EXPECT_FALSE(PlantAt(123));  // no model info

  EXPECT_EQ(SceneryLog(), (std::vector<std::string>{
                              "vegetation model catalog empty; retrying every 2 s",
                              "vegetation model catalog ready: 2 models; F7 refreshes catalog",
                          }));
}

// A configuration load clears the ready flag: the next use rebuilds from the
// table as it is then, and an empty result is logged again.
TEST_F(VegetationCatalogTest, ConfigurationLoadRebuildsAtTheNextUse) {
  CModelInfo* a = Model(10, "palm01");
  Model(11, "bush02");
  EXPECT_TRUE(PlantAt(10));

  Rename(a, "office");
  EXPECT_TRUE(PlantAt(10));  // ready: the table is not read again
  bounce::Bounce().VegetationCatalogReady = false;
  EXPECT_FALSE(PlantAt(10));
  EXPECT_TRUE(PlantAt(11));

  Model(11, "office2");
  bounce::Bounce().VegetationCatalogReady = false;
  EXPECT_FALSE(PlantAt(11));
  EXPECT_FALSE(PlantAt(11));
  EXPECT_EQ(SceneryLog(), (std::vector<std::string>{
                              "vegetation model catalog ready: 2 models; F7 refreshes catalog",
                              "vegetation model catalog ready: 1 models; F7 refreshes catalog",
                              "vegetation model catalog empty; retrying every 2 s",
                          }));
}

}  // namespace
