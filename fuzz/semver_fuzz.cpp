// Semantic versions: parsing never crashes, a version's text parses back to it, and the
// order is a strong one (antisymmetric, equal exactly when equivalent).
//
// Input: two version texts split at the first line feed.

#include <cstdint>

#include "base/semver.h"
#include "fuzz_check.h"

namespace {

void require_round_trip(const orvane::SemVer& v) {
  const auto again = orvane::SemVer::parse(v.text());
  orvane::fuzz::require(again && *again == v, "a version's text does not parse back to it", v.text());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using orvane::fuzz::require;
  const auto text = orvane::fuzz::as_text(data, size);
  const auto newline = text.find('\n');
  const auto a = orvane::SemVer::parse(text.substr(0, newline));
  if (a) require_round_trip(*a);
  if (newline == std::string_view::npos) return 0;
  const auto b = orvane::SemVer::parse(text.substr(newline + 1));
  if (!b) return 0;
  require_round_trip(*b);
  if (!a) return 0;
  const auto ab = *a <=> *b;
  const auto ba = *b <=> *a;
  require((ab < 0) == (ba > 0) && (ab == 0) == (ba == 0), "the order is not antisymmetric",
          a->text() + " / " + b->text());
  require((ab == 0) == (*a == *b), "equivalent but not equal", a->text() + " / " + b->text());
  return 0;
}
