#include "shell/gtk/main_queue.h"

namespace orvane::shell::gtk {

bool MainQueue::post(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  if (closed_) return false;
  tasks_.push_back(std::move(task));
  if (!scheduled_) {
    scheduled_ = true;
    g_idle_add_full(G_PRIORITY_DEFAULT, &MainQueue::drain, this, nullptr);
  }
  return true;
}

// One task per dispatch, the rest under a fresh source: a task that runs a nested loop
// (a blocking dialog) must not hold back the tasks posted after it.
gboolean MainQueue::drain(gpointer self) {
  auto* queue = static_cast<MainQueue*>(self);
  std::function<void()> task;
  {
    std::lock_guard lock(queue->mutex_);
    if (queue->tasks_.empty()) {
      queue->scheduled_ = false;
      return G_SOURCE_REMOVE;
    }
    task = std::move(queue->tasks_.front());
    queue->tasks_.pop_front();
    if (queue->tasks_.empty())
      queue->scheduled_ = false;
    else
      g_idle_add_full(G_PRIORITY_DEFAULT, &MainQueue::drain, queue, nullptr);
  }
  task();
  return G_SOURCE_REMOVE;
}

void MainQueue::close() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    dropped.swap(tasks_);
  }
}

bool MainQueue::closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

}  // namespace orvane::shell::gtk
