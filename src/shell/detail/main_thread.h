#pragma once
// Calls that must run on the main thread, made from any thread.

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "base/result.h"
#include "shell/detail/app_core.h"
#include "shell/detail/window_ref.h"

namespace orvane::shell::detail {

// Runs `fn` on the main thread and hands its result back: at once on the main thread,
// otherwise posted and waited for. Fails when the loop has ended or dropped the request.
template <class T>
Result<T> call_on_main(AppCore& core, std::function<Result<T>()> fn) {
  if (core.on_main_thread()) {
    if (core.loop_ended()) return fail("the event loop has ended");
    return fn();
  }
  struct Call {
    std::mutex mutex;
    std::condition_variable cv;
    std::optional<Result<T>> value;
    void set(Result<T> v) {
      std::lock_guard lock(mutex);
      if (!value) value = std::move(v);
      cv.notify_all();
    }
  };
  // Completes the call with a failure when the queue drops the task unrun.
  struct Completer {
    std::shared_ptr<Call> call;
    std::function<Result<T>()> fn;
    ~Completer() { call->set(fail("the event loop dropped the request")); }
  };
  auto call = std::make_shared<Call>();
  // Braces, not make_shared: an aggregate built with parentheses is beyond some compilers.
  auto completer = std::shared_ptr<Completer>(new Completer{call, std::move(fn)});
  Status posted = core.run_on_main_thread([completer] { completer->call->set(completer->fn()); });
  completer.reset();
  if (!posted) return fail("the event loop has ended");
  std::unique_lock lock(call->mutex);
  call->cv.wait(lock, [&] { return call->value.has_value(); });
  return std::move(*call->value);
}

inline Status call_on_main_status(AppCore& core, std::function<Status()> fn) {
  auto r = call_on_main<bool>(core, [fn = std::move(fn)]() -> Result<bool> {
    if (auto s = fn(); !s) return std::unexpected(s.error());
    return true;
  });
  if (!r) return std::unexpected(r.error());
  return {};
}

// Fire-and-forget on the main thread for a window that may be gone by then; on the main
// thread it runs at once and fails for a destroyed window.
Status post_to_window(const std::shared_ptr<WindowRef>& ref,
                      std::function<Status(WindowRef& ref)> op);

}  // namespace orvane::shell::detail
