#pragma once
// The languages that pages are offered (navigator.language, Accept-Language, the default
// locale of Intl), as BCP 47 tags taken from the names of the user's locale.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::shell {

// The locale variables as the environment holds them; empty stands for unset.
struct LocaleEnvironment {
  std::string language;     // LANGUAGE: names separated by ':'
  std::string lc_all;       // LC_ALL
  std::string lc_messages;  // LC_MESSAGES
  std::string lang;         // LANG
};

// The tag of a locale name "language[_territory][.codeset][@modifier]": "de_DE.UTF-8@euro"
// is "de-DE", "pt_BR" "pt-BR", "fr" "fr". None for a name that names no language: "C",
// "POSIX", an empty or malformed name.
std::optional<std::string> language_tag(std::string_view locale_name);

// The tags of the first variable that is set, in GLib's order LANGUAGE, LC_ALL, LC_MESSAGES,
// LANG, most wanted first, without names that are no language and without repeats; "en-US"
// when none is left. LANGUAGE counts even when the locale is C: only names are read, no
// locale need be installed.
std::vector<std::string> preferred_languages(const LocaleEnvironment& environment);

}  // namespace orvane::shell
