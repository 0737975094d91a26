#pragma once
// Child processes: started without a shell, fed on standard input, killed and waited for.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "base/result.h"

namespace orvane {

// Where a child's standard output and standard error go: one open file for both.
class ChildOutput {
 public:
  // Opens `file` for appending (created 0600 when missing).
  static Result<ChildOutput> append_to(const std::filesystem::path& file);
  static Result<ChildOutput> null_device();

  ChildOutput(ChildOutput&& other) noexcept;
  ChildOutput& operator=(ChildOutput&& other) noexcept;
  ~ChildOutput();

 private:
  explicit ChildOutput(int fd) : fd_(fd) {}
  int fd_ = -1;
  friend class ChildProcess;
};

// A started child. Its exit code is the code it exited with, or 128 plus the number of the
// signal that ended it, as shells report it.
class ChildProcess {
 public:
  // Starts `program` with no arguments and the caller's environment, in `working_dir`, with a
  // new pipe as its standard input and `output` as its standard output and error.
  static Result<ChildProcess> spawn(const std::filesystem::path& program,
                                    const std::filesystem::path& working_dir,
                                    const ChildOutput& output);

  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  // Closes the input and collects the child if it has ended; a running child is left running.
  ~ChildProcess();

  pid_t pid() const { return pid_; }

  // Writes every byte to the child's standard input; fails when the child closed its end.
  Status write_input(std::string_view bytes);
  void close_input();

  // Asks the system to end the child at once; a failure is ignored.
  void kill();
  // Waits without a time limit for the child's end and collects it.
  Result<uint32_t> wait();
  // Tells, without waiting and without collecting the child, whether it has ended: its exit
  // code when it has, none while it runs. Asking again gives the same answer.
  Result<std::optional<uint32_t>> ended() const;

 private:
  ChildProcess(pid_t pid, int input) : pid_(pid), input_(input) {}
  void release();
  pid_t pid_ = -1;
  int input_ = -1;
  bool collected_ = false;
};

uint32_t current_process_id();

}  // namespace orvane
