#pragma once
// A URL after the WHATWG URL Standard: parsing (with or without a base), serialisation,
// origin, and the few setters the terminal uses.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace orvane {

// An origin: a (scheme, host, port) tuple, or opaque. An opaque origin equals nothing,
// not even itself, so there is deliberately no operator==.
struct Origin {
  bool opaque = true;
  std::string scheme;              // tuple only, lower case, without ":"
  std::string host;                // tuple only, serialised host ("[::1]", "xn--..")
  std::optional<uint16_t> port;    // tuple only; none when the scheme's default applies

  // The ASCII serialisation: "null" for an opaque origin.
  std::string serialize() const;
  // True only for two tuple origins with equal scheme, host and effective port.
  bool same_as(const Origin& other) const;
};

class Url {
 public:
  // Parses `input` against `base` (or none). The error text is the failure's reason.
  static Result<Url> parse(std::string_view input, const Url* base = nullptr);

  // The URL Standard's serialisation (the href), with or without the fragment.
  std::string href(bool exclude_fragment = false) const;

  // The URL API's attribute views.
  std::string protocol() const;  // "http:"
  const std::string& scheme() const { return scheme_; }  // "http"
  const std::string& username() const { return username_; }
  const std::string& password() const { return password_; }
  std::string host() const;       // hostname plus ":port" when a port is set
  std::string hostname() const;   // serialised host, "" when none
  std::string port() const;       // "" when none
  std::string pathname() const;
  std::string search() const;     // "" or "?..."
  std::string hash() const;       // "" or "#..."

  bool has_host() const { return host_.has_value(); }
  bool has_opaque_path() const { return opaque_path_.has_value(); }
  bool is_special() const;
  std::optional<uint16_t> port_number() const { return port_; }
  // The port the scheme implies when none is given (80 for http...), if special.
  static std::optional<uint16_t> default_port(std::string_view scheme);
  const std::optional<std::string>& query() const { return query_; }
  const std::optional<std::string>& fragment() const { return fragment_; }

  Origin origin() const;

  // Setters with the URL Standard's setter semantics; each answers whether it changed anything
  // that the setter is allowed to change (a URL that cannot have a port ignores set_port).
  bool set_port(std::string_view value);
  bool set_pathname(std::string_view value);
  void set_search(std::string_view value);
  void set_hash(std::string_view value);

  // Appends one application/x-www-form-urlencoded name=value pair to the query, leaving the
  // existing query text exactly as it is.
  void append_query_pair(std::string_view name, std::string_view value);

  friend bool operator==(const Url& a, const Url& b) { return a.href() == b.href(); }

 private:
  // Keeps an opaque path from ending in spaces once its query and fragment are gone.
  void strip_trailing_spaces_from_opaque_path();

  std::string scheme_;
  std::string username_;
  std::string password_;
  std::optional<std::string> host_;      // serialised host
  std::optional<uint16_t> port_;
  std::optional<std::string> opaque_path_;
  std::vector<std::string> path_;
  std::optional<std::string> query_;
  std::optional<std::string> fragment_;
  friend class UrlParser;
};

}  // namespace orvane
