#pragma once
// One private X server for a whole test program, named in DISPLAY before the first case runs.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>

#include "xserver.h"

namespace e2e {

class DisplayEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    server_ = std::make_unique<XServer>();
    ::setenv("DISPLAY", server_->display().c_str(), 1);
  }
  void TearDown() override {
    server_->disconnect();
    server_.reset();
  }
  static XServer& x() { return *server_; }

 private:
  static inline std::unique_ptr<XServer> server_;
};

}  // namespace e2e
