#include "common/server_address.h"

#include <string>

#include "base/text.h"

namespace orvane {

std::optional<Url> normalize_server_url(std::string_view text) {
  const std::string_view trimmed = trim_white_space(text);
  if (trimmed.empty()) return std::nullopt;

  // Only the three characters decide; "pos/x?u=http://y" is taken as written (and fails).
  const std::string full = trimmed.find("://") != std::string_view::npos
                               ? std::string(trimmed)
                               : "http://" + std::string(trimmed);
  auto url = Url::parse(full);
  if (!url) return std::nullopt;

  if (!url->port_number()) {
    if (!url->set_port(std::to_string(kDefaultServerPort)) || !url->port_number())
      return std::nullopt;
  }
  // Special schemes keep their "/"; for the others "foo://pos/" becomes "foo://pos:5199".
  if (!url->has_opaque_path() && url->pathname() == "/") url->set_pathname("");
  return std::move(*url);
}

bool same_origin(const Url& a, const Url& b) { return a.origin().same_as(b.origin()); }

std::string origin_text(const Url& url) { return url.origin().serialize(); }

}  // namespace orvane
