/*
 * Supplies an AppHandle backed by a core that holds only a context, an authority built from a
 * default AccessControl, the given facilities and one fixed argument. Queries about windows,
 * monitors and the loop answer empty, false or zero. Tasks for the main thread run synchronously.
 * Calls that would exit, restart or finish abort the process.
 */
#include "support/stand_in_app.h"

#include <cstdlib>
#include <string>

#include "shell/detail/app_core.h"

namespace orvane::test {
namespace {

class StandInCore : public shell::detail::AppCore {
 public:
  StandInCore(shell::AppContext context, std::vector<std::shared_ptr<shell::Facility>> facilities)
      : context_(std::move(context)),
        authority_(shell::AccessControl{}),
        facilities_(std::move(facilities)) {}

  const shell::AppContext& context() const override { return context_; }
  const std::vector<std::string>& args() const override { return args_; }
  // The task has already run on the calling thread when this returns, and success is reported
  // every time.
  Status run_on_main_thread(std::function<void()> task) override {
    task();
    return {};
  }
  bool on_main_thread() const override { return true; }
  // Every exit request is refused, so the code under test keeps running.
  bool request_exit(int, bool) override { return false; }
  void cleanup() override {}
  [[noreturn]] void exit_now(int) override { std::abort(); }
  [[noreturn]] void restart_now() override { std::abort(); }
  std::optional<shell::Window> window(std::string_view) override { return std::nullopt; }
  std::vector<shell::Window> windows() override { return {}; }
  Result<std::vector<shell::Monitor>> monitors() override { return std::vector<shell::Monitor>{}; }
  Status add_capability(const shell::Capability&) override { return {}; }
  const shell::Authority& authority() const override { return authority_; }
  const std::vector<std::shared_ptr<shell::Facility>>& facilities() const override {
    return facilities_;
  }
  bool loop_ended() const override { return false; }
  bool exiting() const override { return false; }
  Result<std::optional<shell::Monitor>> monitor_of(const shell::Window&) override {
    return std::nullopt;
  }
  const shell::CommandHandler& command_handler() const override { return handler_; }
  Status start(shell::RunEventCallback) override { return {}; }
  int run_until_exit() override { return 0; }
  void watch_exit_signals() override {}
  [[noreturn]] void finish() override { std::abort(); }
  // Making a window always fails, so code that needs one gets a failed Result instead of a window.
  Result<shell::Window> build_window(shell::detail::WindowSettings) override {
    return fail("no windows here");
  }

 private:
  shell::AppContext context_;
  shell::Authority authority_;
  std::vector<std::shared_ptr<shell::Facility>> facilities_;
  shell::CommandHandler handler_;
  // The only entry that args() reports, in the argv[0] position.
  std::vector<std::string> args_ = {"/opt/orvane/orvane-terminal"};
};

}  // namespace

shell::AppHandle stand_in_app(shell::AppContext context,
                              std::vector<std::shared_ptr<shell::Facility>> facilities) {
  // The handle is given shared ownership of the one core built here.
  return shell::AppHandle(std::make_shared<StandInCore>(std::move(context), std::move(facilities)));
}

}  // namespace orvane::test
