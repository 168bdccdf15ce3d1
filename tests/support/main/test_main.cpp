// The main of every host test binary: GoogleTest, with a fresh plug-in object
// around each test, so that no test sees what another left in the plug-in's
// state.
#include <gtest/gtest.h>

#include "tests/support/fresh_plugin.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new testing_support::FreshPluginListener);
  return RUN_ALL_TESTS();
}
