// Every shell test process gets an X server of its own, started before the first test and
// ended after the last.

#include <gtest/gtest.h>

#include <cstdlib>

#include "xvfb_server.h"

namespace {

class XvfbEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // What the shell keeps in the cache folder (compiled rule lists) stays in the build tree.
    ::setenv("XDG_CACHE_HOME", SHELL_TEST_CACHE_DIR, 1);
    pid_ = orvane::shell::test::start_xvfb();
    ASSERT_GT(pid_, 0) << "Xvfb did not start";
  }

  void TearDown() override {
    orvane::shell::test::stop_xvfb(pid_);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

const auto* const kXvfb = ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);

}  // namespace
