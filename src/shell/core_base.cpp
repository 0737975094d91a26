#include "shell/core_base.h"

#include <atomic>
#include <chrono>
#include <system_error>
#include <utility>

#include "platform/own_process.h"
#include "shell/channel.h"
#include "shell/detail/main_thread.h"
#include "shell/window.h"

namespace orvane::shell::detail {

CoreBase::CoreBase(AppContext context, AppSettings settings)
    : context_(std::move(context)),
      settings_(std::move(settings)),
      authority_(context_.acl),
      args_(own_arguments().value_or(std::vector<std::string>())),
      main_thread_(std::this_thread::get_id()) {}

CoreBase::~CoreBase() = default;

Status CoreBase::run_on_main_thread(std::function<void()> task) {
  if (on_main_thread()) {
    if (loop_ended()) return fail("the event loop has ended");
    task();
    return {};
  }
  if (!post_to_main(std::move(task))) return fail("the event loop has ended");
  return {};
}

void CoreBase::run_beside_loop(std::function<void()> work) {
  if (!on_main_thread() || loop_ended()) {
    work();
    return;
  }
  std::atomic<bool> done{false};
  std::thread worker;
  try {
    worker = std::thread([&] {
      work();
      done.store(true);
      wake_loop();
    });
  } catch (const std::system_error&) {
    work();
    return;
  }
  // The next window's web process takes longer to start than even a quick answer takes to
  // come, so it starts at once, beside the work, whatever the work's length.
  warm_up();
  while (!done.load()) turn_loop();
  worker.join();
}

bool CoreBase::request_exit(int code, bool restart) {
  auto self = shared_from_this();
  auto posted =
      run_on_main_thread([self, code, restart] { self->handle_exit_request(code, restart); });
  return posted.has_value();
}

void CoreBase::handle_exit_request(std::optional<int> code, bool restart) {
  if (exiting_) return;
  exiting_ = true;
  exit_code_ = code.value_or(0);
  restart_ = restart;
  RunEvent event;
  event.kind = RunEventKind::ExitRequested;
  event.exit_code = code;
  event.restart = restart;
  // Nested loops (blocking dialogs) end first, or the main loop could not return.
  for (const auto& f : settings_.facilities) f->exit_requested();
  quit_loop();
  emit(event);
}

void CoreBase::emit(const RunEvent& event) {
  if (callback_) callback_(AppHandle(shared_from_this()), event);
}

Status CoreBase::start(RunEventCallback callback) {
  if (started_) return {};
  started_ = true;
  callback_ = std::move(callback);
  context_.pages.prepare();
  if (settings_.setup) {
    if (auto s = settings_.setup(AppHandle(shared_from_this())); !s) return s;
  }
  emit(RunEvent{RunEventKind::Ready, std::nullopt, std::nullopt, false});
  return {};
}

int CoreBase::run_until_exit() {
  if (!started_) {
    if (auto s = start({}); !s) return 1;
  }
  if (!exiting_) run_loop();
  close_main_queue();
  RunEvent event;
  event.kind = RunEventKind::Exit;
  event.exit_code = exit_code_;
  event.restart = restart_;
  emit(event);
  return exit_code_;
}

void CoreBase::cleanup_on_main() {
  cleaned_up_ = true;
  const auto& facilities = settings_.facilities;
  for (auto it = facilities.rbegin(); it != facilities.rend(); ++it) (*it)->cleanup();
  cleanup_platform();
}

void CoreBase::cleanup() {
  std::call_once(cleanup_once_, [this] {
    if (on_main_thread()) {
      cleanup_on_main();
      return;
    }
    // The clean-up may touch the display, which belongs to the main thread. When the loop is
    // gone, the system releases what is left as the process ends.
    auto self = shared_from_this();
    (void)call_on_main_status(*this, [self]() -> Status {
      self->cleanup_on_main();
      return {};
    });
  });
}

void CoreBase::finish() {
  if (restart_) CoreBase::restart_now();
  CoreBase::exit_now(exit_code_);
}

void CoreBase::exit_now(int code) {
  // The end runs on the main thread, as every other way out does: a loop left running
  // beside it would take the children's ends, which the end brings about, for crashes.
  if (!on_main_thread()) {
    auto self = shared_from_this();
    if (post_to_main([self, code] { self->exit_now(code); })) {
      for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
    }
  }
  cleanup();
  end_process(code);
}

void CoreBase::restart_now() {
  cleanup();
  exec_self(args_);
}

std::optional<Window> CoreBase::window(std::string_view label) {
  std::lock_guard lock(windows_mutex_);
  auto it = windows_.find(label);
  if (it == windows_.end()) return std::nullopt;
  return Window(it->second);
}

std::vector<Window> CoreBase::windows() {
  std::lock_guard lock(windows_mutex_);
  std::vector<Window> out;
  for (const auto& [label, ref] : windows_) out.emplace_back(ref);
  return out;
}

Status CoreBase::add_capability(const Capability& capability) {
  if (auto s = authority_.add_capability(capability); !s) return s;
  // The pages the new grants name get the bridge from their next document on, also in
  // windows that held no grant before.
  auto self = shared_from_this();
  (void)run_on_main_thread([self] {
    for (const Window& w : self->windows()) {
      const auto& ref = w.ref();
      if (ref->alive() && self->authority_.window_has_grants(ref->label))
        install_bridge_script(ref);
    }
  });
  return {};
}

Status CoreBase::register_window(const std::shared_ptr<WindowRef>& ref) {
  std::lock_guard lock(windows_mutex_);
  if (windows_.contains(ref->label))
    return fail(label_taken_text(ref->label));
  windows_.emplace(ref->label, ref);
  return {};
}

void CoreBase::window_event(const std::shared_ptr<WindowRef>& ref, const WindowEvent& event) {
  // After the clean-up the process is ending and its children with it (an exit from another
  // thread leaves the loop running meanwhile): a page whose web process ends then stays.
  if (cleaned_up_ && event.kind == WindowEventKind::WebProcessTerminated) return;
  // A listener may add listeners; walk a copy.
  auto listeners = ref->listeners;
  for (const auto& listener : listeners) listener(event);
  RunEvent run_event;
  run_event.kind = RunEventKind::WindowEvent;
  run_event.window_event = event;
  emit(run_event);
}

void CoreBase::window_destroyed(const std::shared_ptr<WindowRef>& ref) {
  bool none_left;
  {
    std::lock_guard lock(windows_mutex_);
    auto it = windows_.find(ref->label);
    if (it != windows_.end() && it->second == ref) windows_.erase(it);
    none_left = windows_.empty();
  }
  WindowEvent event;
  event.kind = WindowEventKind::Destroyed;
  event.label = ref->label;
  window_event(ref, event);
  ref->listeners.clear();
  ref->hooks = {};
  if (none_left && !loop_ended()) handle_exit_request(std::nullopt, false);
}

}  // namespace orvane::shell::detail
