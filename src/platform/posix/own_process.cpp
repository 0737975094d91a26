#include "platform/own_process.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/posix/fd.h"
#include "platform/posix/read_all.h"

namespace orvane {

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
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  if (argv.empty()) argv.push_back(const_cast<char*>("orvane"));
  argv.push_back(nullptr);
  ::execv("/proc/self/exe", argv.data());
  _exit(0);
}

void end_process(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(code);
}

}  // namespace orvane
