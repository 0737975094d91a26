#include "host_test_env.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>


namespace orvane::test {

FakeHostFolder::FakeHostFolder(fs::path folder, const SupervisorTimings& timings)
    : folder_(std::move(folder)) {
  fs::create_directories(folder_);
  // Overwriting lets a folder be reused; owner_all makes the copy executable.
  fs::copy_file(fake_host_program(), host(), fs::copy_options::overwrite_existing);
  fs::permissions(host(), fs::perms::owner_all);
  print_host_ = std::make_shared<PrintHost>(timings, executable_path());
}

FakeHostFolder::~FakeHostFolder() {
  print_host_->stop();
  EXPECT_TRUE(wait_until([this] { return print_host_->supervisors_alive() == 0; }))
      << "a supervisor did not end";
}

PrintHost::ExecutablePath FakeHostFolder::executable_path() const {
  // The lambda holds its own copy of the folder path, not a reference to this object.
  return [f = folder_] { return f / "orvane-terminal"; };
}

void FakeHostFolder::plan(const std::vector<std::string>& lines) const {
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  write_text(folder_ / "plan.txt", text);
}

fs::path FakeHostFolder::run_file(int run, const std::string& kind) const {
  return folder_ / ("run-" + std::to_string(run) + "." + kind);
}

bool FakeHostFolder::wait_for_run(int run) const {
  return wait_until([&] { return fs::exists(run_file(run, "stdin")); });
}

pid_t FakeHostFolder::pid_of(int run) const {
  // The leading "0" turns an empty read into 0 rather than a std::stol exception.
  return static_cast<pid_t>(std::stol("0" + read_text(run_file(run, "pid"))));
}

int FakeHostFolder::runs() const {
  int n = 0;
  while (fs::exists(run_file(n + 1, "claim"))) ++n;
  return n;
}

fs::path fake_host_program() { return ORVANE_FAKE_HOST; }

std::vector<pid_t> processes_with_environment(const std::string& entry,
                                              const fs::path& program) {
  std::vector<pid_t> found;
  std::error_code ignored;
  const fs::path wanted = program.empty() ? fs::path() : fs::canonical(program, ignored);
  for (const auto& process : fs::directory_iterator("/proc")) {
    const std::string name = process.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string environment = read_text(process.path() / "environ");
    // A zombie has no environment left, and is no running process either.
    std::size_t start = 0;
    while (start < environment.size()) {
      const std::size_t end = environment.find('\0', start);
      // The length end-start makes this an exact match of one whole entry, not a prefix match;
      // npos for the last entry covers the rest of the string.
      if (environment.compare(start, end - start, entry) == 0) {
        std::error_code error;
        if (wanted.empty() || fs::read_symlink(process.path() / "exe", error) == wanted) {
          found.push_back(static_cast<pid_t>(std::stol(name)));
        }
        break;
      }
      if (end == std::string::npos) break;
      start = end + 1;
    }
  }
  return found;
}

std::string mark_environment(const std::string& name) {
  static int calls = 0;
  // The pid and a per-process counter make each value unique, e.g. "NAME=4242-2" on the second
  // call.
  const std::string value = std::to_string(::getpid()) + "-" + std::to_string(++calls);
  ::setenv(name.c_str(), value.c_str(), 1);
  return name + "=" + value;
}

// Signal 0 only tests existence; a zombie still answers, and only ESRCH counts as gone.
bool process_gone(pid_t pid) { return pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH; }

std::vector<std::string> starting_with(const std::vector<std::string>& messages,
                                       const std::string& prefix) {
  std::vector<std::string> found;
  for (const auto& m : messages) {
    if (m.rfind(prefix, 0) == 0) found.push_back(m);
  }
  return found;
}

}  // namespace orvane::test
