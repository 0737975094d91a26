#pragma once
// The pages the fake shop serves as its web application.

#include <string_view>

namespace fake_shop {

// Reads the terminal's global and posts what it saw to /observed.
extern const std::string_view kFixturePage;
// A small shop page for trying the terminal by hand.
extern const std::string_view kDemoPage;
// Posts to /observed after its load event and one painted frame (bench/startup).
extern const std::string_view kBenchPage;

}  // namespace fake_shop
