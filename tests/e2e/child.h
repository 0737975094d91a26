#pragma once
// Child processes of the end-to-end tests, and the clean-up that leaves none behind.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/read_line.h"

namespace e2e {

using Environment = std::map<std::string, std::string>;

// The test process's own environment, as a map to change.
Environment current_environment();

struct SpawnOptions {
  std::vector<std::string> argv;  // argv[0] is the program's path
  Environment env;
  std::filesystem::path working_dir = "/";
  std::optional<std::filesystem::path> output;  // stdout and stderr appended here
  int stdout_pipe = -1;  // when >= 0, the write end that becomes the child's stdout
  int keep_fd = -1;      // one more descriptor the child inherits under the same number
};

// A child process, signalled and collected through a pidfd: the clean-up collects every
// descendant at once (kill_descendants), and a signal sent to the bare number of a child
// collected that way could reach whatever process has been given that number since.
class Child {
 public:
  static Child spawn(const SpawnOptions& options);
  Child() = default;
  Child(Child&& other) noexcept;
  Child& operator=(Child&& other) noexcept;
  ~Child();  // kills and collects a child that still runs

  pid_t pid() const { return pid_; }
  bool valid() const { return pid_ > 0; }
  // The exit code (128 + signal for a signal), once the child has ended within `timeout`.
  std::optional<int> wait_exit(std::chrono::milliseconds timeout);
  bool running();
  void kill();

 private:
  pid_t pid_ = -1;
  int pidfd_ = -1;  // -1 on a kernel without pidfds: the bare number is used then
  std::optional<int> status_;
};

using orvane::test::read_line;

// Runs a helper program to its end and answers its exit code (or -1 when it did not end
// within the time limit).
int run_to_end(const std::vector<std::string>& argv, const Environment& env,
               std::chrono::milliseconds timeout = std::chrono::seconds(30));

// Makes this process the reaper of its orphaned descendants, so that a program which
// starts itself again stays within reach of the test.
void become_subreaper();
// The process ids of every live descendant of this process.
std::vector<pid_t> descendants();
// The state letter of a process or thread ('R', 'S', 'Z', ...) from its /proc stat file; '?'
// when it cannot be read.
char state_in(const std::string& stat_file);
// Whether `pid` names a live process (a zombie counts as ended).
bool process_alive(pid_t pid);
// The command line of a process, its arguments joined by spaces, or empty.
std::string command_line(pid_t pid);
// Kills every descendant and collects them. A number is signalled only while a pidfd holds
// its process and that process is still a descendant.
void kill_descendants();

}  // namespace e2e
