// The update release document: any body is read without a crash; an accepted one has a
// version and, when it names an installer, an address that parses to itself.

#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "update/release_document.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using orvane::fuzz::require;
  const auto body = orvane::fuzz::as_text(data, size);
  const auto doc = orvane::detail::read_release_document(body, "linux-x86_64");
  if (!doc) {
    const std::string& why = doc.error().message;
    require(why.starts_with("invalid release document: ") ||
                why == "the `url` field was not set on the updater response" ||
                why == "the `signature` field was not set on the updater response",
            "an unknown error text", why);
    return 0;
  }
  const auto version = orvane::SemVer::parse(doc->release.version.text());
  require(version && *version == doc->release.version, "the version does not round-trip",
          doc->release.version.text());
  if (doc->asset) {
    const std::string href = doc->asset->url.href();
    const auto again = orvane::Url::parse(href);
    require(again && again->href() == href, "the installer address does not parse to itself", href);
  }
  return 0;
}
