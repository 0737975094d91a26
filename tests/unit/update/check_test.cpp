#include "update/check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host_test_env.h"
#include "support/test_http_server.h"
#include "update_test_env.h"

namespace orvane {
namespace {

using test::Reply;
using test::TestHttpServer;

constexpr const char* kManifest = "/api/terminal-update/latest.json";
const std::string kInstaller = "#!/bin/sh\nexit 0\n";

class UpdateCheck : public ::testing::Test {
 protected:
  UpdateCheck() { updater_.settings = test::updater_settings_with(key_.public_key_base64()); }

  Url server_address(const std::string& path = "/") const { return *Url::parse(server_.url(path)); }

  std::string signature_for(const std::string& version) const {
    return test::base64_encode(key_.sign(kInstaller, test::signed_file_comment(version)));
  }

  void serve_release(const std::string& version) {
    server_.route(kManifest, Reply::json(test::release_json(version, server_.url("/installer"),
                                                            signature_for(version))));
  }

  UpdateOutcome check(bool install_allowed = false) {
    return checker_.check_and_install(updater_.source(), server_address(), install_allowed);
  }

  std::size_t requests_for(const std::string& path) const {
    std::size_t n = 0;
    for (const auto& r : server_.requests()) n += r.path() == path;
    return n;
  }

