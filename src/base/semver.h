#pragma once
// Semantic Versioning 2.0.0 versions: strict parsing, text, equality and one total order.

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace orvane {

struct SemVer {
  uint64_t major = 0;
  uint64_t minor = 0;
  uint64_t patch = 0;
  std::vector<std::string> pre_release;  // identifiers, without the "-" and "."
  std::vector<std::string> build;        // identifiers, without the "+" and "."

  // Strict: no leading "v", no surrounding white space, no leading zeros in numbers or
  // numeric pre-release identifiers, numbers within 64 bits, identifiers of [0-9A-Za-z-].
  // The error text names the fault and the part of the version where it lies.
  static Result<SemVer> parse(std::string_view text);

  // "1.2.3-rc.1+build.7"
  std::string text() const;

  // Equal in all five parts, build metadata included.
  friend bool operator==(const SemVer&, const SemVer&) = default;

  // The precedence of Semantic Versioning 2.0.0, then the build metadata as the last
  // tie-break, so that two versions are equivalent exactly when they are equal.
  friend std::strong_ordering operator<=>(const SemVer& a, const SemVer& b);
};

}  // namespace orvane
