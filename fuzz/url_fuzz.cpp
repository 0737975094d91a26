// libFuzzer target for the URL parser: no input may crash it, and what it prints must parse
// back to itself, also after the setters ran.
//
// Input: an optional base, a line feed, then the URL; without a line feed, the URL alone.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/url.h"

namespace {

void require_stable(const orvane::Url& url, const char* after) {
  const std::string href = url.href();
  const auto again = orvane::Url::parse(href);
  if (!again || again->href() != href) {
    std::fprintf(stderr, "href does not parse back to itself after %s:\n  %s\n  %s\n", after,
                 href.c_str(), again ? again->href().c_str() : again.error().message.c_str());
    std::abort();
  }
  if (again->origin().serialize() != url.origin().serialize()) {
    std::fprintf(stderr, "origin changes on parsing the href again: %s\n", href.c_str());
    std::abort();
  }
}

// Reads every view so that each getter runs on every URL the parser makes.
std::size_t touch(const orvane::Url& url) {
  return url.protocol().size() + url.username().size() + url.password().size() + url.host().size() +
         url.hostname().size() + url.port().size() + url.pathname().size() + url.search().size() +
         url.hash().size() + url.origin().serialize().size() + url.href(true).size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string_view input = text;
  std::optional<orvane::Url> base;
  if (const auto newline = text.find('\n'); newline != std::string_view::npos) {
    if (auto parsed = orvane::Url::parse(text.substr(0, newline))) base = *parsed;
    input = text.substr(newline + 1);
  }
  const auto url = orvane::Url::parse(input, base ? &*base : nullptr);
  if (!url) return 0;
  volatile std::size_t sink = touch(*url);
  require_stable(*url, "parsing");

  // The setters take a piece of the input as their value.
  const std::string_view value = input.substr(input.size() / 2);
  orvane::Url copy = *url;
  copy.set_port(value);
  require_stable(copy, "set_port");
  copy = *url;
  copy.set_pathname(value);
  require_stable(copy, "set_pathname");
  copy = *url;
  copy.set_search(value);
  require_stable(copy, "set_search");
  copy = *url;
  copy.set_hash(value);
  require_stable(copy, "set_hash");
  copy = *url;
  copy.append_query_pair(value, input.substr(0, input.size() / 2));
  require_stable(copy, "append_query_pair");
  sink = sink + touch(copy);
  (void)sink;
  return 0;
}
