// The process-wide slot of the address the main window was opened on.

#include <gtest/gtest.h>

#include "common/current_server_url.h"

namespace orvane {
namespace {

// Read before any test of this program has run, in whatever order they run.
const bool kEmptyAtStart = !current_server_url().has_value();

TEST(CurrentServerUrl, EmptyAtStart) { EXPECT_TRUE(kEmptyAtStart); }

TEST(CurrentServerUrl, HoldsACopyOfTheLatestAddress) {
  auto first = Url::parse("http://pos:5199/");
  auto second = Url::parse("http://other:5199/");
  ASSERT_TRUE(first && second);
  set_current_server_url(*first);
  set_current_server_url(*second);
  first->set_pathname("/changed");
  second->set_pathname("/changed");
  const auto held = current_server_url();
  ASSERT_TRUE(held);
  EXPECT_EQ(held->href(), "http://other:5199/");
}

}  // namespace
}  // namespace orvane
