#include "base/idna.h"

#include <idn2.h>

#include <vector>

#include "base/punycode.h"
#include "base/utf8.h"

namespace orvane {
namespace {

// libidn2 always checks hyphens (none first or last, none in both the third and fourth
// place), which browsers do not. Hyphens are handed to it as this letter instead, which no
// mapping produces or changes and which composes with nothing, and put back afterwards.
constexpr char32_t kHyphenStandIn = 0x0138;

bool is_ascii(std::string_view s) {
  for (const char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

bool is_ascii(std::u32string_view s) {
  for (const char32_t c : s) {
    if (c >= 0x80) return false;
  }
  return true;
}

void lower_ascii(std::string& s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
}

// `s` is valid UTF-8 (the caller guarantees it).
std::u32string decode_utf8(std::string_view s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) {
    const auto c = utf8_char_at(s, i);
    if (!c) break;
    out += c->code_point;
    i += c->length;
  }
  return out;
}

std::string encode_utf8(std::u32string_view s) {
  std::string out;
  for (const char32_t c : s) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// The four code points that separate labels: "." and its ideographic and full-width forms.
std::size_t separator_length(std::string_view s, std::size_t i) {
  if (s[i] == '.') return 1;
  const std::string_view rest = s.substr(i);
  for (const std::string_view dot : {"\xE3\x80\x82", "\xEF\xBC\x8E", "\xEF\xBD\xA1"}) {
    if (rest.starts_with(dot)) return dot.size();
  }
  return 0;
}

std::vector<std::string> split_labels(std::string_view domain) {
  std::vector<std::string> labels(1);
  for (std::size_t i = 0; i < domain.size();) {
    if (const std::size_t n = separator_length(domain, i)) {
      labels.emplace_back();
      i += n;
    } else {
      labels.back() += domain[i++];
    }
  }
  return labels;
}

// "-" and the two forms that map to it.
bool is_hyphen(char32_t c) { return c == U'-' || c == 0xFE63 || c == 0xFF0D; }

// The code points whose handling differs between transitional and non-transitional
// processing: the four deviations and the capital sharp s that maps to one of them.
bool has_deviation(std::u32string_view label) {
  for (const char32_t c : label) {
    if (c == 0x00DF || c == 0x03C2 || c == 0x200C || c == 0x200D || c == 0x1E9E) return true;
  }
  return false;
}

// Hebrew, Arabic and the other right-to-left blocks; a name holding none of them is no
// bidi domain name, so the bidi rule cannot refuse any of its labels.
bool has_right_to_left(std::u32string_view label) {
  for (const char32_t c : label) {
    if ((c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) ||
        (c >= 0xFE70 && c <= 0xFEFF) || (c >= 0x10800 && c <= 0x10FFF) ||
        (c >= 0x1E800 && c <= 0x1EFFF))
      return true;
  }
  return false;
}

// What a label stands for: A-labels decoded (none when one does not decode).
std::optional<std::u32string> unicode_form(const std::string& label) {
  if (is_ascii(label) && label.starts_with("xn--")) return punycode_decode(label.substr(4));
  return decode_utf8(label);
}

std::optional<std::string> lookup(const std::u32string& label, int flags, int& rc) {
  const std::string text = encode_utf8(label);
  // A NUL would end the C string early and hide the rest of the label.
  if (text.find('\0') != std::string::npos) {
    rc = IDN2_ENCODING_ERROR;
    return std::nullopt;
  }
  uint8_t* out = nullptr;
  rc = idn2_lookup_u8(reinterpret_cast<const uint8_t*>(text.c_str()), &out, flags);
  std::optional<std::string> result;
  if (rc == IDN2_OK && out != nullptr) result.emplace(reinterpret_cast<const char*>(out));
  idn2_free(out);
  if (result) lower_ascii(*result);
  return result;
}

// Puts the hyphens back into libidn2's answer; none when a label then turns out to be a
// Unicode label that merely looks like an A-label.
std::optional<std::string> restore_hyphens(std::string_view ascii) {
  std::string out;
  std::size_t start = 0;
  while (start <= ascii.size()) {
    const std::size_t dot = std::min(ascii.find('.', start), ascii.size());
    std::string part(ascii.substr(start, dot - start));
    if (part.starts_with("xn--")) {
      auto decoded = punycode_decode(part.substr(4));
      if (!decoded) return std::nullopt;
      for (char32_t& c : *decoded) {
        if (c == kHyphenStandIn) c = U'-';
      }
      if (decoded->starts_with(U"xn--")) return std::nullopt;
      if (is_ascii(*decoded)) {
        part = encode_utf8(*decoded);
      } else {
        auto encoded = punycode_encode(*decoded);
        if (!encoded) return std::nullopt;
        part = "xn--" + *encoded;
      }
    }
    if (start != 0) out += '.';
    out += part;
    start = dot + 1;
  }
  return out;
}

// libidn2 per label, so that its DNS length limits (63 per label, 253 in all) do not apply
// to the whole name.
std::optional<std::string> label_to_ascii(const std::string& label, bool bidi_domain) {
  const bool a_label = is_ascii(label);
  if (a_label && !label.starts_with("xn--")) return label;
  auto unicode = unicode_form(label);
  // An A-label must stand for something an ASCII label could not say.
  if (!unicode || (a_label && (unicode->empty() || is_ascii(*unicode)))) return std::nullopt;

  // Inside a bidi domain name a hyphen and a letter differ for the bidi rule, so there the
  // hyphens stay and libidn2's checks of them stand.
  std::u32string masked = *unicode;
  bool mask = !bidi_domain && masked.find(kHyphenStandIn) == std::u32string::npos;
  if (mask) {
    bool any = false;
    for (char32_t& c : masked) {
      if (is_hyphen(c)) c = kHyphenStandIn, any = true;
    }
    mask = any;
  }

  int rc = IDN2_OK;
  auto result = lookup(masked, IDN2_NONTRANSITIONAL, rc);
  // libidn2 also applies the IDNA2008 lists of disallowed code points and the CONTEXTO
  // rules, which browsers do not (symbols and emoji are valid there). Its transitional mode
  // skips those and still applies the UTS #46 table; for a label without deviations, and
  // with no bidi rule to check, the two modes agree on everything else.
  if (!result && (rc == IDN2_DISALLOWED || rc == IDN2_CONTEXTO || rc == IDN2_CONTEXTO_NO_RULE) &&
      !bidi_domain && !has_deviation(*unicode)) {
    result = lookup(masked, IDN2_TRANSITIONAL, rc);
  }
  if (result && mask) result = restore_hyphens(*result);
  if (!result) return std::nullopt;
  // An A-label is taken only in the form the conversion itself would write.
  if (a_label && *result != label) return std::nullopt;
  return result;
}

}  // namespace

std::optional<std::string> domain_to_ascii(std::string_view domain) {
  auto labels = split_labels(domain);
  bool bidi_domain = false;
  for (auto& label : labels) {
    if (is_ascii(label)) lower_ascii(label);
    if (const auto unicode = unicode_form(label)) {
      bidi_domain = bidi_domain || has_right_to_left(*unicode);
    }
  }
  std::string result;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const auto ascii = label_to_ascii(labels[i], bidi_domain);
    if (!ascii) return std::nullopt;
    if (i != 0) result += '.';
    result += *ascii;
  }
  if (result.empty()) return std::nullopt;
  return result;
}

}  // namespace orvane
