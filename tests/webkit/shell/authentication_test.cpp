// A window whose address carries a user name and password, against servers that demand HTTP
// Basic authentication.

#include <mutex>

#include "base/base64.h"
#include "fixture.h"

namespace orvane::shell::test {
namespace {

// Answers only requests that carry `user`:`password`; records every Authorization header.
void demand_basic(TestHttpServer& http, const std::string& user, const std::string& password,
                  std::mutex& mutex, std::vector<std::string>& seen) {
  const std::string expected = user + ":" + password;
  // The refusal, or none for a request that may pass.
  auto guard = [&mutex, &seen, expected](const RecordedRequest& req) -> std::optional<Reply> {
    std::string header = req.header("Authorization").value_or("");
    {
      std::lock_guard lock(mutex);
      seen.push_back(header);
    }
    if (header.starts_with("Basic ")) {
      auto words = base64_decode(std::string_view(header).substr(6));
      if (words && *words == expected) return std::nullopt;
    }
    Reply denied = content("<!doctype html><title>denied</title>", "text/html", 401);
    denied.headers.emplace_back("WWW-Authenticate", "Basic realm=\"pos\"");
    return denied;
  };
  const auto guarded = [guard](Reply reply) {
    return [guard, reply](const RecordedRequest& req) { return guard(req).value_or(reply); };
  };
  http.route("/spa", guarded(content("<!doctype html><title>spa</title><script>"
                                     "fetch('api/ping').then(function (r) { return r.text(); })"
                                     ".then(function (t) { document.title = 'fetched:' + t; },"
                                     "      function (e) { document.title = 'failed:' + e; });"
                                     "</script>")));
  http.route("/api/ping", guarded(content("pong", "text/plain")));
  http.route("/framed", guarded(content("<!doctype html><title>framed</title>")));
}

class AuthenticationTest : public ShellTest {
 protected:
  void prepare() override {
    demand_basic(server_, "us@er", "p:ss word", mutex_, server_seen_);
    demand_basic(foreign_, "us@er", "p:ss word", mutex_, foreign_seen_);
    // The server's page frames a page of another origin that asks for a login too.
    server_.route("/with-frame", [this](const RecordedRequest&) {
      return content("<!doctype html><title>with-frame</title><iframe src=\"" + foreign_.origin() +
                     "/framed\"></iframe>");
    });
  }

  // The server's address with the user information put in front of its host.
  Url with_user(const std::string& userinfo, const std::string& path) {
    return *Url::parse("http://" + userinfo + "@127.0.0.1:" + std::to_string(server_.port()) +
                       path);
  }

  std::mutex mutex_;
  std::vector<std::string> server_seen_;
  std::vector<std::string> foreign_seen_;
  TestHttpServer foreign_;
};

TEST_F(AuthenticationTest, TheAddressCredentialsLetThePageAndItsRelativeFetchIn) {
  struct Case {
    std::string userinfo;
    std::string title;
  };
  // Accepted words stay with the web context for the session, so the wrong ones go first.
  const std::vector<Case> cases = {
      // Wrong words are not offered again and again: the server's refusal shows.
      {"us%40er:wrong", "denied"},
      {"us%40er:p%3Ass%20word", "fetched:pong"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.userinfo);
    const std::string label = "w" + std::to_string(n++);
    auto w = window(label, WindowUrl::external(with_user(c.userinfo, "/spa")))
                 .credentials_from_url()
                 .build();
    ASSERT_TRUE(w.has_value()) << w.error().message;
    EXPECT_TRUE(wait_title(label, c.title)) << last_title(label);
    // The page's own address holds no user information.
    auto url = w->webview().url();
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(url->href(), server_.origin() + "/spa");
  }
}

TEST_F(AuthenticationTest, AnotherOriginNeverGetsTheCredentials) {
  auto w = window("main", WindowUrl::external(with_user("us%40er:p%3Ass%20word", "/with-frame")))
               .credentials_from_url()
               .build();
  ASSERT_TRUE(w.has_value()) << w.error().message;
  ASSERT_TRUE(wait([&] {
    std::lock_guard lock(mutex_);
    return !foreign_seen_.empty();
  }));
  // Words handed to the frame would come back to its server at once; a whole round trip of
  // the server's own page takes longer.
  auto spa = window("spa", WindowUrl::external(with_user("us%40er:p%3Ass%20word", "/spa")))
                 .credentials_from_url()
                 .build();
  ASSERT_TRUE(spa.has_value()) << spa.error().message;
  EXPECT_TRUE(wait_title("spa", "fetched:pong")) << last_title("spa");
  std::lock_guard lock(mutex_);
  for (const auto& header : foreign_seen_) EXPECT_EQ(header, "");
}

TEST_F(AuthenticationTest, WithoutTheSettingTheAddressIsLoadedAsItIs) {
  auto w = window("main", WindowUrl::external(with_user("us%40er:p%3Ass%20word", "/spa"))).build();
  ASSERT_TRUE(w.has_value()) << w.error().message;
  ASSERT_TRUE(wait([&] { return last_title("main").starts_with("failed:"); }))
      << last_title("main");
}

}  // namespace
}  // namespace orvane::shell::test
