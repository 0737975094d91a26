#pragma once
// Files with a chosen owner, for the tests of the machine-wide address file.
//
// The suite runs as root and as a normal user, who can hand a file to nobody else. So a file
// "of root" is the test's own file, looked at as root: at once when the test runs as root,
// else from a child in a user namespace where this user is uid 0. A file "of somebody else"
// is uid 1234's when the test runs as root, else the test user's own file.

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

namespace orvane::test {

inline bool running_as_root() { return ::geteuid() == 0; }

// The owner of a file that is not root's.
inline uid_t foreign_uid() { return running_as_root() ? 1234 : ::geteuid(); }

enum class Owner { Root, Foreign };

// Writes `bytes` to `path`, owned by root (as `as_root` sees it) or by somebody else.
inline void write_owned(const std::filesystem::path& path, const std::string& bytes,
                        Owner owner = Owner::Root) {
  std::ofstream(path, std::ios::binary) << bytes;
  if (running_as_root() && owner == Owner::Foreign) {
    EXPECT_EQ(::chown(path.c_str(), foreign_uid(), 0), 0) << path;
  }
}

namespace detail {

inline bool write_proc_file(const char* path, const std::string& text) {
  const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return ok;
}

}  // namespace detail

// Runs `body` where this user's files are root's: in this process as root, else in a forked
// child inside a user namespace that maps this user to uid 0 (the child's failures print as
// usual and fail the case). Answers why it could not run, for GTEST_SKIP.
inline std::optional<std::string> as_root(const std::function<void()>& body) {
  if (running_as_root()) {
    body();
    return std::nullopt;
  }
  constexpr int kNoNamespace = 77;
  const uid_t uid = ::getuid();
  const gid_t gid = ::getgid();
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    if (::unshare(CLONE_NEWUSER) != 0 ||
        !detail::write_proc_file("/proc/self/setgroups", "deny") ||
        !detail::write_proc_file("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !detail::write_proc_file("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
      std::fprintf(stderr, "user namespace: %s\n", std::strerror(errno));
      ::_exit(kNoNamespace);
    }
    body();
    std::fflush(nullptr);
    ::_exit(testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) {
    ADD_FAILURE() << "could not run the case in a child process";
    return std::nullopt;
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == kNoNamespace) {
    return "a normal user needs a user namespace to see its files as root's, and this system "
           "does not allow one (unshare(CLONE_NEWUSER) failed)";
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the case failed in its user namespace, where this user is uid 0 (see above)";
  return std::nullopt;
}

}  // namespace orvane::test
