/*
 * Derives and compares URL origins: blob URLs use the origin of an http or https URL in their
 * path, a few network schemes use their own scheme, host and port, and all others get a default
 * Origin{}.
 */
#include "base/url.h"

namespace orvane {

std::string Origin::serialize() const {
  if (opaque) return "null";
  std::string out = scheme + "://" + host;
  if (port) out += ":" + std::to_string(*port);
  return out;
}

bool Origin::same_as(const Origin& other) const {
  // Opaque origins never compare equal, not even to themselves.
  if (opaque || other.opaque) return false;
  // An absent port counts as the scheme's default.
  return scheme == other.scheme && host == other.host && port.or_else([&] {
    return Url::default_port(scheme);
  }) == other.port.or_else([&] { return Url::default_port(other.scheme); });
}

Origin Url::origin() const {
  if (scheme_ == "blob") {
    // A blob URL made by a page carries that page's URL as its path.
    const auto inner = Url::parse(pathname());
    if (inner && (inner->scheme_ == "http" || inner->scheme_ == "https")) return inner->origin();
    return Origin{};
  }
  if (scheme_ == "http" || scheme_ == "https" || scheme_ == "ws" || scheme_ == "wss" ||
      scheme_ == "ftp") {
    return Origin{false, scheme_, host_.value_or(std::string()), port_};
  }
  return Origin{};
}

}  // namespace orvane
