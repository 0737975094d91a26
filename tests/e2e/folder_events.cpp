/*
 * Collects one folder's inotify events into a growing list, in queue order. The constructor opens
 * a nonblocking queue and watches the folder. events() drains whatever has queued since the last
 * call and flags any overflow. first() searches the result by name and mask. If the watch fails,
 * the constructor records a test failure.
 */
#include "folder_events.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace e2e {

FolderEvents::FolderEvents(const std::filesystem::path& folder) {
  fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ < 0 || ::inotify_add_watch(fd_, folder.c_str(), IN_OPEN | IN_CREATE | IN_CLOSE_WRITE |
                                                              IN_MOVED_TO | IN_DELETE) < 0) {
    ADD_FAILURE() << "cannot watch " << folder << ": " << std::strerror(errno);
  }
}

FolderEvents::~FolderEvents() {
  if (fd_ >= 0) ::close(fd_);
}

const std::vector<FolderEvents::Event>& FolderEvents::events() {
  // Aligned so each record can be cast in place.
  alignas(inotify_event) char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = fd_ < 0 ? -1 : ::read(fd_, buffer, sizeof buffer);
    // Nonblocking, so once the queue is empty the read returns -1 and the drain stops.
    if (n <= 0) break;
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      if (event->mask & IN_Q_OVERFLOW) overflowed_ = true;
      events_.push_back({event->len > 0 ? std::string(event->name) : std::string(), event->mask});
      // Each record is its header plus len bytes of name and padding, so the next one starts right
      // after it.
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  // Lost events would make any order read from the rest a guess.
  EXPECT_FALSE(overflowed_) << "the folder's event queue overflowed";
  return events_;
}

std::optional<std::size_t> FolderEvents::first(const std::string& name, uint32_t mask) {
  const auto& all = events();
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (all[i].name == name && (all[i].mask & mask) != 0) return i;
  }
  return std::nullopt;
}

}  // namespace e2e
