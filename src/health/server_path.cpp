#include "health/server_path.h"

namespace orvane {

Result<Url> server_path_url(const Url& address, std::string_view path) {
  // A path-absolute reference resolves against any base except one with an opaque path.
  if (address.has_opaque_path()) return fail("relative URL with a cannot-be-a-base base");
  return Url::parse(path, &address);
}

}  // namespace orvane
