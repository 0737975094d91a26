// Server address normalising: no text may crash it, and a normalised address is a fixed
// point (normalising its own text gives it back) with a port and an origin of its own.

#include <cstdint>

#include "common/server_address.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using orvane::fuzz::require;
  const auto address = orvane::normalize_server_url(orvane::fuzz::as_text(data, size));
  if (!address) return 0;
  const std::string href = address->href();
  require(!address->port().empty(), "a server address always has a port", href);
  const auto again = orvane::normalize_server_url(href);
  require(again && again->href() == href, "normalising an address again changes it", href);
  require(orvane::same_origin(*address, *again) == (orvane::origin_text(*address) != "null"),
          "an address shares its origin with itself unless that is opaque", href);
  return 0;
}
