#pragma once
// The URL of one of the server's own paths ("/api/health" and the others).

#include <string_view>

#include "base/result.h"
#include "base/url.h"

namespace orvane {

// `path` (absolute, starting with "/") joined onto the server address: scheme, user
// information, host and port stay, the path is replaced, query and fragment are dropped.
// Fails with the URL parser's reason, "relative URL with a cannot-be-a-base base" for an
// address that cannot serve as a base.
Result<Url> server_path_url(const Url& address, std::string_view path);

}  // namespace orvane
