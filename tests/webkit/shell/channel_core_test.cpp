// The command channel's checks without a web view: a stand-in window record logs what the
// channel asks of its back end, and a stand-in message logs which of its parts are read.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/channel.h"
#include "shell/command.h"
#include "shell/detail/app_core.h"

namespace orvane::shell {
namespace {

// An AppCore with no windows, no monitors and a default access control, whose only real work is
// handing commands to the given handler; the exit, restart and finish paths abort.
class StandInCore final : public detail::AppCore {
 public:
  explicit StandInCore(CommandHandler handler)
      : authority_(AccessControl{}), handler_(std::move(handler)) {}

  const AppContext& context() const override { return context_; }
  const std::vector<std::string>& args() const override { return args_; }
  // Runs the task at once, so handlers and replies complete inside channel_message and tests can
  // check them right after a post.
  Status run_on_main_thread(std::function<void()> task) override {
    task();
    return {};
  }
  bool on_main_thread() const override { return true; }
  bool loop_ended() const override { return false; }
  bool exiting() const override { return false; }
  bool request_exit(int, bool) override { return false; }
  void cleanup() override {}
  [[noreturn]] void exit_now(int) override { std::abort(); }
  [[noreturn]] void restart_now() override { std::abort(); }
  std::optional<Window> window(std::string_view) override { return std::nullopt; }
  std::vector<Window> windows() override { return {}; }
  Result<std::vector<Monitor>> monitors() override { return std::vector<Monitor>{}; }
  Result<std::optional<Monitor>> monitor_of(const Window&) override { return std::nullopt; }
  Status add_capability(const Capability&) override { return {}; }
  const Authority& authority() const override { return authority_; }
  const std::vector<std::shared_ptr<Facility>>& facilities() const override {
    return facilities_;
  }
  const CommandHandler& command_handler() const override { return handler_; }
  Status start(RunEventCallback) override { return {}; }
  int run_until_exit() override { return 0; }
  void watch_exit_signals() override {}
  [[noreturn]] void finish() override { std::abort(); }
  // Any attempt to build a window fails.
  Result<Window> build_window(detail::WindowSettings) override { return fail("no windows"); }

 private:
  AppContext context_;
  std::vector<std::string> args_;
  Authority authority_;
  std::vector<std::shared_ptr<Facility>> facilities_;
  CommandHandler handler_;
};

// Carries its source so remove_user_script can find which installed entry to erase.
struct LoggedScript final : detail::UserScript {
  explicit LoggedScript(std::string s) : source(std::move(s)) {}
  std::string source;
};

// Keeps the installed scripts in order and every script evaluated in the page.
struct StandInWindow final : detail::WindowRef {
  // alive() reports this; tests clear it to stand for a window that has gone away.
  bool open = true;
  std::vector<std::string> installed;  // sources, in the view's order
  std::vector<std::string> steps;      // "add", "remove"
  std::vector<std::string> evaluated;
  std::vector<std::string> handlers;

  bool alive() const override { return open; }
  void show() override {}
  void close() override {}
  void maximize() override {}
  void move(PhysicalPosition) override {}
  void set_title(const std::string&) override {}
  void set_fullscreen(bool) override {}
  void evaluate(const std::string& script) override { evaluated.push_back(script); }
  void load(const std::string&) override {}
  // Logs an "add" and records the source; the second argument is ignored.
  std::unique_ptr<detail::UserScript> add_user_script(const std::string& source,
                                                      const std::vector<std::string>*) override {
    steps.push_back("add");
    installed.push_back(source);
    return std::make_unique<LoggedScript>(source);
  }
  // The cast relies on each script handed back here having come from add_user_script above; every
  // installed entry with an equal source is erased.
  void remove_user_script(const detail::UserScript& script) override {
    steps.push_back("remove");
    const auto& source = static_cast<const LoggedScript&>(script).source;
    std::erase(installed, source);
  }
  void register_message_handler(const char* name) override { handlers.push_back(name); }
  // Stands for the script expression a page would call to post to the named handler.
  std::string message_poster(const char* name) const override {
    return std::string("window.post_") + name;
  }
};

// A posted array of strings and numbers; `read` lists each part the channel looked at.
struct Part {
  std::optional<std::string> text;
  std::optional<double> number;
  // Lets a one-character text report a huge length, so the size limits are tested without building
  // large strings.
  std::optional<std::size_t> claimed_length;  // a length the value claims, instead of its own
};

class LoggedMessage final : public detail::ChannelMessage {
 public:
  explicit LoggedMessage(std::vector<Part> parts) : parts_(std::move(parts)) {}
  mutable std::vector<std::string> read;

