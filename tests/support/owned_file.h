#pragma once
// Files with a chosen owner, for the tests of the machine-wide address file and of the files
// the program keeps for its user.
//
// The suite runs as root and as a normal user, who can hand a file to nobody else. So a file
// "of root" is the test's own file, looked at as root: at once when the test runs as root,
// else from a child in a user namespace where this user is uid 0. A file "of somebody else"
// is uid 1234's when the test runs as root, else the test user's own file.
//
// A file that is not the running user's own (`with_foreign_owner`) is the test's file handed
// to nobody (65534) when the test runs as root. A normal user's child instead enters a user
// and a mount namespace where it is uid 0 and puts root's /etc/passwd (a folder: root's "/")
// in the file's place with a bind mount; the namespace shows root, whom it does not map, as
// the overflow uid. Only the entry's owner and mode are looked at, never its content.

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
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

constexpr int kNoNamespace = 77;

// Runs `body` in a forked child that has entered a user namespace (with the namespaces in
// `more`) where this user is uid 0; the child ends with what `body` answers. Answers the
// child's exit code (kNoNamespace when the system refused the namespace), or nothing when it
// could not be run at all, which fails the case.
inline std::optional<int> in_user_namespace(int more, const std::function<int()>& body) {
  const uid_t uid = ::getuid();
  const gid_t gid = ::getgid();
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    if (::unshare(CLONE_NEWUSER | more) != 0 ||
        !write_proc_file("/proc/self/setgroups", "deny") ||
        !write_proc_file("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !write_proc_file("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
      std::fprintf(stderr, "user namespace: %s\n", std::strerror(errno));
      ::_exit(kNoNamespace);
    }
    const int code = body();
    std::fflush(nullptr);
    ::_exit(code);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) {
    ADD_FAILURE() << "could not run the case in a child process";
    return std::nullopt;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

inline int case_result() { return testing::Test::HasFailure() ? 1 : 0; }

}  // namespace detail

// Runs `body` where this user's files are root's: in this process as root, else in a forked
// child inside a user namespace that maps this user to uid 0 (the child's failures print as
// usual and fail the case). Answers why it could not run, for GTEST_SKIP.
inline std::optional<std::string> as_root(const std::function<void()>& body) {
  if (running_as_root()) {
    body();
    return std::nullopt;
  }
  const auto code = detail::in_user_namespace(0, [&] {
    body();
    return detail::case_result();
  });
  if (code == detail::kNoNamespace) {
    return "a normal user needs a user namespace to see its files as root's, and this system "
           "does not allow one (unshare(CLONE_NEWUSER) failed)";
  }
  EXPECT_TRUE(!code || *code == 0)
      << "the case failed in its user namespace, where this user is uid 0 (see above)";
  return std::nullopt;
}

// Runs `body` while `path` (an existing file or folder of the test's) belongs to somebody
// else, with the uid that owner shows as; see the top of this file for how. Answers why it
// could not run, for GTEST_SKIP.
inline std::optional<std::string> with_foreign_owner(const std::filesystem::path& path,
                                                     const std::function<void(uid_t)>& body) {
  constexpr uid_t kNobody = 65534;
  if (running_as_root()) {
    EXPECT_EQ(::lchown(path.c_str(), kNobody, kNobody), 0) << path;
    body(kNobody);
    return std::nullopt;
  }
  struct stat own {};
  if (::lstat(path.c_str(), &own) != 0) {
    ADD_FAILURE() << path << " is not there to be given away";
    return std::nullopt;
  }
  const char* stand_in = S_ISDIR(own.st_mode) ? "/" : "/etc/passwd";
  constexpr int kNoMount = 78;
  const auto code = detail::in_user_namespace(CLONE_NEWNS, [&] {
    struct stat shown {};
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        // Recursive: a namespace may not bind a mount without the mounts locked beneath it.
        ::mount(stand_in, path.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0 ||
        ::lstat(path.c_str(), &shown) != 0 || shown.st_uid == ::geteuid()) {
      std::fprintf(stderr, "bind mount of %s: %s\n", stand_in, std::strerror(errno));
      return kNoMount;
    }
    body(shown.st_uid);
    return detail::case_result();
  });
  if (code == detail::kNoNamespace) {
    return "a normal user needs a user namespace to meet a file of somebody else's, and this "
           "system does not allow one (unshare(CLONE_NEWUSER) failed)";
  }
  if (code == kNoMount) {
    return std::string("a normal user meets a file of somebody else's as root's ") + stand_in +
           " mounted in its place, and this system refused the mount (see above)";
  }
  EXPECT_TRUE(!code || *code == 0)
      << "the case failed in its user namespace, with " << path << " somebody else's (see above)";
  return std::nullopt;
}

}  // namespace orvane::test
