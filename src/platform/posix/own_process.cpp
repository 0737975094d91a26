#include "platform/own_process.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/own_children.h"
#include "platform/posix/fd.h"
#include "platform/posix/read_all.h"

namespace orvane {
namespace {

// Long enough for a child that answers to see the hang-up and end on its own.
constexpr std::chrono::milliseconds kChildrenGrace{1000};

// The executable's own path, so that the new image keeps the program's name (the name of
// /proc/self/exe would be "exe"); /proc/self/exe itself when the file was replaced or removed
// meanwhile, as an update does.
std::string own_executable() {
  char buffer[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return "/proc/self/exe";
  const std::string path(buffer, static_cast<std::size_t>(n));
  if (path.ends_with(" (deleted)") || ::access(path.c_str(), X_OK) != 0) return "/proc/self/exe";
  return path;
}

// Marked rather than closed, so that a failed exec still has them.
void keep_only_standard_descriptors() {
  if (::close_range(STDERR_FILENO + 1, ~0u, CLOSE_RANGE_CLOEXEC) == 0) return;
  // A kernel older than the flag: one by one.
  DIR* fds = ::opendir("/proc/self/fd");
  if (!fds) return;
  while (const dirent* item = ::readdir(fds)) {
    const int fd = std::atoi(item->d_name);
    if (fd > STDERR_FILENO && fd != ::dirfd(fds)) {
      const int flags = ::fcntl(fd, F_GETFD);
      if (flags >= 0) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    }
  }
  ::closedir(fds);
}

}  // namespace

Result<std::vector<std::string>> own_arguments() {
  const int fd = ::open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail("cannot open /proc/self/cmdline: " + posix::errno_text(errno));
  const posix::Fd owned(fd);
  const auto read = posix::read_all(fd);
  if (!read) return fail("cannot read /proc/self/cmdline: " + read.error().message);
  const std::string& data = *read;
  std::vector<std::string> args;
  std::size_t start = 0;
  while (start < data.size()) {
    std::size_t end = data.find('\0', start);
    if (end == std::string::npos) end = data.size();
    args.push_back(data.substr(start, end - start));
    start = end + 1;
  }
  return args;
}

void exec_self(const std::vector<std::string>& args) {
  std::fflush(stdout);
  std::fflush(stderr);
  end_own_children(kChildrenGrace);
  // The new image gets standard input, output and error only, whatever a library opened
  // without close-on-exec.
  keep_only_standard_descriptors();
  const std::string program = own_executable();
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  if (argv.empty()) argv.push_back(const_cast<char*>("orvane"));
  argv.push_back(nullptr);
  ::execv(program.c_str(), argv.data());
  _exit(0);
}

void end_process(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  end_own_children(kChildrenGrace);
  _exit(code);
}

}  // namespace orvane
