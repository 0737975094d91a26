#pragma once
// Writes that go on until every byte is out.

#include <string_view>

#include "base/result.h"

namespace orvane::posix {

// Writes all of `bytes` to `fd`, resuming after short and interrupted writes. Fails with the
// system's error text; a write that takes nothing counts as an input/output error.
Status write_all(int fd, std::string_view bytes);

}  // namespace orvane::posix
