// The page commands from the real program: the fake shop's till page pairs, unpairs and
// exits the terminal, and pages that are not the server's own cannot.

#include "registration/registration.h"
#include "pairing.h"
#include "terminal_test.h"

namespace e2e {
namespace {

using nlohmann::json;

const std::string& kRecord = kPairingRecord;

class PageCommandsEndToEnd : public TerminalTest {
 protected:
  static std::string till(const FakeShop& shop) { return shop.origin() + "/till"; }
  void pair_with(const FakeShop& shop) { e2e::pair_with(sandbox_, shop); }
  fs::path host_run_file(int run, const std::string& kind) const {
    return e2e::host_run_file(sandbox_, run, kind);
  }
  pid_t host_pid(int run) const { return e2e::host_pid(sandbox_, run); }
  bool host_started(int run) {
    return wait_until([&] { return fs::exists(host_run_file(run, "stdin")); }, 60s, kLookEvery);
  }
  // Starts the program on the till page of `shop` and waits until the page has loaded.
  void start_on_till(FakeShop& shop) {
    write_file(sandbox_.server_txt(), till(shop));
    start();
    ASSERT_FALSE(wait_observation(shop).is_null()) << "the till page never reported";
  }
  // Has the till page of `shop` call `command` and answers the outcome it reported.
  json call(FakeShop& shop, const std::string& command, const json& args) {
    const int id = ++calls_;
    shop.queue({{"id", id}, {"command", command}, {"args", args}});
    json outcome;
    wait_until(
        [&] {
          for (auto& seen : shop.observed()) {
            if (seen.is_object() && seen.value("call", 0) == id) {
              outcome = seen;
              outcome.erase("call");
              return true;
            }
          }
          return false;
        },
        60s, kLookEvery);
    return outcome;
  }

  int calls_ = 0;
};

TEST_F(PageCommandsEndToEnd, TheTillPairsThePrintHostStartsWithTheRecordAndUnpairingStopsIt) {
  FakeShop shop;
  start_on_till(shop);
  // The record as the SPA may send it: other order, spacing and a member of its own.
  const json sent = json::parse(
      R"({ "token": "tok-9", "extra": true, "name": "Till 9", "serverUrl": "http://x/" })");
  EXPECT_EQ(call(shop, "terminal_registration_set", {{"registration", sent.dump(2)}}),
            (json{{"ok", true}}));
  ASSERT_TRUE(host_started(1)) << "the print host never read its launch record";
  EXPECT_EQ(
      read_text(host_run_file(1, "stdin")),
      R"({"parentPid":)" + std::to_string(terminal_.pid()) +
          R"(,"registration":{"name":"Till 9","serverUrl":"http://x/","token":"tok-9"},"serverUrl":")" +
          till(shop) + R"(","shellVersion":")" + kVersion + "\"}\n");
  EXPECT_TRUE(sandbox_.log_has("] registration stored by the SPA\n"));
  EXPECT_TRUE(fs::exists(sandbox_.registration_dat()));
  const pid_t host = host_pid(1);

  EXPECT_EQ(call(shop, "terminal_registration_set", {{"registration", nullptr}}),
            (json{{"ok", true}}));
  EXPECT_FALSE(process_alive(host));
  EXPECT_FALSE(fs::exists(sandbox_.registration_dat()));
  EXPECT_TRUE(sandbox_.log_has("] host: print host stopped\n"));
  EXPECT_TRUE(sandbox_.log_has("] registration cleared (the SPA unpaired)\n"));
  EXPECT_TRUE(terminal_.running());
}

TEST_F(PageCommandsEndToEnd, TerminalExitEndsTheProgramWithZeroAndLeavesNoPrintHost) {
  FakeShop shop;
  pair_with(shop);
  start_on_till(shop);
  ASSERT_TRUE(host_started(1));
  const pid_t host = host_pid(1);

  // The reply may never reach the page: the program ends first.
  shop.queue({{"id", 1}, {"command", "terminal_exit"}, {"args", json::object()}});
  EXPECT_EQ(terminal_.wait_exit(60s), std::optional<int>(0));
  EXPECT_FALSE(process_alive(host));
  EXPECT_TRUE(sandbox_.log_has("] terminal_exit: the user exited from the Home screen\n"));
  EXPECT_TRUE(wait_until([&] { return program_processes().empty(); }, 30s, kLookEvery))
      << "left behind: " << program_processes().size() << " processes";
}

TEST_F(PageCommandsEndToEnd, AFrameOfAnotherOriginCannotPairOrExitAndMainRefusesAForeignPage) {
  FakeShop shop, other;
  pair_with(shop);
  start_on_till(shop);
  ASSERT_TRUE(host_started(1));
  const pid_t host = host_pid(1);
  const std::string pairing = read_text(sandbox_.registration_dat());

  // A frame of another origin inside the till page has no bridge; the message handler
  // without the bridge's key is no way round it.
  shop.queue({{"iframe", till(other)}});
  ASSERT_FALSE(wait_observation(other).is_null()) << "the frame never loaded";
  EXPECT_EQ(call(other, "terminal_registration_set", {{"registration", nullptr}}),
            (json{{"bridge", false}}));
  EXPECT_EQ(call(other, "terminal_exit", json::object()), (json{{"bridge", false}}));
  // The till page itself is still heard, after the frame's messages.
  EXPECT_EQ(call(shop, "terminal_registration_set", {{"registration", "pairing=1"}}),
            (json{{"ok", false}, {"error", "registration is not JSON"}}));

  // The till page cannot take window "main" to the other shop: the navigation is refused
  // and the till page stays, still heard.
  shop.queue({{"navigate", till(other)}});
  ASSERT_TRUE(wait_log("] main window navigation refused: " + other.origin() + "\n"));
  EXPECT_EQ(call(shop, "terminal_registration_set", {{"registration", "pairing=1"}}),
            (json{{"ok", false}, {"error", "registration is not JSON"}}));
  // Only window "main" gets the terminal's global: no page of the other shop ever had it.
  for (const auto& seen : other.observed())
    EXPECT_FALSE(seen.is_object() && seen.value("present", false)) << seen;

  EXPECT_EQ(read_text(sandbox_.registration_dat()), pairing);
  EXPECT_TRUE(process_alive(host));
  EXPECT_TRUE(terminal_.running());
  EXPECT_FALSE(sandbox_.log_has("registration cleared"));
  EXPECT_FALSE(sandbox_.log_has("terminal_exit: "));
}

}  // namespace
}  // namespace e2e
