#pragma once
// Child processes of the tests: started from a prepared argument list and environment,
// signalled and collected through a pidfd, and killed when dropped.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orvane::test {

using Environment = std::map<std::string, std::string>;
// Changes to an environment: a value sets the variable, none unsets it.
using EnvironmentChanges = std::map<std::string, std::optional<std::string>>;

// The test process's own environment, as a map to change, with `changes` made to it.
Environment current_environment(const EnvironmentChanges& changes = {});

struct SpawnOptions {
  std::vector<std::string> argv{};  // argv[0] is the program's path
  Environment env{};                // the child's whole environment
  std::filesystem::path working_dir = "/";
  std::optional<std::filesystem::path> output{};  // stdout and stderr appended here
  // Standard output on a pipe that read_line() reads; only stderr goes to `output` then.
  bool stdout_to_pipe = false;
};

// A child process, signalled and collected through a pidfd: a clean-up may collect every
// descendant at once, and a signal sent to the bare number of a child collected that way
// could reach whatever process has been given that number since.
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
  // Asks the child to end (SIGTERM) and kills it when it has not ended within `grace`.
  void terminate(std::chrono::milliseconds grace);
  // The next line of the child's piped output without its line feed; what is left of the
  // output when it ends or `timeout` passes first.
  std::string read_line(std::chrono::milliseconds timeout = std::chrono::seconds(30));

 private:
  void release();
  void signal(int number);

  pid_t pid_ = -1;
  int pidfd_ = -1;  // -1 on a kernel without pidfds: the bare number is used then
  int out_ = -1;    // the read end of the output pipe
  std::string buffered_;
  std::optional<int> status_;
};

// Runs a program to its end and answers its exit code (or -1 when it did not end within the
// time limit).
int run_to_end(const std::vector<std::string>& argv, const Environment& env,
               std::chrono::milliseconds timeout = std::chrono::seconds(30));

}  // namespace orvane::test
