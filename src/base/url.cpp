/*
 * Builds the URL API's attribute strings and the href from the stored parts, and implements the
 * setters on top of UrlParser. href joins scheme, authority, path, query and fragment in that
 * order. The setters change a copy of the URL and let UrlParser::reparse_part rerun one parser
 * state on it. The copy is assigned back only when that succeeds, so a rejected value leaves the
 * URL as it was.
 */
#include "base/url.h"

#include "base/percent_encode.h"
#include "base/url_parser.h"
#include "base/utf8_repair.h"

namespace orvane {

Result<Url> Url::parse(std::string_view input, const Url* base) {
  return UrlParser::parse(input, base);
}

bool Url::is_special() const {
  return scheme_ == "http" || scheme_ == "https" || scheme_ == "ws" || scheme_ == "wss" ||
         scheme_ == "ftp" || scheme_ == "file";
}

std::optional<uint16_t> Url::default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

std::string Url::href(bool exclude_fragment) const {
  std::string out = scheme_ + ":";
  if (host_) {
    out += "//";
    // The "@" is written only when a username or password is present; a password alone gives
    // ":pw@".
    if (!username_.empty() || !password_.empty()) {
      out += username_;
      if (!password_.empty()) out += ":" + password_;
      out += '@';
    }
    out += host();
  } else if (!opaque_path_ && path_.size() > 1 && path_[0].empty()) {
    // Without it, a path starting with "//" would read back as a host.
    out += "/.";
  }
  out += pathname();
  if (query_) out += "?" + *query_;
  if (!exclude_fragment && fragment_) out += "#" + *fragment_;
  return out;
}

std::string Url::protocol() const { return scheme_ + ":"; }

std::string Url::host() const {
  if (!host_) return {};
  if (!port_) return *host_;
  return *host_ + ":" + std::to_string(*port_);
}

std::string Url::hostname() const { return host_.value_or(std::string()); }

std::string Url::port() const { return port_ ? std::to_string(*port_) : std::string(); }

std::string Url::pathname() const {
  if (opaque_path_) return *opaque_path_;
  std::string out;
  for (const auto& segment : path_) {
    out += '/';
    out += segment;
  }
  return out;
}

std::string Url::search() const {
  // No query and an empty query both give "".
  if (!query_ || query_->empty()) return {};
  return "?" + *query_;
}

std::string Url::hash() const {
  if (!fragment_ || fragment_->empty()) return {};
  return "#" + *fragment_;
}

bool Url::set_port(std::string_view value) {
  // No host, an empty host or a file URL cannot carry a port; otherwise an empty value removes the
  // port.
  if (!host_ || host_->empty() || scheme_ == "file") return false;
  if (value.empty()) {
    port_.reset();
    return true;
  }
  Url copy = *this;
  if (!UrlParser::reparse_part(copy, value, UrlParser::State::port)) return false;
  *this = std::move(copy);
  return true;
}

bool Url::set_pathname(std::string_view value) {
  if (opaque_path_) return false;
  Url copy = *this;
  // Clears the old segments so the reparse builds a new path instead of appending to it.
  copy.path_.clear();
  if (!UrlParser::reparse_part(copy, value, UrlParser::State::path_start)) return false;
  *this = std::move(copy);
  return true;
}

void Url::strip_trailing_spaces_from_opaque_path() {
  // A space that ended the path before "?" or "#" would otherwise be the href's last
  // character, and parsing that href again would drop it.
  if (!opaque_path_ || query_ || fragment_) return;
  while (!opaque_path_->empty() && opaque_path_->back() == ' ') opaque_path_->pop_back();
}

void Url::set_search(std::string_view value) {
  if (value.empty()) {
    query_.reset();
    strip_trailing_spaces_from_opaque_path();
    return;
  }
  // One leading "?" is dropped, so "?a=1" and "a=1" give the same query.
  if (value.front() == '?') value.remove_prefix(1);
  Url copy = *this;
  // Starts from an empty query so the reparse replaces the old text instead of adding to it.
  copy.query_ = "";
  if (UrlParser::reparse_part(copy, value, UrlParser::State::query)) *this = std::move(copy);
}

void Url::set_hash(std::string_view value) {
  if (value.empty()) {
    fragment_.reset();
    strip_trailing_spaces_from_opaque_path();
    return;
  }
  if (value.front() == '#') value.remove_prefix(1);
  Url copy = *this;
  copy.fragment_ = "";
  if (UrlParser::reparse_part(copy, value, UrlParser::State::fragment)) *this = std::move(copy);
}

void Url::append_query_pair(std::string_view name, std::string_view value) {
  std::string pair;
  // Spaces become "+" and the form set escapes the rest: name "a b" and value "x&y" give
  // "a+b=x%26y".
  percent_encode_append(pair, utf8_repaired(name), EncodeSet::form_urlencoded, true);
  pair += '=';
  percent_encode_append(pair, utf8_repaired(value), EncodeSet::form_urlencoded, true);
  // An absent or empty query is replaced, so the result never starts with "&".
  if (!query_ || query_->empty()) {
    query_ = std::move(pair);
  } else {
    *query_ += '&';
    *query_ += pair;
  }
}

}  // namespace orvane
