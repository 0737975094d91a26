/*
 * Tests the updater in two parts: UpdaterBuilder's rules on settings and endpoints, then checks
 * and downloads against a loopback TestHttpServer. The fixture routes /latest.json to a release
 * document for 0.9.0 and /installer to signed bytes at construction. Tests re-route these paths to
 * change the answers and read server_.requests() to see what the updater sent. found() builds an
 * updater and runs its check, failing the test unless an update comes back.
 */
#include "update/updater.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/test_http_server.h"
#include "update_test_env.h"

namespace orvane {
namespace {

using json = nlohmann::json;
using orvane::test::Reply;
using orvane::test::TestHttpServer;
using namespace std::chrono_literals;

// Every signature here is made over exactly these bytes, so changing them breaks verification, as
// the appended "!" case relies on.
const std::string kInstaller(70'000, 'i');

// Turns a Status into "ok" or its error message, so EXPECT_EQ/NE can compare it and print it on
// failure.
std::string error_of(const Status& st) { return st ? "ok" : st.error().message; }

TEST(UpdaterBuilder, RefusesPlainEndpointsUnlessInsecureTransportIsOn) {
  const auto http = *Url::parse("http://127.0.0.1:5199/api/terminal-update/latest.json");
  const auto https = *Url::parse("https://shop.example/api/terminal-update/latest.json");
  const auto other = *Url::parse("ftp://shop.example/latest.json");

  // With insecure transport off, an http endpoint is refused, and so is a list that holds an ftp
  // one; only a list of https endpoints passes.
  UpdaterBuilder strict(test::updater_settings_with("k", false), SemVer{}, {});
  EXPECT_NE(error_of(strict.set_endpoints({http})), "ok");
  EXPECT_NE(error_of(strict.set_endpoints({https, other})), "ok");
  EXPECT_EQ(error_of(strict.set_endpoints({https})), "ok");
  EXPECT_TRUE(strict.build().has_value());

  UpdaterBuilder relaxed(test::updater_settings_with("k", true), SemVer{}, {});
  // With insecure transport on, both the http and the ftp endpoint are taken.
  EXPECT_EQ(error_of(relaxed.set_endpoints({http, other})), "ok");
  EXPECT_TRUE(relaxed.build().has_value());

  // Endpoints of the settings meet the same rule.
  json settings = test::updater_settings_with("k", false);
  // Endpoints taken from the settings are refused at build() rather than at construction.
  settings["endpoints"] = {"http://shop/latest.json"};
  EXPECT_FALSE(UpdaterBuilder(settings, SemVer{}, {}).build().has_value());
  settings["endpoints"] = {"https://shop/latest.json"};
  EXPECT_TRUE(UpdaterBuilder(settings, SemVer{}, {}).build().has_value());
}

TEST(UpdaterBuilder, BuildReportsSettingsFaultsAndMissingEndpoints) {
  auto missing_key = UpdaterBuilder(json{{"endpoints", json::array()}}, SemVer{}, {}).build();
  ASSERT_FALSE(missing_key.has_value());
  EXPECT_NE(missing_key.error().message.find("missing field `pubkey`"), std::string::npos);
  auto no_endpoints = UpdaterBuilder(test::updater_settings_with("k"), SemVer{}, {}).build();
  ASSERT_FALSE(no_endpoints.has_value());
  // Settings that parse but list no endpoints, with none set either, give this exact message.
  EXPECT_EQ(no_endpoints.error().message, "the updater has no endpoints");

  // Settings it cannot read are named when the endpoints are set, not taken for a refusal
  // of plain HTTP.
  UpdaterBuilder unreadable(json{{"pubkey", "k"}, {"windows", 1}}, SemVer{}, {});
  const std::string fault =
      error_of(unreadable.set_endpoints({*Url::parse("http://127.0.0.1:5199/latest.json")}));
  EXPECT_NE(fault.find("`windows` is not an object"), std::string::npos) << fault;
}

class UpdaterAgainstServer : public ::testing::Test {
 protected:
  // signature() reads key_, which is declared before signature_ and so exists by then; server_ is
  // only used in the body, after all members are made.
  UpdaterAgainstServer() : signature_(signature()) {
    server_.route("/latest.json",
                  Reply::json(test::release_json("0.9.0", server_.url("/installer"), signature_)));
    server_.route("/installer", Reply::text(200, kInstaller));
  }

  // Signs kInstaller with the 0.9.0 installer's trusted comment; `legacy` picks the other
  // signature form that download accepts.
  std::string signature(bool legacy = false) const {
    return test::base64_encode(
        key_.sign(kInstaller, "file:Orvane.Terminal.Setup-0.9.0.exe", legacy));
  }

  // Each call gives a fresh builder over the fixture key, running 0.8.2 against the served 0.9.0,
  // with a 20 s time-out unless a test asks for less.
  UpdaterBuilder builder(std::chrono::milliseconds timeout = 20s) const {
    UpdaterBuilder b(test::updater_settings_with(key_.public_key_base64()), *SemVer::parse("0.8.2"),
                     {"/opt/orvane/orvane-terminal"});
    EXPECT_TRUE(b.set_endpoints({*Url::parse(server_.url("/latest.json"))}));
    b.set_timeout(timeout);
    return b;
  }

  // check yields an expected of an optional; on an error or on no update this fails the test and
  // returns an empty UpdateRecord, so the test can go on.
  UpdateRecord found(const UpdaterBuilder& b) const {
    auto updater = b.build();
    EXPECT_TRUE(updater.has_value());
    auto update = updater->check();
    EXPECT_TRUE(update.has_value()) << (update ? "" : update.error().message);
    EXPECT_TRUE(update && *update);
    return update && *update ? **update : UpdateRecord{};
  }

  // Keeps the server's requests for `path` in the order the server gives them.
  std::vector<test::RecordedRequest> requests_for(const std::string& path) const {
    std::vector<test::RecordedRequest> out;
    for (const auto& r : server_.requests())
      if (r.path() == path) out.push_back(r);
    return out;
  }

  test::MinisignTool key_;
  std::string signature_;
  TestHttpServer server_;
};

TEST_F(UpdaterAgainstServer, CheckFillsTheUpdateRecord) {
  const UpdateRecord update = found(builder());
  EXPECT_EQ(update.current_version, "0.8.2");
  EXPECT_EQ(update.version, "0.9.0");
  EXPECT_EQ(update.download_url.href(), server_.url("/installer"));
  EXPECT_EQ(update.signature, signature_);
  EXPECT_EQ(update.release.notes, "test release");
  EXPECT_EQ(update.release.pub_date, "2026-12-01T03:00:00Z");
}

// A comparator that returns false turns the newer release into no update (an empty optional, not
// an error); it must be asked exactly once with "0.8.2 0.9.0", and the set header must reach the
// manifest request.
TEST_F(UpdaterAgainstServer, TheComparatorDecidesAndTheHeadersGoAlong) {
  UpdaterBuilder b = builder();
  b.set_headers({{"X-Terminal", "till-1"}});
  std::vector<std::string> asked;
  b.set_version_comparator([&](const SemVer& running, const shell::ReleaseRecord& release) {
    asked.push_back(running.text() + " " + release.version.text());
    return false;
  });
  auto update = b.build()->check();
  ASSERT_TRUE(update.has_value());
  EXPECT_FALSE(update->has_value());
  EXPECT_EQ(asked, std::vector<std::string>{"0.8.2 0.9.0"});
  ASSERT_EQ(requests_for("/latest.json").size(), 1u);
  EXPECT_EQ(requests_for("/latest.json")[0].header("x-terminal"), "till-1");
}

// /missing.json has no route, so the second endpoint answers. Once /latest.json also returns 503,
// check fails with the generic message rather than the fault of either endpoint.
TEST_F(UpdaterAgainstServer, ALaterEndpointAnswersWhenAnEarlierOneCannot) {
  UpdaterBuilder b = builder();
  ASSERT_TRUE(b.set_endpoints(
      {*Url::parse(server_.url("/missing.json")), *Url::parse(server_.url("/latest.json"))}));
  EXPECT_EQ(found(b).version, "0.9.0");
  server_.route("/latest.json", Reply::text(503, ""));
  auto failed = b.build()->check();
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().message, "Could not fetch a valid release JSON from the remote");
}

TEST_F(UpdaterAgainstServer, TheTimeOutBoundsTheManifestRequest) {
  // never_answer holds the manifest request open, so only the 300 ms time-out ends it, with an
  // error beginning "error sending request for url (".
  server_.route("/latest.json", Reply{.status = 200, .never_answer = true});
  auto update = builder(300ms).build()->check();
  ASSERT_FALSE(update.has_value());
  EXPECT_TRUE(update.error().message.starts_with("error sending request for url ("))
      << update.error().message;
}

// Without an accept header the download sends "application/octet-stream". With one set, that value
// goes out in its place, and the count over both spellings shows no second accept header is added.
TEST_F(UpdaterAgainstServer, DownloadAsksForOctetStreamUnlessAcceptIsSet) {
  auto bytes = found(builder()).download();
  ASSERT_TRUE(bytes.has_value()) << bytes.error().message;
  EXPECT_EQ(*bytes, kInstaller);

  UpdaterBuilder with_accept = builder();
  with_accept.set_headers({{"accept", "application/x-msdownload"}});
  ASSERT_TRUE(found(with_accept).download().has_value());

  const auto downloads = requests_for("/installer");
  ASSERT_EQ(downloads.size(), 2u);
  EXPECT_EQ(downloads[0].method, "GET");
  EXPECT_EQ(downloads[0].header("accept"), "application/octet-stream");
  EXPECT_EQ(downloads[1].header("accept"), "application/x-msdownload");
  int accepts = 0;
  for (const auto& [name, value] : downloads[1].headers)
    accepts += name == "accept" || name == "Accept";
  EXPECT_EQ(accepts, 1);
}

TEST_F(UpdaterAgainstServer, DownloadTakesOnlySuccessfulAnswers) {
  const UpdateRecord update = found(builder());
  struct Case {
    int status;
    bool ok;
  };
  // Answers from 200 to 299 are taken. 404, 500 and the redirects 302 and 300 are refused with the
  // status number in the message. The same record is reused while /installer is re-routed on each
  // pass.
  for (const Case c : {Case{200, true}, Case{203, true}, Case{299, true}, Case{404, false},
                       Case{500, false}, Case{302, false}, Case{300, false}}) {
    server_.route("/installer", Reply::text(c.status, kInstaller));
    auto bytes = update.download();
    EXPECT_EQ(bytes.has_value(), c.ok) << c.status << ": " << (bytes ? "" : bytes.error().message);
    if (!c.ok && !bytes) {
      EXPECT_NE(bytes.error().message.find(std::to_string(c.status)), std::string::npos)
          << bytes.error().message;
    }
  }
}

TEST_F(UpdaterAgainstServer, TheTimeOutBoundsTheWholeDownload) {
  // The first check pays the client's first-request cost, which on a loaded machine can take
  // the short time-out below; the check made with it then waits only for this server.
  (void)found(builder());
  const UpdateRecord update = found(builder(3s));
  // Each byte comes in time, the whole body (8 s) does not.
  server_.route("/installer",
                Reply{.status = 200, .body = std::string(400, 'x'), .drip_interval = 20ms});
  // The record was found with builder(3s), so the download is bounded by that 3 s and not by the
  // 20 s default.
  auto bytes = update.download();
  ASSERT_FALSE(bytes.has_value());
  EXPECT_NE(bytes.error().message.find("for url ("), std::string::npos) << bytes.error().message;
}

// Four release documents in turn: a legacy signature over the right bytes passes, one from another
// key is refused as "different key", a right signature over changed bytes fails verification, and
// text that is not base64 fails at decoding. Each is found through a fresh builder after
// re-routing.
TEST_F(UpdaterAgainstServer, DownloadChecksTheSignatureAndAcceptsLegacyOnes) {
  server_.route("/latest.json", Reply::json(test::release_json("0.9.0", server_.url("/installer"),
                                                               signature(/*legacy=*/true))));
  auto legacy = found(builder()).download();
  EXPECT_TRUE(legacy.has_value()) << legacy.error().message;

  test::MinisignTool other;
  server_.route(
      "/latest.json",
      Reply::json(test::release_json(
          "0.9.0", server_.url("/installer"),
          test::base64_encode(other.sign(kInstaller, "file:Orvane.Terminal.Setup-0.9.0.exe")))));
  auto foreign = found(builder()).download();
  ASSERT_FALSE(foreign.has_value());
  EXPECT_NE(foreign.error().message.find("different key"), std::string::npos)
      << foreign.error().message;

  server_.route("/latest.json",
                Reply::json(test::release_json("0.9.0", server_.url("/installer"), signature())));
  server_.route("/installer", Reply::text(200, kInstaller + "!"));
  auto changed = found(builder()).download();
  ASSERT_FALSE(changed.has_value());
  EXPECT_NE(changed.error().message.find("The signature verification failed"), std::string::npos)
      << changed.error().message;

  server_.route("/latest.json",
                Reply::json(test::release_json("0.9.0", server_.url("/installer"), "no*base64")));
  auto garbled = found(builder()).download();
  ASSERT_FALSE(garbled.has_value());
  EXPECT_NE(garbled.error().message.find("Invalid symbol 42"), std::string::npos)
      << garbled.error().message;
}

// A default-made UpdateRecord has no updater behind it, so download and install both return
// errors.
TEST(UpdateRecordWithoutUpdater, DownloadAndInstallFail) {
  const UpdateRecord record;
  EXPECT_FALSE(record.download().has_value());
  EXPECT_FALSE(record.install("x").has_value());
}

}  // namespace
}  // namespace orvane
