/*
 * Holds one plugin in a function-local static; the listener builds a new one before each test and
 * drops it after, and CurrentPlugin creates one when none exists.
 */
#include "tests/support/fresh_plugin.h"

namespace testing_support {

namespace {
std::unique_ptr<app::Plugin>& Slot() {
  static std::unique_ptr<app::Plugin> plugin;
  return plugin;
}
}  // namespace

app::Plugin& CurrentPlugin() {
  if (!Slot()) Slot() = std::make_unique<app::Plugin>();
  return *Slot();
}

app::Plugin& RestartPlugin() {
  // Resetting first destroys the old plugin before the new one is constructed, so the two never
  // exist at once.
  Slot().reset();
  Slot() = std::make_unique<app::Plugin>();
  return *Slot();
}

void FreshPluginListener::OnTestStart(const ::testing::TestInfo&) { RestartPlugin(); }

void FreshPluginListener::OnTestEnd(const ::testing::TestInfo&) { Slot().reset(); }

}  // namespace testing_support
