// The languages pages are offered, from the names of the user's locale.

#include <gtest/gtest.h>

#include "shell/languages.h"

namespace orvane::shell {
namespace {

using Tags = std::vector<std::string>;

// Each row pairs a locale name with the tag it should give, or with nullptr for none.
// "de_DE.UTF-8@euro" drops its codeset and modifier and joins language and territory with a hyphen
// into "de-DE". "DE_de" shows the case being set: the language is lowered and the territory
// raised. Three-letter languages ("fil") and three-digit regions ("419") pass, but three-letter
// territories ("DEU") do not. C, POSIX and malformed names give none.
TEST(LanguageTags, LocaleNamesBecomeTagsAndNamesOfNoLanguageNone) {
  const std::pair<const char*, const char*> rows[] = {
      {"de_DE.UTF-8@euro", "de-DE"},
      {"pt_BR", "pt-BR"},
      {"fr", "fr"},
      {"en_US.UTF-8", "en-US"},
      {"en_GB.utf8", "en-GB"},
      {"ca_ES@valencia", "ca-ES"},
      {"es_419.UTF-8", "es-419"},
      {"fil_PH", "fil-PH"},
      {"de.ISO-8859-15", "de"},
      {"DE_de", "de-DE"},
      {"C", nullptr},
      {"POSIX", nullptr},
      {"C.UTF-8", nullptr},
      {"c.utf8", nullptr},
      {"", nullptr},
      {"e", nullptr},
      {"english", nullptr},
      {"de-DE", nullptr},
      {"de_", nullptr},
      {"de_DEU", nullptr},
      {"de_D1", nullptr},
      {"de_DE.", nullptr},
      {"de_DE@", nullptr},
      {"de_DE.UTF 8", nullptr},
      {"_DE", nullptr},
      {"d\xc3\xa9_DE", nullptr},
      {"de_DE_DE", nullptr},
      {"12_DE", nullptr},
  };
  for (const auto& [name, tag] : rows) {
    const auto got = language_tag(name);
    if (tag == nullptr) {
      // The message is streamed only when the expectation fails, which is only when got holds a
      // value, so *got is never read empty.
      EXPECT_FALSE(got.has_value()) << name << " gave " << *got;
    } else {
      // value_or keeps the comparison printable when no tag came back.
      EXPECT_EQ(got.value_or("(none)"), tag) << name;
    }
  }
}

// A LANGUAGE list is split on colons and keeps its order. Empty, C and unparsable entries are
// dropped and repeats collapse: "en_GB.UTF-8:en_GB:en" gives {"en-GB", "en"}. A LANGUAGE of only
// "C" gives en-US, not LANG's de-DE. Likewise LC_ALL=C.UTF-8 wins over LANG=de_DE, because the
// first variable that is set decides even when it names no language.
TEST(PreferredLanguages, TheFirstVariableSetDecidesAndEnUsStandsInForNone) {
  struct Row {
    LocaleEnvironment environment;  // LANGUAGE, LC_ALL, LC_MESSAGES, LANG
    Tags tags;
  };
  const Row rows[] = {
      {{"", "", "", "C.UTF-8"}, {"en-US"}},
      {{"", "", "", ""}, {"en-US"}},
      {{"", "", "", "POSIX"}, {"en-US"}},
      {{"", "", "", "de_DE.UTF-8"}, {"de-DE"}},
      {{"", "", "", "de_DE.UTF-8@euro"}, {"de-DE"}},
      // LANGUAGE is a list, in its own order, and counts under a C locale too.
      {{"fr:pt_BR", "", "", "de_DE.UTF-8"}, {"fr", "pt-BR"}},
      {{"de_AT:de", "", "", "C.UTF-8"}, {"de-AT", "de"}},
      {{"en_GB.UTF-8:en_GB:en", "", "", ""}, {"en-GB", "en"}},
      {{"::de::C:bogus name:de_DE", "", "", "fr_FR"}, {"de", "de-DE"}},
      {{"C", "", "", "de_DE.UTF-8"}, {"en-US"}},
      // Then LC_ALL over LC_MESSAGES over LANG, as a locale takes them.
      {{"", "it_IT.UTF-8", "es_ES", "de_DE"}, {"it-IT"}},
      {{"", "", "es_ES", "de_DE"}, {"es-ES"}},
      {{"", "C.UTF-8", "", "de_DE.UTF-8"}, {"en-US"}},
      {{"", "", "C", "de_DE.UTF-8"}, {"en-US"}},
      {{"", "", "", "nonsense!"}, {"en-US"}},
  };
  for (const auto& row : rows) {
    const auto& e = row.environment;
    // The failure message prints all four variables so a failing row can be told apart.
    EXPECT_EQ(preferred_languages(e), row.tags)
        << "LANGUAGE=" << e.language << " LC_ALL=" << e.lc_all << " LC_MESSAGES=" << e.lc_messages
        << " LANG=" << e.lang;
  }
}

}  // namespace
}  // namespace orvane::shell
