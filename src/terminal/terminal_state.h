#pragma once
// What the running terminal holds beside its windows: the server the main window was last
// opened on, the guards of the main window's opening, of its grant and of the setup
// submissions, the timings, and the update checker that the update tasks share. The application owns it: the program registers one with
// its application, and each part finds it through the application's handle.

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "base/url.h"
#include "shell/app.h"
#include "shell/facility.h"
#include "terminal/terminal_timings.h"

namespace orvane {

class UpdateChecker;

// Why the main window cannot open in an application built without a terminal state.
inline constexpr std::string_view kNoTerminalState = "the application has no terminal state";

class TerminalState : public shell::Facility {
 public:
  explicit TerminalState(const TerminalTimings& timings = {});
  std::string_view name() const override { return "terminal-state"; }

  // The address the main window was last opened on, for the page guard: none until the
  // first opening, then replaced on every opening and never emptied again.
  std::optional<Url> current_server_url() const;
  void set_current_server_url(const Url& url);

  // Held while a call builds the main window, so that a second call cannot slip in between
  // the look-up of "main" and the build. `begin` answers false while a call holds it.
  bool begin_main_window_opening() { return !main_window_opening_.exchange(true); }
  void end_main_window_opening() { main_window_opening_.store(false); }
  bool main_window_opening() const { return main_window_opening_.load(); }

  // True on the first call only: the server's pages get their grant once per application.
  bool first_remote_capability() { return !remote_capability_added_.exchange(true); }

  // Two setup submissions at once would each clear the pairing and rewrite server.txt, and
  // the saved address could end up naming a server whose main window never opened.
  std::mutex& submissions() { return submissions_; }

  // They may be changed while the application runs: the waiters and the monitor read them
  // before each wait.
  TerminalTimings timings() const;
  void set_timings(const TerminalTimings& timings);

  // Shared, not lent: the update tasks that hold it never end.
  std::shared_ptr<UpdateChecker> update_checker() const { return update_checker_; }

 private:
  mutable std::mutex mutex_;  // guards current_server_url_ and timings_
  std::optional<Url> current_server_url_;
  TerminalTimings timings_;
  std::atomic<bool> main_window_opening_{false};
  std::atomic<bool> remote_capability_added_{false};
  std::mutex submissions_;
  const std::shared_ptr<UpdateChecker> update_checker_;
};

// The application's terminal state, or null when it was built without one.
std::shared_ptr<TerminalState> terminal_state(const shell::AppHandle& app);

// The timings of the application's terminal state; the defaults when it has none.
TerminalTimings terminal_timings(const shell::AppHandle& app);

// The update checker of the application's terminal state; a checker of its own when it has
// none.
std::shared_ptr<UpdateChecker> update_checker(const shell::AppHandle& app);

}  // namespace orvane
