#pragma once
// Closures handed to the main thread by other threads. Internal to src/shell/gtk.

#include <glib.h>

#include <deque>
#include <functional>
#include <mutex>

namespace orvane::shell::gtk {

// Closures handed to the main thread by other threads, run in order by the GLib loop.
class MainQueue {
 public:
  // false once closed.
  bool post(std::function<void()> task);
  // Stops taking tasks and drops the pending ones (their waiters see the drop).
  void close();
  bool closed() const;

 private:
  static gboolean drain(gpointer self);
  mutable std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
  bool scheduled_ = false;
  bool closed_ = false;
};

}  // namespace orvane::shell::gtk
