// Who may call which command: grants by window, page kind and origin, before and after a
// capability is added at run time.

#include <gtest/gtest.h>

#include "shell/authority.h"

namespace orvane::shell {
namespace {

const std::string kServer = "http://127.0.0.1:5199";

Manifest app_manifest() {
  Manifest m;
  for (const char* command : {"submit_server_url", "terminal_exit", "terminal_registration_set"}) {
    std::string name = command;
    for (char& c : name)
      if (c == '_') c = '-';
    m.permissions["allow-" + name] = {"allow-" + name, {command}, {}};
    m.permissions["deny-" + name] = {"deny-" + name, {}, {command}};
  }
  return m;
}

AccessControl product_acl() {
  AccessControl acl;
  acl.manifests = shell_manifests();
  acl.manifests[std::string(kAppManifest)] = app_manifest();
  acl.app_has_manifest = true;
  Capability def{"default", "", {"main", "setup"},
                 true,      {}, {"core:window:allow-set-fullscreen", "allow-submit-server-url"}};
  auto grants = resolve_capability(acl.manifests, def);
  EXPECT_TRUE(grants.has_value());
  acl.grants = *grants;
  return acl;
}

Capability remote_capability() {
  return {"default-remote", "",
          {"main"},         false,
          {kServer + "/*"}, {"allow-terminal-registration-set", "allow-terminal-exit"}};
}

CallSite local(std::string window) {
  return {std::move(window), true, Url::parse("orvane://localhost/setup.html").value()};
}
CallSite remote(std::string window, const std::string& url) {
  auto parsed = Url::parse(url);
  EXPECT_TRUE(parsed.has_value()) << url;
  return {std::move(window), false, *parsed};
}

struct Row {
  const char* command;
  CallSite site;
  bool before;  // allowed before "default-remote" is added
  bool after;   // allowed after
};

TEST(Grants, ByWindowPageKindAndOriginBeforeAndAfterARunTimeCapability) {
  const Row rows[] = {
      {"submit_server_url", local("setup"), true, true},
      {"submit_server_url", local("main"), true, true},
      {"submit_server_url", local("splash"), false, false},
      {"submit_server_url", remote("main", kServer + "/"), false, false},
      {"core:window|set_fullscreen", local("main"), true, true},
      {"core:window|set_fullscreen", remote("main", kServer + "/"), false, false},
      {"terminal_exit", remote("main", kServer + "/"), false, true},
      {"terminal_exit", remote("main", kServer + "/pos/home?x=1#frag"), false, true},
      {"terminal_exit", remote("main", "http://127.0.0.1:5199"), false, true},
      {"terminal_exit", remote("main", "HTTP://127.0.0.1:5199/a"), false, true},
      {"terminal_registration_set", remote("main", kServer + "/"), false, true},
      {"terminal_exit", local("main"), false, false},
      {"terminal_exit", remote("Main", kServer + "/"), false, false},
      {"terminal_exit", remote("customer-display", kServer + "/"), false, false},
      {"terminal_exit", remote("setup", kServer + "/"), false, false},
      {"terminal_exit", remote("main", "http://127.0.0.1/"), false, false},
      {"terminal_exit", remote("main", "https://127.0.0.1:5199/"), false, false},
      {"terminal_exit", remote("main", "http://localhost:5199/"), false, false},
      // What a string prefix would wrongly let through.
      {"terminal_exit", remote("main", "http://127.0.0.1:51990/"), false, false},
      {"terminal_exit", remote("main", "http://127.0.0.1.evil.example:5199/"), false, false},
      {"terminal_exit", remote("main", "http://127.0.0.1.evil.example:5199/"), false, false},
      {"terminal_exit", remote("main", "about:blank"), false, false},
      {"terminal_exit", CallSite{"main", false, std::nullopt}, false, false},
      {"unknown_command", local("main"), false, false},
      {"unknown_command", remote("main", kServer + "/"), false, false},
  };
  Authority authority(product_acl());
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.command) + " from " + row.site.window + " " +
                 (row.site.url ? row.site.url->href() : "(no page)"));
    EXPECT_EQ(authority.allows(row.command, row.site), row.before);
  }
  ASSERT_TRUE(authority.add_capability(remote_capability()).has_value());
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.command) + " from " + row.site.window + " " +
                 (row.site.url ? row.site.url->href() : "(no page)"));
    EXPECT_EQ(authority.allows(row.command, row.site), row.after);
  }
}

