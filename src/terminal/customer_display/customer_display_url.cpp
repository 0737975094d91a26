/*
 * Checks a customer display address in order: same origin as the server, the exact path, no query,
 * then a fragment of 32 hex digits.
 */
#include "terminal/customer_display/customer_display_url.h"

#include <algorithm>

#include "common/server_address.h"

namespace orvane {
namespace {

bool is_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

bool is_customer_display_url(const Url& server_url, const Url& candidate) {
  if (!same_origin(candidate, server_url)) return false;
  if (candidate.pathname() != "/customer-display") return false;
  if (candidate.query().has_value()) return false;
  const auto& fragment = candidate.fragment();
  // A missing fragment fails, and so does one of any other length.
  return fragment && fragment->size() == 32 && std::all_of(fragment->begin(), fragment->end(), is_hex_digit);
}

Url customer_display_reload_url(const Url& display_url, const std::optional<Url>& shown) {
  if (shown && is_customer_display_url(display_url, *shown)) return *shown;
  return display_url;
}

}  // namespace orvane
