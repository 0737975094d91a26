#pragma once
// What every back end's application core does alike: the run events, the exit requests, the
// window registry, the clean-up and the way out. A back end adds its loop, its main-thread
// queue, its monitors and its windows.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "shell/detail/app_core.h"

namespace orvane::shell::detail {

class CoreBase : public AppCore, public std::enable_shared_from_this<CoreBase> {
 public:
  // Made on the main thread.
  CoreBase(AppContext context, AppSettings settings);
  ~CoreBase() override;

  const AppContext& context() const override { return context_; }
  const std::vector<std::string>& args() const override { return args_; }
  Status run_on_main_thread(std::function<void()> task) override;
  bool on_main_thread() const override { return std::this_thread::get_id() == main_thread_; }
  void run_beside_loop(std::function<void()> work) override;
  bool exiting() const override { return exiting_; }
  bool request_exit(int code, bool restart) override;
  void cleanup() override;
  [[noreturn]] void exit_now(int code) override;
  [[noreturn]] void restart_now() override;
  std::optional<Window> window(std::string_view label) override;
  std::vector<Window> windows() override;
  Status add_capability(const Capability& capability) override;
  const Authority& authority() const override { return authority_; }
  const std::vector<std::shared_ptr<Facility>>& facilities() const override {
    return settings_.facilities;
  }
  const CommandHandler& command_handler() const override { return settings_.handler; }
  Status start(RunEventCallback callback) override;
  int run_until_exit() override;
  [[noreturn]] void finish() override;

  // What the back end reports of its windows (main thread): the window's listeners, then the
  // run event; a destroyed window leaves the registry, and the last one asks for the exit.
  void window_event(const std::shared_ptr<WindowRef>& ref, const WindowEvent& event);
  void window_destroyed(const std::shared_ptr<WindowRef>& ref);

 protected:
  // Fails when a window with the label exists.
  Status register_window(const std::shared_ptr<WindowRef>& ref);
  bool ephemeral() const { return settings_.ephemeral; }
  const MonitorSource& monitor_source() const { return settings_.monitors; }

 public:
  bool compositing() const { return settings_.compositing; }
  // Where the back end writes its fallbacks; may be empty.
  const LogSink& log_sink() const { return settings_.log; }

 protected:

  // The back end's loop (main thread). `quit_loop` makes a running `run_loop` return.
  virtual void run_loop() = 0;
  virtual void quit_loop() = 0;
  // Hands a task to the main thread from another thread; false once the queue is closed.
  virtual bool post_to_main(std::function<void()> task) = 0;
  // The loop has returned: the queue takes no more tasks and drops the pending ones.
  virtual void close_main_queue() = 0;
  // The back end's own clean-up, on the main thread after the facilities'.
  virtual void cleanup_platform() {}
  // One turn of the loop on the main thread, waiting for something to do; and a wake-up of
  // that wait from any thread.
  virtual void turn_loop() = 0;
  virtual void wake_loop() = 0;
  // Starts, the first time, what the next window will need, so that it gets ready while the
  // main thread waits beside the loop. Shows nothing.
  virtual void warm_up() {}

 private:
  void handle_exit_request(std::optional<int> code, bool restart);
  void emit(const RunEvent& event);
  void cleanup_on_main();

  AppContext context_;
  AppSettings settings_;
  RunEventCallback callback_;
  Authority authority_;
  std::vector<std::string> args_;
  std::thread::id main_thread_;

  std::mutex windows_mutex_;
  std::map<std::string, std::shared_ptr<WindowRef>, std::less<>> windows_;

  bool started_ = false;
  bool exiting_ = false;
  bool cleaned_up_ = false;  // main thread
  bool restart_ = false;
  int exit_code_ = 0;
  std::once_flag cleanup_once_;
};

}  // namespace orvane::shell::detail
