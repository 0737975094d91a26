// The languages a page sees, from the locale the program was started with: each case runs
// the helper program in a child with that environment, against a loopback server that
// records what the page's request said.

#include <nlohmann/json.hpp>

#include "fixture.h"

namespace orvane::shell::test {
namespace {

using nlohmann::json;

constexpr const char* kPage = R"html(<!doctype html><title>languages</title><script>
var seen = { language: navigator.language, languages: navigator.languages.slice() };
try {
  seen.price = new Intl.NumberFormat(navigator.language, { style: "currency", currency: "EUR" })
                   .format(1234.5);
  seen.intlDefault = new Intl.NumberFormat().resolvedOptions().locale;
} catch (e) {
  seen.price = "threw: " + e;
}
document.title = "seen " + JSON.stringify(seen);
</script>)html";

struct Case {
  EnvironmentChanges environment;
  json seen;
  std::string accept_language;
};

TEST(PageLanguages, FollowTheLocaleAndACLocaleGivesEnUs) {
  const std::optional<std::string> unset;
  const Case cases[] = {
      {{{"LANG", "C.UTF-8"}, {"LANGUAGE", unset}, {"LC_ALL", unset}, {"LC_MESSAGES", unset}},
       {{"language", "en-US"},
        {"languages", {"en-US"}},
        {"price", "\u20ac1,234.50"},
        {"intlDefault", "en-US"}},
       "en-US"},
      {{{"LANG", "de_DE.UTF-8"}, {"LANGUAGE", unset}, {"LC_ALL", unset}, {"LC_MESSAGES", unset}},
       {{"language", "de-DE"},
        {"languages", {"de-DE"}},
        {"price", "1.234,50\u00a0\u20ac"},
        {"intlDefault", "de-DE"}},
       "de-DE"},
      {{{"LANG", "de_DE.UTF-8"},
        {"LANGUAGE", "fr:pt_BR"},
        {"LC_ALL", unset},
        {"LC_MESSAGES", unset}},
       // navigator.languages holds the first only, as WebKit keeps the list from pages;
       // the requests carry all of it.
       {{"language", "fr"},
        {"languages", {"fr"}},
        {"price", "1\u202f234,50\u00a0\u20ac"},
        {"intlDefault", "fr"}},
       "fr,pt-BR;q=0.90"},
  };

  TestHttpServer server;
  std::mutex mutex;
  std::string accept_language;
  server.route("/languages", [&](const RecordedRequest& req) {
    std::lock_guard lock(mutex);
    accept_language = req.header("Accept-Language").value_or("");
    return content(kPage, "text/html; charset=utf-8");
  });

  for (const Case& c : cases) {
    std::string described;
    for (const auto& [name, value] : c.environment)
      described += name + "=" + value.value_or("(unset)") + " ";
    Child child = Child::spawn({.argv = {SHELL_TEST_HELPER, "title", server.origin() + "/languages"},
                                .env = current_environment(c.environment),
                                .stdout_to_pipe = true});
    const std::string line = child.read_line(std::chrono::minutes(10));
    ASSERT_EQ(child.wait_exit(std::chrono::minutes(10)), 0) << described;
    ASSERT_EQ(line.rfind("seen ", 0), 0u) << described << ": " << line;
    EXPECT_EQ(json::parse(line.substr(5), nullptr, false), c.seen) << described;
    std::lock_guard lock(mutex);
    EXPECT_EQ(accept_language, c.accept_language) << described;
  }
}

}  // namespace
}  // namespace orvane::shell::test
