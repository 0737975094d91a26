#pragma once
// Small helpers shared by the Linux implementations of the platform interfaces.

#include <unistd.h>

#include <string>
#include <system_error>
#include <utility>

namespace orvane::posix {

// The system's text for an errno value (thread-safe, unlike strerror).
inline std::string errno_text(int error) { return std::generic_category().message(error); }

// Owns one descriptor and closes it at the end of its scope.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Hands the descriptor to the caller, who closes it.
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

}  // namespace orvane::posix
