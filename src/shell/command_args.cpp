#include "shell/command_args.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "base/utf8_repair.h"
#include "json/json_text.h"

namespace orvane::shell::detail {

namespace {

using Json = nlohmann::json;

// Deeper nesting goes to the library, which keeps its own stack.
constexpr int kMaxDepth = 64;

// Reads what it can; answers none where the library must decide (an error included), so
// every value it gives is the library's value for the same text.
class QuickReader {
 public:
  explicit QuickReader(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

  std::optional<Json> document() {
    skip_space();
    auto value = read_value(0);
    if (!value) return std::nullopt;
    skip_space();
    if (p_ != end_) return std::nullopt;
    return value;
  }

 private:
  void skip_space() {
    while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }

  bool take(char c) {
    if (p_ == end_ || *p_ != c) return false;
    ++p_;
    return true;
  }

  bool take_word(std::string_view word) {
    if (static_cast<std::size_t>(end_ - p_) < word.size() ||
        std::string_view(p_, word.size()) != word)
      return false;
    p_ += word.size();
    return true;
  }

  std::optional<Json> read_value(int depth) {
    if (p_ == end_) return std::nullopt;
    switch (*p_) {
      case '{':
        return read_object(depth + 1);
      case '[':
        return read_array(depth + 1);
      case '"': {
        std::string s;
        if (!read_string(s)) return std::nullopt;
        return Json(std::move(s));
      }
      case 't':
        if (take_word("true")) return Json(true);
        return std::nullopt;
      case 'f':
        if (take_word("false")) return Json(false);
        return std::nullopt;
      case 'n':
        if (take_word("null")) return Json(nullptr);
        return std::nullopt;
      default:
        return read_integer();
    }
  }

  std::optional<Json> read_object(int depth) {
    if (depth > kMaxDepth) return std::nullopt;
    ++p_;  // '{'
    Json object = Json::object();
    auto& members = *object.get_ptr<Json::object_t*>();
    skip_space();
    if (take('}')) return object;
    for (;;) {
      std::string key;
      if (!read_string(key)) return std::nullopt;
      skip_space();
      if (!take(':')) return std::nullopt;
      skip_space();
      auto value = read_value(depth);
      if (!value) return std::nullopt;
      // The last of equal keys holds, as in the library.
      members[std::move(key)] = std::move(*value);
      skip_space();
      if (take('}')) return object;
      if (!take(',')) return std::nullopt;
      skip_space();
    }
  }

  std::optional<Json> read_array(int depth) {
    if (depth > kMaxDepth) return std::nullopt;
    ++p_;  // '['
    Json array = Json::array();
    auto& elements = *array.get_ptr<Json::array_t*>();
    skip_space();
    if (take(']')) return array;
    for (;;) {
      auto value = read_value(depth);
      if (!value) return std::nullopt;
      elements.push_back(std::move(*value));
      skip_space();
      if (take(']')) return array;
      if (!take(',')) return std::nullopt;
      skip_space();
    }
  }

  // Moves past the bytes a string holds as they are: ASCII but controls, quote and backslash.
  // Eight at a time while they last: a record is kilobytes of them.
  void skip_plain() {
    constexpr uint64_t kOnes = 0x0101010101010101ULL;
    constexpr uint64_t kHighs = 0x8080808080808080ULL;
    while (end_ - p_ >= 8) {
      uint64_t w;
      std::memcpy(&w, p_, 8);
      // A high bit per byte that is below 0x20, a quote, a backslash or not ASCII.
      const uint64_t control = (w - kOnes * 0x20) & ~w;
      const uint64_t quote = ((w ^ (kOnes * '"')) - kOnes) & ~(w ^ (kOnes * '"'));
      const uint64_t backslash = ((w ^ (kOnes * '\\')) - kOnes) & ~(w ^ (kOnes * '\\'));
      if ((control | quote | backslash | w) & kHighs) break;
      p_ += 8;
    }
    while (p_ != end_) {
      auto c = static_cast<unsigned char>(*p_);
      if (c < 0x20 || c == '"' || c == '\\' || c >= 0x80) break;
      ++p_;
    }
  }

  // Plain runs are copied whole; \u escapes go to the library.
  bool read_string(std::string& out) {
    if (!take('"')) return false;
    for (;;) {
      const char* run = p_;
      skip_plain();
      out.append(run, p_);
      if (p_ == end_) return false;
      auto c = static_cast<unsigned char>(*p_);
      if (c == '"') {
        ++p_;
        return true;
      }
      if (c < 0x20) return false;
      if (c >= 0x80) {
        if (!take_utf8(out)) return false;
        continue;
      }
      // A backslash.
      if (++p_ == end_) return false;
      switch (*p_++) {
        case '"':
          out += '"';
          break;
        case '\\':
          out += '\\';
          break;
        case '/':
          out += '/';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        default:
          return false;
      }
    }
  }

  // One well-formed UTF-8 sequence (no overlong form, no surrogate, at most U+10FFFF).
  bool take_utf8(std::string& out) {
    auto byte = [&](std::ptrdiff_t i) { return static_cast<unsigned char>(p_[i]); };
    const std::ptrdiff_t left = end_ - p_;
    const auto lead = utf8_lead(byte(0));
    if (!lead || lead->continuations == 0) return false;
    const auto n = static_cast<std::ptrdiff_t>(lead->continuations + 1);
    if (left < n || byte(1) < lead->lower || byte(1) > lead->upper) return false;
    for (std::ptrdiff_t i = 2; i < n; ++i)
      if (byte(i) < 0x80 || byte(i) > 0xBF) return false;
    out.append(p_, static_cast<std::size_t>(n));
    p_ += n;
    return true;
  }

  // Integers only, in the library's types: unsigned when not negative, signed when negative;
  // fractions, exponents and overflows go to the library.
  std::optional<Json> read_integer() {
    const bool negative = take('-');
    if (p_ == end_ || *p_ < '0' || *p_ > '9') return std::nullopt;
    if (*p_ == '0' && p_ + 1 != end_ && p_[1] >= '0' && p_[1] <= '9') return std::nullopt;
    uint64_t value = 0;
    while (p_ != end_ && *p_ >= '0' && *p_ <= '9') {
      const auto digit = static_cast<uint64_t>(*p_ - '0');
      if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
      value = value * 10 + digit;
      ++p_;
    }
    if (p_ != end_ && (*p_ == '.' || *p_ == 'e' || *p_ == 'E')) return std::nullopt;
    if (!negative) return Json(value);
    if (value > static_cast<uint64_t>(INT64_MAX) + 1) return std::nullopt;
    return Json(static_cast<int64_t>(0 - value));
  }

  const char* p_;
  const char* end_;
};

}  // namespace

nlohmann::json parse_command_args(std::string_view text) {
  if (auto quick = QuickReader(text).document()) return std::move(*quick);
  // The program's one reader; it skips a byte-order mark as the library's default does.
  return parse_json(text, ByteOrderMark::Skipped);
}

}  // namespace orvane::shell::detail
