/*
 * Reads ORVANE_COMPOSITING: only the exact value "1" turns compositing on, so values such as
 * "true" or "01" leave it off.
 */
#include "terminal/startup/compositing.h"

#include <cstdlib>
#include <string_view>

namespace orvane {

bool compositing_wanted() {
  const char* value = std::getenv("ORVANE_COMPOSITING");
  return value != nullptr && std::string_view(value) == "1";
}

}  // namespace orvane