  bool is_array() const override { return true; }
  // Logs the read before checking; parts past the end or without text yield no length.
  std::optional<std::size_t> string_length(std::size_t i) const override {
    read.push_back("length " + std::to_string(i));
    if (i >= parts_.size() || !parts_[i].text) return std::nullopt;
    return parts_[i].claimed_length.value_or(parts_[i].text->size());
  }
  // A text part has no number, so this yields nullopt for it as well as for an index past the end.
  std::optional<double> number(std::size_t i) const override {
    read.push_back("number " + std::to_string(i));
    if (i >= parts_.size()) return std::nullopt;
    return parts_[i].number;
  }
  // at() and value() throw for a missing or non-text part; the logs show the channel asks for a
  // length before it reads a text.
  std::string text(std::size_t i) const override {
    read.push_back("text " + std::to_string(i));
    return parts_.at(i).text.value();
  }

 private:
  std::vector<Part> parts_;
};

// A message with a way back of its own, as a back end that answers messages gives it.
struct LoggedReply final : detail::ChannelReply {
  std::vector<std::string>* sent;
  explicit LoggedReply(std::vector<std::string>* s) : sent(s) {}
  // Records "ok" or "error:" followed by the message, so tests can read what came back through the
  // message instead of through the page.
  void send(bool ok, const std::string& error) override {
    sent->push_back(ok ? "ok" : "error:" + error);
  }
};

class AnswerableMessage final : public detail::ChannelMessage {
 public:
  AnswerableMessage(LoggedMessage message, std::vector<std::string>* sent)
      : message_(std::move(message)), sent_(sent) {}
  // Shows whether the channel asked for the way back at all, which it does only once the key has
  // matched.
  mutable bool reply_taken = false;

  bool is_array() const override { return message_.is_array(); }
  std::optional<std::size_t> string_length(std::size_t i) const override {
    return message_.string_length(i);
  }
  std::optional<double> number(std::size_t i) const override { return message_.number(i); }
  std::string text(std::size_t i) const override { return message_.text(i); }
  // Each call gives a fresh reply object, all logging into the same shared list.
  std::shared_ptr<detail::ChannelReply> reply() const override {
    reply_taken = true;
    return std::make_shared<LoggedReply>(sent_);
  }

 private:
  LoggedMessage message_;
  std::vector<std::string>* sent_;
};

Part text(std::string s) { return Part{std::move(s), std::nullopt, std::nullopt}; }
Part number(double n) { return Part{std::nullopt, n, std::nullopt}; }
// The single-character text "x" claiming a length of claimed.
Part huge(std::size_t claimed) { return Part{std::string("x"), std::nullopt, claimed}; }

struct Channel {
  std::shared_ptr<StandInWindow> window = std::make_shared<StandInWindow>();
  std::vector<std::string> commands;
  std::optional<Responder> held;

  Channel() {
    window->label = "main";
    window->committed_uri = "https://example.com/app";
    // The handler captures this, so a Channel must stay where it was built; a copy would still log
    // into the original.
    window->core = std::make_shared<StandInCore>([this](Command command) {
      commands.push_back(command.name());
      if (command.name() == "hold") held.emplace(std::move(command.responder()));
      else command.responder().resolve();
      return true;
    });
    // Installs the bridge script with the first issued key before any test step.
    detail::install_bridge_script(window);
  }

  // The key handed out most recently.
  std::string issued_key() const { return window->channel.issued.back(); }

  // The bridge of the shown document reports its key.
  void bind() {
    // Bind marks a new document as committed, then reports the latest key with id 0, which makes
    // it channel.secret.
    detail::bridge_document_committed(*window);
    post({text(issued_key()), number(0)});
  }

  std::vector<std::string> post(std::vector<Part> parts) {
    LoggedMessage message(std::move(parts));
    // Returns the list of parts the channel read, in order, for tests to compare.
    detail::channel_message(window, message);
    return message.read;
  }