  test::PrivateHome home_;
  test::MinisignTool key_;
  TestHttpServer server_;
  test::TestUpdateSource updater_;
  UpdateChecker checker_;
};

TEST_F(UpdateCheck, ComparesTheOfferedVersionWithTheRunningOne) {
  struct Case {
    std::string offered;
    std::string running;
    UpdateOutcome outcome;
  };
  const std::vector<Case> cases = {
      {"0.8.2", "0.8.2", UpdateOutcome::NoUpdate()},
      {"0.8.1", "0.8.2", UpdateOutcome::NoUpdate()},
      {"0.8.2-rc.1", "0.8.2", UpdateOutcome::NoUpdate()},
      {"v0.8.2", "0.8.2", UpdateOutcome::NoUpdate()},
      {"0.8.3", "0.8.2", UpdateOutcome::Deferred("0.8.3")},
      {"0.9.0", "0.8.2", UpdateOutcome::Deferred("0.9.0")},
      {"0.8.2+1", "0.8.2", UpdateOutcome::Deferred("0.8.2+1")},
      {"v0.9.0", "0.8.2", UpdateOutcome::Deferred("0.9.0")},
      {"vv0.9.0", "0.8.2", UpdateOutcome::Deferred("0.9.0")},
      {"0.9.0-rc.1+b.2", "0.8.2", UpdateOutcome::Deferred("0.9.0-rc.1+b.2")},
      {"1.0.0", "1.0.0-rc.1", UpdateOutcome::Deferred("1.0.0")},
      {"1.0.0-alpha.10", "1.0.0-alpha.9", UpdateOutcome::Deferred("1.0.0-alpha.10")},
      {"1.0.0-alpha.1", "1.0.0-alpha", UpdateOutcome::Deferred("1.0.0-alpha.1")},
      {"1.0.0-a", "1.0.0-1", UpdateOutcome::Deferred("1.0.0-a")},
      {"1.0.0+01", "1.0.0+1", UpdateOutcome::Deferred("1.0.0+01")},
      {"1.0.0+b.10", "1.0.0+b.9", UpdateOutcome::Deferred("1.0.0+b.10")},
      {"1.0.0+b.1", "1.0.0+b", UpdateOutcome::Deferred("1.0.0+b.1")},
      {"1.0.0+1", "1.0.0+1", UpdateOutcome::NoUpdate()},
  };
  for (const auto& c : cases) {
    serve_release(c.offered);
    updater_.running_version = c.running;
    EXPECT_EQ(check(), c.outcome) << c.offered << " against " << c.running;
  }
  // Deferring downloads nothing and leaves the flag alone; nothing of the check is logged.
  EXPECT_EQ(requests_for("/installer"), 0u);
  EXPECT_FALSE(checker_.in_progress());
  EXPECT_TRUE(home_.log_messages().empty());
}

TEST_F(UpdateCheck, ReadsTheManifestAnswer) {
  const std::string sig = signature_for("0.9.0");
  const std::string url = server_.url("/installer");
  struct Case {
    Reply reply;
    UpdateOutcome outcome;
  };
  const std::string no_fetch = "Could not fetch a valid release JSON from the remote";
  const std::vector<Case> cases = {
      {Reply::text(204, ""), UpdateOutcome::NoUpdate()},
      {Reply::text(404, "not found"), UpdateOutcome::Failed(no_fetch)},
      {Reply::text(500, "{}"), UpdateOutcome::Failed(no_fetch)},
      {Reply::json(R"({"version":"0.9.0"})"),
       UpdateOutcome::Failed("the `url` field was not set on the updater response")},
      {Reply::json(R"({"version":"0.9.0","signature":"x"})"),
       UpdateOutcome::Failed("the `url` field was not set on the updater response")},
      {Reply::json(R"({"version":"0.9.0","url":null,"signature":"x"})"),
       UpdateOutcome::Failed("the `url` field was not set on the updater response")},
      {Reply::json(R"({"version":"0.9.0","url":")" + url + R"("})"),
       UpdateOutcome::Failed("the `signature` field was not set on the updater response")},
      {Reply::json(R"({"version":"0.9.0","url":")" + url + R"(","signature":null})"),
       UpdateOutcome::Failed("the `signature` field was not set on the updater response")},
      {Reply::json(R"({"version":"0.9.0","url":")" + url + R"(","signature":")" + sig + R"("})"),
       UpdateOutcome::Deferred("0.9.0")},
      {Reply::json(R"({"version":"0.8.2","url":")" + url + R"(","signature":")" + sig + R"("})"),
       UpdateOutcome::NoUpdate()},
  };
  for (const auto& c : cases) {
    server_.route(kManifest, c.reply);
    EXPECT_EQ(check(), c.outcome) << c.reply.status << " " << c.reply.body;
  }
}

TEST_F(UpdateCheck, FailsOnDocumentsItCannotRead) {
  for (const std::string body :
       {"not json", "[]", "\"0.9.0\"", "{}", R"({"version":9})", R"({"version":"V0.9.0"})",
        R"({"version":"0.9","url":"http://x/","signature":"s"})",
        R"({"version":"0.9.0","notes":7,"url":"http://x/","signature":"s"})",
        R"({"version":"0.9.0","url":"not a url","signature":"s"})",
        R"({"version":"0.9.0","url":"http://x/","signature":false})",
        R"({"version":"0.9.0","platforms":[]})",
        R"({"version":"0.9.0","platforms":{"linux-x86_64":{"url":"http://x/"}}})",
        R"({"version":"0.9.0","platforms":{"linux-x86_64":"http://x/"}})"}) {
    server_.route(kManifest, Reply::json(body));
    const UpdateOutcome outcome = check();
    EXPECT_EQ(outcome.kind, UpdateOutcome::Kind::Failed) << body;
    EXPECT_FALSE(outcome.text.empty()) << body;
  }
}

TEST_F(UpdateCheck, NeedsAnEntryForThisPlatformEvenWhenNotNewer) {
  for (const std::string version : {"0.9.0", "0.8.2", "0.1.0"}) {
    server_.route(
        kManifest,
        Reply::json(R"({"version":")" + version +
                    R"(","platforms":{"windows-x86_64":{"url":"http://x/","signature":"s"}}})"));
    const UpdateOutcome outcome = check();
    EXPECT_EQ(outcome.kind, UpdateOutcome::Kind::Failed) << version;
    EXPECT_NE(outcome.text.find("linux-x86_64"), std::string::npos) << outcome.text;
  }
}

TEST_F(UpdateCheck, AsksTheManifestPathOfTheServerAddress) {
  serve_release("0.8.2");
  for (const std::string path : {"/", "/pos/app?x=1#top", "/a/b/"}) {
    EXPECT_EQ(checker_.check_and_install(updater_.source(), server_address(path), false),
              UpdateOutcome::NoUpdate())
        << path;
  }
  ASSERT_EQ(server_.requests().size(), 3u);
  for (const auto& r : server_.requests()) {
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.target, kManifest);
  }
  // User information travels with the address.
  const Url with_user =
      *Url::parse("http://shop:secret@127.0.0.1:" + std::to_string(server_.port()) + "/pos?x#y");
  EXPECT_EQ(checker_.check_and_install(updater_.source(), with_user, false),
            UpdateOutcome::NoUpdate());
  ASSERT_EQ(server_.requests().size(), 4u);
  EXPECT_EQ(server_.requests()[3].header("authorization"), "Basic c2hvcDpzZWNyZXQ=");
}

TEST_F(UpdateCheck, RefusesAnAddressWithoutAHierarchicalPath) {
  for (const std::string address : {"mailto:shop@example.com", "data:text/plain,x"}) {
    EXPECT_EQ(checker_.check_and_install(updater_.source(), *Url::parse(address), true),
              UpdateOutcome::Failed("cannot derive manifest url"))
        << address;
  }
  updater_.settings.erase("pubkey");
  EXPECT_EQ(checker_.check_and_install(updater_.source(), *Url::parse("mailto:x"), true),
            UpdateOutcome::Failed("cannot derive manifest url"));
}

TEST_F(UpdateCheck, NeedsAPublicKeyInTheSettings) {
  serve_release("0.9.0");
  const UpdateOutcome no_key = UpdateOutcome::Failed("no updater public key baked into this build");
  const std::vector<nlohmann::json> pubkeys = {"", "   ",   " \t\n\u3000",
                                               42, nullptr, nlohmann::json::array()};
  for (const auto& pubkey : pubkeys) {
    updater_.settings["pubkey"] = pubkey;
    EXPECT_EQ(check(), no_key) << pubkey.dump();
  }
  updater_.settings.erase("pubkey");
  EXPECT_EQ(check(), no_key);
  UpdateSource source = updater_.source();
  source.facility_settings["updater"] = "not an object";
  EXPECT_EQ(checker_.check_and_install(source, server_address(), false), no_key);
  source.facility_settings.clear();
  EXPECT_EQ(checker_.check_and_install(source, server_address(), false), no_key);
  EXPECT_TRUE(server_.requests().empty());

  // White space around the key is kept and does no harm.
  updater_.settings["pubkey"] = "\n " + key_.public_key_base64() + " \n";
  EXPECT_EQ(check(), UpdateOutcome::Deferred("0.9.0"));
}

TEST_F(UpdateCheck, PlainHttpOnlyWithTheInsecureTransportFlag) {
  serve_release("0.9.0");
  updater_.settings["dangerous-insecure-transport-protocol"] = false;
  const UpdateOutcome refused = check();
  EXPECT_EQ(refused.kind, UpdateOutcome::Kind::Failed);
  EXPECT_NE(refused.text.find("https"), std::string::npos) << refused.text;
  EXPECT_TRUE(server_.requests().empty());
  updater_.settings["dangerous-insecure-transport-protocol"] = true;
  EXPECT_EQ(check(), UpdateOutcome::Deferred("0.9.0"));
}

TEST_F(UpdateCheck, AnUnreachableServerFailsWithTheClientsText) {
  const Url address = server_address();
  server_.stop();
  const UpdateOutcome outcome = checker_.check_and_install(updater_.source(), address, true);
  EXPECT_EQ(outcome.kind, UpdateOutcome::Kind::Failed);
  EXPECT_TRUE(outcome.text.starts_with("error sending request for url (")) << outcome.text;
}

TEST_F(UpdateCheck, AnUpdateAlreadyInProgressDefersWithoutDownloading) {
  serve_release("0.9.0");
  ASSERT_TRUE(checker_.claim());
  EXPECT_EQ(check(/*install_allowed=*/true), UpdateOutcome::Deferred("0.9.0"));
  EXPECT_TRUE(checker_.in_progress());
  EXPECT_EQ(requests_for("/installer"), 0u);
  EXPECT_EQ(home_.log_messages(),
            std::vector<std::string>{"terminal update 0.8.2 -> 0.9.0: downloading from " +
                                     server_.url("/installer")});
}

TEST(IsNewerRelease, UsesTheFullVersionOrder) {
  auto newer = [](const std::string& running, const std::string& release) {
    shell::ReleaseRecord record;
    record.version = *SemVer::parse(release);
    return is_newer_release(*SemVer::parse(running), record);
  };
  EXPECT_TRUE(newer("0.8.2", "0.8.2+1"));
  EXPECT_TRUE(newer("1.0.0+1", "1.0.0+01"));
  EXPECT_FALSE(newer("1.0.0+01", "1.0.0+1"));
  EXPECT_FALSE(newer("0.8.2", "0.8.2"));
  EXPECT_FALSE(newer("0.8.2", "0.8.2-rc.1"));
  EXPECT_TRUE(newer("0.9.0-rc.2", "0.9.0-rc.10"));
  EXPECT_TRUE(newer("0.9.0-1", "0.9.0-alpha"));
}

}  // namespace
}  // namespace orvane