TEST(Grants, AFailedAddChangesNothing) {
  Authority authority(product_acl());
  Capability unknown = remote_capability();
  unknown.permissions.push_back("allow-nothing-like-this");
  auto added = authority.add_capability(unknown);
  ASSERT_FALSE(added.has_value());
  EXPECT_EQ(added.error().message, "unknown permission allow-nothing-like-this");

  Capability opaque = remote_capability();
  opaque.remote_urls = {"null/*"};
  EXPECT_FALSE(authority.add_capability(opaque).has_value());

  Capability other_manifest = remote_capability();
  other_manifest.permissions = {"core:tray:allow-everything"};
  EXPECT_FALSE(authority.add_capability(other_manifest).has_value());

  EXPECT_FALSE(authority.allows("terminal_exit", remote("main", kServer + "/")));
}

TEST(Grants, ARefusalWinsOverAGrant) {
  Authority authority(product_acl());
  ASSERT_TRUE(authority.add_capability(remote_capability()).has_value());
  Capability deny{"no-exit", "", {"main"}, false, {kServer + "/*"}, {"deny-terminal-exit"}};
  ASSERT_TRUE(authority.add_capability(deny).has_value());
  EXPECT_FALSE(authority.allows("terminal_exit", remote("main", kServer + "/")));
  EXPECT_TRUE(authority.allows("terminal_registration_set", remote("main", kServer + "/")));
}

TEST(Grants, WithoutAManifestOfItsOwnTheProgramsCommandsAreNotChecked) {
  AccessControl acl = product_acl();
  acl.app_has_manifest = false;
  Authority authority(acl);
  EXPECT_TRUE(authority.allows("terminal_exit", remote("customer-display", "http://x.example/")));
  EXPECT_FALSE(authority.allows("core:window|set_fullscreen", remote("main", "http://x.example/")));
  EXPECT_TRUE(authority.window_has_grants("anything"));
}

TEST(Grants, WindowsWithAnyGrantAreKnown) {
  Authority authority(product_acl());
  EXPECT_TRUE(authority.window_has_grants("main"));
  EXPECT_TRUE(authority.window_has_grants("setup"));
  EXPECT_FALSE(authority.window_has_grants("splash"));
  EXPECT_FALSE(authority.window_has_grants("customer-display"));
}

TEST(Grants, PermissionSetsResolveWithTheirManifestsPrefix) {
  auto manifests = shell_manifests();
  manifests["core:window"].sets["default"] = {"allow-set-fullscreen"};
  Capability c{"c", "", {"main"}, true, {}, {"core:window:default"}};
  auto grants = resolve_capability(manifests, c);
  ASSERT_TRUE(grants.has_value()) << grants.error().message;
  ASSERT_EQ(grants->allowed.count("core:window|set_fullscreen"), 1u);
  EXPECT_EQ(grants->allowed["core:window|set_fullscreen"][0], (Grant{{"main"}, true, {}}));
}

struct PatternRow {
  const char* pattern;
  const char* url;
  bool match;
};

TEST(RemotePatterns, MatchByOriginAndPathNeverAsText) {
  const PatternRow rows[] = {
      {"http://127.0.0.1:5199/*", "http://127.0.0.1:5199/", true},
      {"http://127.0.0.1:5199/*", "http://127.0.0.1:5199/a/b?c#d", true},
      {"http://127.0.0.1:5199/*", "http://127.0.0.1:5199/%2e%2e/x", true},
      {"http://127.0.0.1:5199/*", "http://127.0.0.1:51990/", false},
      {"http://127.0.0.1:5199/*", "http://127.0.0.1:5199@evil.example/", false},
      {"http://127.0.0.1:5199/*", "https://127.0.0.1:5199/", false},
      {"http://shop.example/*", "http://SHOP.example:80/x", true},
      {"http://shop.example/*", "http://shop.example:8080/x", false},
      {"http://shop.example/app/*", "http://shop.example/app/x", true},
      {"http://shop.example/app/*", "http://shop.example/application", false},
      {"http://shop.example/page", "http://shop.example/page#f", true},
      {"http://shop.example/page", "http://shop.example/page?q", false},
      {"http://shop.example/page", "http://shop.example/page/more", false},
  };
  for (const PatternRow& row : rows) {
    SCOPED_TRACE(std::string(row.pattern) + " ~ " + row.url);
    auto pattern = RemotePattern::parse(row.pattern);
    ASSERT_TRUE(pattern.has_value());
    EXPECT_EQ(pattern->matches(*Url::parse(row.url)), row.match);
  }
}

TEST(RemotePatterns, TextsThatNameNoOriginAreRefused) {
  for (const char* text : {"null/*", "*", "/*", "not a url/*", "data:text/html,x/*",
                           "http://a.example/*/x", "http://a.example/?q*"}) {
    EXPECT_FALSE(RemotePattern::parse(text).has_value()) << text;
  }
}

}  // namespace
}  // namespace orvane::shell
