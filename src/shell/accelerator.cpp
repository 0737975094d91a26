/*
 * Parses accelerator texts into modifier flags and one key name, and prints them back in a
 * canonical order. parse_accelerator splits the text on '+' and recognises modifier synonyms. It
 * sends the one remaining token to key_name, which maps letter, digit, function-key and named-key
 * spellings onto canonical key names.
 */
#include "shell/accelerator.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <vector>

namespace orvane::shell {

namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  // The cast to unsigned char keeps tolower defined for bytes above 127.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Named keys, written as the canonical text shows them.
constexpr std::array<std::string_view, 21> kNamedKeys = {
    "Space", "Tab",   "Enter",  "Escape",   "Backspace", "Delete", "Insert",
    "Home",  "End",   "PageUp", "PageDown", "Up",        "Down",   "Left",
    "Right", "Minus", "Equal",  "Comma",    "Period",    "Slash",  "Backquote"};

// Strips the Key and Digit prefixes first, so "KeyS" becomes "S" and "Digit5" becomes "5".
std::optional<std::string> key_name(std::string_view token) {
  std::string t = lower(token);
  if (t.size() == 4 && t.starts_with("key") && std::isalpha(static_cast<unsigned char>(t[3])))
    t = t.substr(3);
  if (t.size() == 6 && t.starts_with("digit") && std::isdigit(static_cast<unsigned char>(t[5])))
    t = t.substr(5);
  if (t.size() == 1 && std::isalpha(static_cast<unsigned char>(t[0])))
    return std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(t[0]))));
  if (t.size() == 1 && std::isdigit(static_cast<unsigned char>(t[0]))) return t;
  if (t.size() >= 2 && t.size() <= 3 && t[0] == 'f' &&
      std::all_of(t.begin() + 1, t.end(),
                  [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
    int n = std::stoi(t.substr(1));
    // Only F1 to F24 without a leading zero pass: "f01" and "f25" give none, while "f100" skips
    // this branch and then matches no named key.
    if (n >= 1 && n <= 24 && t[1] != '0') return "F" + std::to_string(n);
    return std::nullopt;
  }
  if (t == "return") t = "enter";
  if (t == "esc") t = "escape";
  // The match is case-insensitive but returns the canonical spelling, so "pageup" gives "PageUp".
  for (std::string_view name : kNamedKeys)
    if (lower(name) == t) return std::string(name);
  return std::nullopt;
}

}  // namespace

std::string Accelerator::text() const {
  std::string out;
  if (ctrl) out += "Ctrl+";
  if (alt) out += "Alt+";
  if (shift) out += "Shift+";
  if (super) out += "Super+";
  return out + key;
}

Result<Accelerator> parse_accelerator(std::string_view text) {
  auto invalid = [&] { return fail("invalid accelerator " + std::string(text)); };
  Accelerator acc;
  bool have_key = false;
  std::size_t start = 0;
  // Modifiers and the key may come in any order, so "S+Ctrl" parses as Ctrl+S; a repeated modifier
  // is accepted.
  while (start <= text.size()) {
    std::size_t plus = text.find('+', start);
    std::string_view token =
        text.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start);
    while (!token.empty() && token.front() == ' ') token.remove_prefix(1);
    while (!token.empty() && token.back() == ' ') token.remove_suffix(1);
    // Empty text, a leading or trailing '+', or "++" produces an empty token and fails.
    if (token.empty()) return invalid();
    std::string t = lower(token);
    if (t == "ctrl" || t == "control") {
      acc.ctrl = true;
    } else if (t == "shift") {
      acc.shift = true;
    } else if (t == "alt" || t == "option") {
      acc.alt = true;
    } else if (t == "super" || t == "meta" || t == "cmd" || t == "command") {
      acc.super = true;
    } else {
      // A second token that is not a modifier is a second key, which fails.
      if (have_key) return invalid();
      auto name = key_name(token);
      if (!name) return invalid();
      acc.key = *name;
      have_key = true;
    }
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  if (!have_key) return invalid();
  return acc;
}

}  // namespace orvane::shell
