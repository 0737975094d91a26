#pragma once
// The customer display address: the server's origin, the path "/customer-display", no query
// and a fragment of exactly 32 hexadecimal digits (either case).

#include "base/url.h"

namespace orvane {

bool is_customer_display_url(const Url& server_url, const Url& candidate);

}  // namespace orvane
