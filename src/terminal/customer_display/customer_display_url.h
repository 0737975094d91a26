#pragma once
// The customer display address: the server's origin, the path "/customer-display", no query
// and a fragment of exactly 32 hexadecimal digits (either case).

#include <optional>

#include "base/url.h"

namespace orvane {

bool is_customer_display_url(const Url& server_url, const Url& candidate);

// What the customer display loads again once its web process has ended: the address it
// showed, while that is a customer display address of the origin of `display_url` (the
// address the window was opened on); otherwise `display_url`.
Url customer_display_reload_url(const Url& display_url, const std::optional<Url>& shown);

}  // namespace orvane
