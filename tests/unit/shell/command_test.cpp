// Command arguments read by key, and the one reply a command is owed.

#include <gtest/gtest.h>

#include <thread>

#include "shell/command.h"
#include "shell/detail/pending_reply.h"

namespace orvane::shell {
namespace {

using nlohmann::json;

TEST(CommandArguments, StringsAreRequiredAndTyped) {
  EXPECT_EQ(read_string_arg(json{{"url", "http://x/"}}, "submit_server_url", "url"),
            Result<std::string>("http://x/"));
  struct Row {
    json payload;
    const char* error;
  };
  const Row rows[] = {
      {json::object(), "command submit_server_url: argument \"url\" is missing"},
      {json(), "command submit_server_url: argument \"url\" is missing"},
      {json::array({"http://x/"}), "command submit_server_url: argument \"url\" is missing"},
      {json{{"url", 5}}, "command submit_server_url: argument \"url\" must be a string"},
      {json{{"url", nullptr}}, "command submit_server_url: argument \"url\" must be a string"},
  };
  for (const Row& row : rows) {
    auto value = read_string_arg(row.payload, "submit_server_url", "url");
    ASSERT_FALSE(value.has_value()) << row.payload.dump();
    EXPECT_EQ(value.error().message, row.error);
  }
}

TEST(CommandArguments, OptionalStringsTreatAbsenceAsNone) {
  using Opt = std::optional<std::string>;
  const std::pair<json, Opt> present[] = {
      {json{{"registration", "{}"}}, Opt("{}")},
      {json{{"registration", nullptr}}, Opt()},
      {json::object(), Opt()},
      {json(), Opt()},
      {json("text"), Opt()},
  };
  for (const auto& [payload, expected] : present) {
    auto value = read_optional_string_arg(payload, "terminal_registration_set", "registration");
    ASSERT_TRUE(value.has_value()) << payload.dump();
    EXPECT_EQ(*value, expected) << payload.dump();
  }
  for (const json& bad : {json{{"registration", json::object({{"token", "t"}})}},
                          json{{"registration", 1}}, json{{"registration", false}}}) {
    auto value = read_optional_string_arg(bad, "terminal_registration_set", "registration");
    ASSERT_FALSE(value.has_value()) << bad.dump();
    EXPECT_EQ(
        value.error().message,
        "command terminal_registration_set: argument \"registration\" must be a string or null");
  }
}

TEST(CommandArguments, Booleans) {
  EXPECT_EQ(read_bool_arg(json{{"fullscreen", true}}, "c", "fullscreen"), Result<bool>(true));
  EXPECT_FALSE(read_bool_arg(json{{"fullscreen", "true"}}, "c", "fullscreen").has_value());
  EXPECT_FALSE(read_bool_arg(json::object(), "c", "fullscreen").has_value());
}

struct Sink {
  std::shared_ptr<detail::PendingReply> pending = std::make_shared<detail::PendingReply>();
  std::vector<std::pair<bool, std::string>> replies;
  std::mutex mutex;
  Sink() {
    pending->command = "do_it";
    pending->deliver = [this](bool ok, const std::string& error) {
      std::lock_guard lock(mutex);
      replies.emplace_back(ok, error);
    };
  }
};

TEST(Responder, TheFirstReplyIsTheOnlyOne) {
  Sink sink;
  {
    Responder r(sink.pending);
    r.reject("first");
    r.resolve();
    r.reject("third");
    sink.pending->handler_took();
  }
  ASSERT_EQ(sink.replies.size(), 1u);
  EXPECT_EQ(sink.replies[0], std::make_pair(false, std::string("first")));
}

TEST(Responder, ARepliesFromAnotherThreadAfterBeingMoved) {
  Sink sink;
  Responder r(sink.pending);
  std::thread worker([r = std::move(r)]() mutable { r.resolve(); });
  sink.pending->handler_took();
  worker.join();
  ASSERT_EQ(sink.replies.size(), 1u);
  EXPECT_TRUE(sink.replies[0].first);
}

TEST(Responder, DroppedAfterTheHandlerTookItAnswersWithAnError) {
  Sink sink;
  auto r = std::make_unique<Responder>(sink.pending);
  sink.pending->handler_took();
  EXPECT_TRUE(sink.replies.empty());
  r.reset();
  ASSERT_EQ(sink.replies.size(), 1u);
  EXPECT_EQ(sink.replies[0],
            std::make_pair(false, std::string("command do_it ended without a reply")));
}

TEST(Responder, DroppedByAHandlerThatDeclinedLeavesTheAnswerToTheShell) {
  Sink sink;
  { Responder r(sink.pending); }
  EXPECT_TRUE(sink.replies.empty());
  EXPECT_TRUE(sink.pending->send(false, "command do_it not found"));
  ASSERT_EQ(sink.replies.size(), 1u);
}

}  // namespace
}  // namespace orvane::shell
