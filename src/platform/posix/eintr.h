#pragma once
// One retry rule for system calls that a signal handler may interrupt.

#include <cerrno>
#include <functional>

namespace orvane::posix {

// Calls `call(args...)` again while it fails (answers a negative value) with EINTR, and
// answers the first result that is no interruption. Holds no lock and allocates nothing, so a
// forked child may use it too.
template <class Call, class... Args>
auto retry_on_eintr(Call&& call, Args&&... args) {
  for (;;) {
    const auto result = std::invoke(call, args...);
    if (!(result < 0 && errno == EINTR)) return result;
  }
}

}  // namespace orvane::posix
