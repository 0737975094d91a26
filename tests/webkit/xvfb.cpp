// Every shell test process gets an X server of its own, started before the first test and
// ended after the last.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "support/x_server.h"

namespace {

class XvfbEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // What the shell keeps in the cache folder (compiled rule lists) stays in the build tree.
    ::setenv("XDG_CACHE_HOME", SHELL_TEST_CACHE_DIR, 1);
    server_ = std::make_unique<orvane::test::TestXServer>();
    ASSERT_TRUE(server_->started()) << server_->failure();
    ::setenv("DISPLAY", server_->display().c_str(), 1);
  }

  void TearDown() override { server_.reset(); }

 private:
  std::unique_ptr<orvane::test::TestXServer> server_;
};

const auto* const kXvfb = ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);

}  // namespace
