#include "base/http_url_text.h"

namespace orvane {

std::string url_text_without_credentials(const Url& url) {
  if (url.username().empty() && url.password().empty()) return url.href();
  // User information implies a host, so the URL has the "//host" form and no opaque path.
  return url.protocol() + "//" + url.host() + url.pathname() + url.search() + url.hash();
}

}  // namespace orvane
