#include "host/launch_config.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {

Url url(const char* text) {
  auto parsed = Url::parse(text);
  EXPECT_TRUE(parsed.has_value()) << text;
  return parsed.value_or(Url());
}

TEST(HostLaunchConfig, IsCompactSortedAndLosesEveryTrailingSlash) {
  const struct {
    const char* address;
    const char* server_url;
  } cases[] = {
      {"http://127.0.0.1:5199/", "http://127.0.0.1:5199"},
      {"https://shop.example:8443/pos/", "https://shop.example:8443/pos"},
      {"http://shop.example:5199/a//b///", "http://shop.example:5199/a//b"},
      {"http://shop.example:5199/a/?q=1#f", "http://shop.example:5199/a/?q=1#f"},
      {"http://shop.example:5199/?next=/", "http://shop.example:5199/?next="},
  };
  for (const auto& c : cases) {
    const auto text = host_launch_config(url(c.address), R"({"token":"t"})", "0.8.2", 4242);
    ASSERT_TRUE(text.has_value()) << c.address;
    EXPECT_EQ(*text,
              std::string(R"({"parentPid":4242,"registration":{"token":"t"},"serverUrl":")") +
                  c.server_url + R"(","shellVersion":"0.8.2"})");
  }
}

TEST(HostLaunchConfig, RewritesTheRecordCompactWithSortedKeys) {
  const auto text = host_launch_config(
      url("http://127.0.0.1:5199/"),
      " {\n \"token\" : \"t\", \"name\":\"line\\nfeed\", \"a\": [1, {\"z\": 1, \"b\": true}] }\t",
      "0.8.2", 4294967295u);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(
      *text,
      R"({"parentPid":4294967295,"registration":{"a":[1,{"b":true,"z":1}],"name":"line\nfeed",)"
      R"("token":"t"},"serverUrl":"http://127.0.0.1:5199","shellVersion":"0.8.2"})");
}

TEST(HostLaunchConfig, RefusesAnythingButOneObject) {
  const std::string refused[] = {
      "[1,2]",          "null", "\"text\"", "7", "true", "", " \t\r\n", "{} x", "{}{}", "{",
      "\xEF\xBB\xBF{}",  // a byte-order mark is no JSON white space
      "\f{}",
  };
  for (const auto& r : refused) {
    const auto text = host_launch_config(url("http://127.0.0.1:5199/"), r, "0.8.2", 1);
    ASSERT_FALSE(text.has_value()) << r;
    EXPECT_EQ(text.error().message, "registration is not a JSON object; no print host");
  }
  for (const char* accepted : {"{}", " \r\n\t{}\n", R"({"token":1})"}) {
    EXPECT_TRUE(host_launch_config(url("http://127.0.0.1:5199/"), accepted, "0.8.2", 1))
        << accepted;
  }
}

}  // namespace
}  // namespace orvane
