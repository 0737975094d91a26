#pragma once
// A paired terminal as the end-to-end tests set it up, and what the stand-in print host
// leaves of each of its runs beside the program.

#include <gtest/gtest.h>
#include <sys/types.h>

#include <cstdlib>
#include <string>

#include "registration/registration.h"
#include "sandbox.h"
#include "shop.h"

namespace e2e {

inline const std::string kPairingRecord =
    R"({"name":"Till 1","serverUrl":"http://shop.example/","token":"tok-1"})";

// Stores `record` for the shop's origin through the program's own pairing store, in the
// sandbox's private folders.
inline void pair_with(const Sandbox& sandbox, const FakeShop& shop,
                      const std::string& record = kPairingRecord) {
  sandbox.adopt_environment();
  ASSERT_TRUE(orvane::save_registration(shop.origin(), record).has_value());
}

// "pid" and "stdin" of the host's `run`-th start (counted from 1).
inline fs::path host_run_file(const Sandbox& sandbox, int run, const std::string& kind) {
  return sandbox.root() / "app" / ("run-" + std::to_string(run) + "." + kind);
}
inline pid_t host_pid(const Sandbox& sandbox, int run) {
  return std::atoi(read_text(host_run_file(sandbox, run, "pid")).c_str());
}

}  // namespace e2e
