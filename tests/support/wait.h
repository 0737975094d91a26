#pragma once
// Waiting in tests for what another process or thread does.

#include <chrono>
#include <functional>

namespace orvane::test {

// Asks `condition` every `every` until it holds or `timeout` has passed; answers whether it
// held.
bool wait_until(const std::function<bool()>& condition,
                std::chrono::milliseconds timeout = std::chrono::seconds(60),
                std::chrono::milliseconds every = std::chrono::milliseconds(5));

}  // namespace orvane::test
