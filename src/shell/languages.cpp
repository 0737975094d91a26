/*
 * Turns POSIX locale names into BCP 47 tags and picks the user's ordered language list.
 * language_tag cuts off the modifier and then the codeset, checks the territory and language
 * parts, and then fixes their case. preferred_languages takes the first non-empty variable, splits
 * it on ':', converts each name, and drops failures and repeats.
 */
#include "shell/languages.h"

#include <algorithm>

namespace orvane::shell {

namespace {

bool ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool ascii_digit(char c) { return c >= '0' && c <= '9'; }
// Hand-written ASCII case mapping, so the result does not depend on the process's C locale as
// std::tolower does.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool all_of(std::string_view s, bool (*test)(char)) {
  return std::all_of(s.begin(), s.end(), test);
}

// A codeset or a modifier: "UTF-8", "ISO-8859-15", "euro", "latin".
bool word(std::string_view s) {
  return !s.empty() && all_of(s, [](char c) {
    return ascii_letter(c) || ascii_digit(c) || c == '-' || c == '_';
  });
}

}  // namespace

std::optional<std::string> language_tag(std::string_view name) {
  // The modifier is cut off first because it comes last. An empty or malformed modifier rejects
  // the whole name, so "de_DE@" gives none.
  if (const auto at = name.find('@'); at != std::string_view::npos) {
    if (!word(name.substr(at + 1))) return std::nullopt;
    name = name.substr(0, at);
  }
  // Continuing "de_DE.UTF-8@euro": after the modifier goes it is "de_DE.UTF-8", and after this
  // step "de_DE".
  if (const auto dot = name.find('.'); dot != std::string_view::npos) {
    if (!word(name.substr(dot + 1))) return std::nullopt;
    name = name.substr(0, dot);
  }
  std::string_view language = name;
  std::string_view territory;
  if (const auto underscore = name.find('_'); underscore != std::string_view::npos) {
    language = name.substr(0, underscore);
    territory = name.substr(underscore + 1);
    // A territory is two letters or three digits. "es_419" gives "es-419", while "en_usa" and
    // "en_" give none.
    const bool region = (territory.size() == 2 && all_of(territory, ascii_letter)) ||
                        (territory.size() == 3 && all_of(territory, ascii_digit));
    if (!region) return std::nullopt;
  }
  // "C" and "POSIX" fail here too: no language code has one letter or five.
  if (language.size() < 2 || language.size() > 3 || !all_of(language, ascii_letter)) {
    return std::nullopt;
  }
  std::string tag;
  for (char c : language) tag.push_back(lower(c));
  if (!territory.empty()) {
    tag.push_back('-');
    for (char c : territory) tag.push_back(upper(c));
  }
  return tag;
}

std::vector<std::string> preferred_languages(const LocaleEnvironment& environment) {
  std::string_view chosen;
  for (const std::string* v :
       {&environment.language, &environment.lc_all, &environment.lc_messages, &environment.lang}) {
    if (!v->empty()) {
      chosen = *v;
      break;
    }
  }
  std::vector<std::string> tags;
  // The `<=` bound and the clamp to size make the last segment get read too. "fr:de_DE:fr" gives
  // "fr" and "de-DE", and the empty segments of "::" fail language_tag and are skipped.
  for (std::size_t start = 0; start <= chosen.size();) {
    const std::size_t colon = std::min(chosen.find(':', start), chosen.size());
    const auto tag = language_tag(chosen.substr(start, colon - start));
    if (tag && std::find(tags.begin(), tags.end(), *tag) == tags.end()) tags.push_back(*tag);
    start = colon + 1;
  }
  if (tags.empty()) tags.push_back("en-US");
  return tags;
}

}  // namespace orvane::shell
