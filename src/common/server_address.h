#pragma once
// The server address: the one URL the terminal serves, how a text becomes one, and its origin.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/url.h"

namespace orvane {

// The port a server address gets when its text names none (or names the scheme's default).
inline constexpr uint16_t kDefaultServerPort = 5199;

// Trims Unicode white space, puts "http://" in front when the text holds no "://", parses it
// and gives it port 5199 when it has none. None for an empty text, one that does not parse
// and a URL that cannot take a port (no host, or the scheme file).
std::optional<Url> normalize_server_url(std::string_view text);

// True only when both origins are tuples with the same scheme, host and port; an opaque
// origin matches nothing, itself included.
bool same_origin(const Url& a, const Url& b);

// The ASCII serialisation of the URL's origin ("http://pos:5199", "null" when opaque): the
// key of the stored pairing and what pages' origins are compared with. Every origin text
// the terminal uses is made here.
std::string origin_text(const Url& url);

}  // namespace orvane