  std::string last_reply() const {
    // Replies without a way back of their own are evaluated in the page, so the last evaluated
    // script is the last reply.
    return window->evaluated.empty() ? std::string() : window->evaluated.back();
  }
};

TEST(ChannelCore, TheHandlerIsRegisteredOnceAndABridgeReplacesTheOldOneOnlyAfterItIsIn) {
  Channel c;
  EXPECT_EQ(c.window->handlers, std::vector<std::string>{"orvane"});
  ASSERT_EQ(c.window->installed.size(), 1u);
  EXPECT_NE(c.window->installed[0].find(c.issued_key()), std::string::npos);

  detail::install_bridge_script(c.window);  // new grants: the same key, a fresh script
  EXPECT_EQ(c.window->handlers.size(), 1u);
  detail::bridge_navigation_starts(*c.window);  // a new key for the next document
  // Construction adds one script; a reinstall adds the fresh one before removing the old; the
  // start of a navigation does the same, leaving one script installed.
  EXPECT_EQ(c.window->steps, (std::vector<std::string>{"add", "add", "remove", "add", "remove"}));
  ASSERT_EQ(c.window->installed.size(), 1u);
  EXPECT_NE(c.window->installed[0].find(c.issued_key()), std::string::npos);
}

TEST(ChannelCore, BeforeTheKeyMatchesNothingButTheKeyAndTheIdIsRead) {
  Channel c;
  c.bind();
  // Thirty-two characters, the same length as a real key, so the channel does read it; the log
  // shows it then reads only the id and stops.
  std::string wrong(32, 'a');
  for (const auto& id : {number(7), number(0), text("7")}) {
    auto read = c.post({text(wrong), id, text("anything"), text("{}")});
    EXPECT_EQ(read, (std::vector<std::string>{"length 0", "text 0", "number 1"}));
  }
  // A key of another length is not even converted.
  EXPECT_EQ(c.post({text("short"), number(7), text("x"), text("{}")}),
            std::vector<std::string>{"length 0"});
  EXPECT_TRUE(c.commands.empty());
  EXPECT_TRUE(c.window->evaluated.empty());
}

TEST(ChannelCore, OnlyAKeyHandedOutAndNotReportedBeforeBindsTheDocument) {
  Channel c;
  const std::string first = c.issued_key();
  detail::bridge_document_committed(*c.window);
  // A key of the right length that was never handed out does not bind.
  c.post({text(std::string(32, 'b')), number(0)});
  EXPECT_TRUE(c.window->channel.secret.empty());
  c.post({text(first), number(0)});
  EXPECT_EQ(c.window->channel.secret, first);
  // Bound, the key is used up: the next document gets another one.
  EXPECT_NE(c.issued_key(), first);
  detail::bridge_document_committed(*c.window);
  // A key that already bound a document does not bind the next one.
  c.post({text(first), number(0)});
  EXPECT_TRUE(c.window->channel.secret.empty());
}

TEST(ChannelCore, TheLengthsRefuseAnOversizedMessageBeforeItIsConverted) {
  struct Case {
    const char* what;
    std::vector<Part> tail;  // command and arguments
    std::vector<std::string> converted;
    std::string refusal;
  };
  // 1048576 is 1024 * 1024 bytes.
  const std::string limit = " refused: its message is larger than the limit of 1048576 bytes (1 MiB)";
  // The name and the arguments count together: "save" is 4 characters, so 4 + 1,048,572 =
  // 1,048,576 passes the limit, while 4 + 1,048,576 = 1,048,580 is refused after only the name was
  // converted; a name of 2,000,000 is refused before any text is read.
  const std::vector<Case> cases = {
      {"a long name", {huge(2'000'000), text("{}")}, {}, "(a name of 2000000 characters)" + limit},
      {"long arguments", {text("save"), huge(1024 * 1024)}, {"text 2"}, "save" + limit},
      {"exactly at the limit", {text("save"), huge(1024 * 1024 - 4)}, {"text 2", "text 3"}, ""},
  };
  for (const auto& k : cases) {
    Channel c;
    c.bind();
    // Key and id take parts 0 and 1, so the command name is part 2 and its arguments part 3.
    std::vector<Part> parts = {text(c.window->channel.secret), number(3)};
    parts.insert(parts.end(), k.tail.begin(), k.tail.end());
    auto read = c.post(parts);
    std::vector<std::string> converted;
    for (const auto& r : read)
      if (r.starts_with("text ") && r != "text 0") converted.push_back(r);
    EXPECT_EQ(converted, k.converted) << k.what;
    if (!k.refusal.empty()) {
      EXPECT_NE(c.last_reply().find(k.refusal), std::string::npos) << k.what << c.last_reply();
      EXPECT_TRUE(c.commands.empty()) << k.what;
    }
  }
}

TEST(ChannelCore, BadIdsAndArgumentsAreDroppedOrAnsweredWithTheShellsTexts) {
  Channel c;
  c.bind();
  const std::string key = c.window->channel.secret;
  // Negative, fractional and 2^53 ids are dropped without any reply; 2^53 is past where every
  // integer is exactly representable as a double.
  for (double id : {-1.0, 1.5, 9007199254740992.0}) {
    c.post({text(key), number(id), text("save"), text("{}")});
  }
  EXPECT_TRUE(c.window->evaluated.empty());
  c.post({text(key), number(4), text("save"), text("{not json")});
  EXPECT_NE(c.last_reply().find("command save: its arguments are no JSON text"), std::string::npos);
  // No grant was given, so the refusal names the window and the origin taken from committed_uri.
  c.post({text(key), number(5), text("core:window|set_fullscreen"), text("{\"fullscreen\":true}")});
  EXPECT_NE(c.last_reply().find("command core:window|set_fullscreen not allowed on window "
                                "\\\"main\\\" for a page of https://example.com"),
            std::string::npos)
      << c.last_reply();
  EXPECT_TRUE(c.commands.empty());
  c.post({text(key), number(6), text("save"), text("{}")});
  EXPECT_EQ(c.commands, std::vector<std::string>{"save"});
  // The success reply carries the call's id 6, a true flag and a null value.
  EXPECT_NE(c.last_reply().find(", 6, true, null"), std::string::npos) << c.last_reply();
}

TEST(ChannelCore, AReplyGoesOnlyToTheDocumentThatAsked) {
  Channel c;
  c.bind();
  c.post({text(c.window->channel.secret), number(1), text("hold"), text("null")});
  ASSERT_TRUE(c.held);
  c.bind();  // another document, with another key
  // The held call belonged to the previous document, so resolving it after a new bind evaluates
  // nothing.
  c.held->resolve();
  EXPECT_TRUE(c.window->evaluated.empty());

  c.post({text(c.window->channel.secret), number(2), text("hold"), text("null")});
  c.window->open = false;  // the window is gone
  // A closed window drops a reply too.
  c.held->resolve();
  EXPECT_TRUE(c.window->evaluated.empty());
}

TEST(ChannelCore, AMessageWithItsOwnWayBackIsAnsweredThereAndOnlyForItsDocument) {
  Channel c;
  c.bind();
  std::vector<std::string> sent;
  auto post = [&](std::vector<Part> parts) {
    // With its own way back, a reply goes through sent rather than being evaluated in the page.
    AnswerableMessage message(LoggedMessage(std::move(parts)), &sent);
    detail::channel_message(c.window, message);
    return message.reply_taken;
  };
  const std::string key = c.window->channel.secret;
  // Without the key, the message is never answered.
  EXPECT_FALSE(post({text(std::string(32, 'c')), number(1), text("save"), text("{}")}));
  EXPECT_TRUE(post({text(key), number(2), text("save"), text("{}")}));
  EXPECT_TRUE(post({text(key), number(3), text("save"), text("{broken")}));
  EXPECT_TRUE(post({text(key), number(4), text("core:window|set_fullscreen"), text("{}")}));
  // The bad JSON and the refused command are answered here, each with the same texts the page
  // would have got.
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0], "ok");
  EXPECT_EQ(sent[1], "error:command save: its arguments are no JSON text");
  EXPECT_TRUE(sent[2].starts_with("error:command core:window|set_fullscreen not allowed"))
      << sent[2];
  EXPECT_TRUE(c.window->evaluated.empty());

  // A held call of a document that is gone is answered nowhere.
  EXPECT_TRUE(post({text(key), number(5), text("hold"), text("null")}));
  ASSERT_TRUE(c.held);
  c.bind();
  c.held->resolve();
  // After the rebind, the held call's document is gone, so its resolve reaches neither the reply
  // list nor the page.
  EXPECT_EQ(sent.size(), 3u);
  EXPECT_TRUE(c.window->evaluated.empty());
}

}  // namespace
}  // namespace orvane::shell
