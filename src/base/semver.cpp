/*
 * Parses Semantic Versioning text, prints it back and orders versions. Parser walks the text with
 * a single index, reading three numbers, optional pre-release identifiers after "-" and build
 * identifiers after "+". Each error names the part where parsing stopped. The ordering compares
 * the numbers, then the pre-release identifiers, and finally the build metadata, so versions of
 * equal precedence with different builds still differ.
 */
#include "base/semver.h"

#include <cstdio>

namespace orvane {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
}

bool all_digits(std::string_view s) {
  for (char c : s) {
    if (!is_digit(c)) return false;
  }
  return true;
}

// Printable ASCII is quoted; other bytes are shown in hex, a tab as 0x09.
std::string show_char(char c) {
  const auto b = static_cast<unsigned char>(c);
  if (b >= 0x20 && b < 0x7F) return std::string("'") + c + "'";
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%02X", b);
  return buf;
}

class Parser {
 public:
  explicit Parser(std::string_view text) : s_(text) {}

  Result<SemVer> run() {
    if (s_.empty()) return fail("empty text is not a semantic version");
    SemVer v;
    auto n = number("first number");
    if (!n) return std::unexpected(n.error());
    v.major = *n;
    if (auto st = expect('.', "first number", "second number"); !st) {
      return std::unexpected(st.error());
    }
    n = number("second number");
    if (!n) return std::unexpected(n.error());
    v.minor = *n;
    if (auto st = expect('.', "second number", "third number"); !st) {
      return std::unexpected(st.error());
    }
    n = number("third number");
    if (!n) return std::unexpected(n.error());
    v.patch = *n;
    // Remembers the last part read so trailing garbage is blamed on it: "1.2.3x" reports 'x' at
    // offset 5 in the third number.
    std::string_view last_part = "third number";
    if (!at_end() && s_[i_] == '-') {
      last_part = "pre-release identifier";
      ++i_;
      auto ids = identifiers("pre-release identifier", true);
      if (!ids) return std::unexpected(ids.error());
      v.pre_release = std::move(*ids);
    }
    if (!at_end() && s_[i_] == '+') {
      last_part = "build metadata";
      ++i_;
      auto ids = identifiers("build metadata", false);
      if (!ids) return std::unexpected(ids.error());
      v.build = std::move(*ids);
    }
    // The cursor sits on a character no part could take, e.g. the second "+" in "1.2.3+a+b",
    // blamed on the build metadata.
    if (!at_end()) return unexpected(last_part);
    return v;
  }

 private:
  bool at_end() const { return i_ >= s_.size(); }

  std::unexpected<Error> unexpected(std::string_view part) const {
    return fail("unexpected character " + show_char(s_[i_]) + " at offset " + std::to_string(i_) +
                " in the " + std::string(part));
  }

  std::unexpected<Error> unexpected_end(std::string_view part) const {
    return fail("unexpected end of the version in the " + std::string(part));
  }

  // A separator after `part`; at the end of the text it is `next` that is missing.
  Status expect(char c, std::string_view part, std::string_view next) {
    // At the end it is the separator that is missing, so the error names the following number:
    // "1.2" ends in the third number.
    if (at_end()) return unexpected_end(next);
    if (s_[i_] != c) return unexpected(part);
    ++i_;
    return {};
  }

  Result<uint64_t> number(std::string_view part) {
    if (at_end()) return unexpected_end(part);
    if (!is_digit(s_[i_])) return unexpected(part);
    const std::size_t start = i_;
    uint64_t value = 0;
    bool too_large = false;
    while (!at_end() && is_digit(s_[i_])) {
      const uint64_t d = static_cast<uint64_t>(s_[i_] - '0');
      // Tests value * 10 + d > UINT64_MAX without overflowing; the loop keeps consuming digits so
      // the cursor passes the whole number.
      if (value > (UINT64_MAX - d) / 10) too_large = true;
      value = value * 10 + d;
      ++i_;
    }
    // Checked before the overflow flag, so a long number starting with "0" gets the leading-zero
    // error.
    if (i_ - start > 1 && s_[start] == '0') {
      return fail("leading zero in the " + std::string(part));
    }
    if (too_large) return fail("number too large in the " + std::string(part));
    return value;
  }

