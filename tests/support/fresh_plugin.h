#pragma once
// Each test runs on a plug-in object of its own: built before the test's
// fixture, destroyed after it. A test that plays a second start of the
// process calls RestartPlugin.
#include <gtest/gtest.h>

#include <memory>

#include "app/plugin.h"

namespace testing_support {

// The plug-in object of the running test.
app::Plugin& CurrentPlugin();
// Destroys the running test's plug-in object and builds a fresh one.
app::Plugin& RestartPlugin();

class FreshPluginListener : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo&) override;
  void OnTestEnd(const ::testing::TestInfo&) override;
};

}  // namespace testing_support