  // Dot-separated identifiers up to the end, or up to "+" for a pre-release.
  Result<std::vector<std::string>> identifiers(std::string_view part, bool pre_release) {
    std::vector<std::string> ids;
    while (true) {
      const std::size_t start = i_;
      while (!at_end() && is_identifier_char(s_[i_])) ++i_;
      const std::string_view id = s_.substr(start, i_ - start);
      if (id.empty()) {
        // At the very end with nothing read ("1.2.3-") this is an unexpected end; before a
        // character that cannot follow an identifier it is an unexpected character. Otherwise, as
        // in "1.2.3-a..b", "1.2.3-a." or "1.2.3-+x", it is an empty identifier.
        if (at_end() && ids.empty()) return unexpected_end(part);
        if (!at_end() && s_[i_] != '.' && !(pre_release && s_[i_] == '+')) return unexpected(part);
        return fail("empty identifier in the " + std::string(part));
      }
      // Only pre-release identifiers reject leading zeros; build metadata such as "+007" is
      // accepted.
      if (pre_release && id.size() > 1 && id[0] == '0' && all_digits(id)) {
        return fail("leading zero in the " + std::string(part));
      }
      ids.emplace_back(id);
      // Stops at anything but "."; run() then decides whether that character is allowed.
      if (at_end() || s_[i_] != '.') break;
      ++i_;
    }
    return ids;
  }

  std::string_view s_;
  std::size_t i_ = 0;
};

std::string joined(const std::vector<std::string>& ids) {
  std::string out;
  for (std::size_t k = 0; k < ids.size(); ++k) {
    if (k) out += '.';
    out += ids[k];
  }
  return out;
}

std::strong_ordering compare_bytes(std::string_view a, std::string_view b) {
  const int c = a.compare(b);
  return c < 0 ? std::strong_ordering::less
               : (c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal);
}

// Numeric identifiers by value (leading zeros dropped), then the one with fewer characters
// first; numeric before alphanumeric; alphanumeric ones in ASCII order.
std::strong_ordering compare_identifier(std::string_view a, std::string_view b) {
  const bool da = all_digits(a);
  const bool db = all_digits(b);
  if (da != db) return da ? std::strong_ordering::less : std::strong_ordering::greater;
  if (!da) return compare_bytes(a, b);
  // Strips leading zeros; an all-zero identifier becomes empty, since find_first_not_of gives npos
  // and min clamps it.
  std::string_view va = a.substr(std::min(a.find_first_not_of('0'), a.size()));
  std::string_view vb = b.substr(std::min(b.find_first_not_of('0'), b.size()));
  // Without leading zeros, fewer digits means a smaller value: "2" < "10"; equal lengths compare
  // bytewise.
  if (va.size() != vb.size()) return va.size() <=> vb.size();
  if (auto c = compare_bytes(va, vb); c != 0) return c;
  // Same value: "1" ranks before "01", keeping the order total for build metadata, where leading
  // zeros are allowed.
  return a.size() <=> b.size();
}

std::strong_ordering compare_identifiers(const std::vector<std::string>& a,
                                         const std::vector<std::string>& b) {
  for (std::size_t k = 0; k < a.size() && k < b.size(); ++k) {
    if (auto c = compare_identifier(a[k], b[k]); c != 0) return c;
  }
  // A list that is a prefix of the other ranks first: "alpha" < "alpha.1".
  return a.size() <=> b.size();
}

}  // namespace

Result<SemVer> SemVer::parse(std::string_view text) { return Parser(text).run(); }

std::string SemVer::text() const {
  std::string out =
      std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  if (!pre_release.empty()) out += "-" + joined(pre_release);
  if (!build.empty()) out += "+" + joined(build);
  return out;
}

std::strong_ordering operator<=>(const SemVer& a, const SemVer& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  // A release ranks above its pre-releases.
  if (a.pre_release.empty() != b.pre_release.empty()) {
    return a.pre_release.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  }
  if (auto c = compare_identifiers(a.pre_release, b.pre_release); c != 0) return c;
  // No build metadata ranks as one empty numeric identifier: below any build metadata.
  static const std::vector<std::string> none{""};
  // The empty string counts as numeric and is shorter than any other numeric identifier, so a
  // version without build metadata ranks below one with "+0" or "+a".
  return compare_identifiers(a.build.empty() ? none : a.build, b.build.empty() ? none : b.build);
}

}  // namespace orvane
