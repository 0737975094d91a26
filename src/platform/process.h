#pragma once
// Child processes: started without a shell, fed on standard input, killed and waited for.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "base/result.h"

namespace orvane {

// Waits for the end of what a child wrote to a bounded log (see ChildOutput::bounded_file).
class OutputDrain {
 public:
  OutputDrain() = default;
  // True once every writer of the output is gone and all it wrote is in the file (at once
  // for outputs that have no copier); false when `timeout` passed first.
  bool wait(std::chrono::milliseconds timeout) const;

 private:
  struct Copier;
  explicit OutputDrain(std::shared_ptr<Copier> copier) : copier_(std::move(copier)) {}
  std::shared_ptr<Copier> copier_;
  friend class ChildOutput;
};

// Where a child's standard output and standard error go: one open file for both.
class ChildOutput {
 public:
  // Opens `file` for appending (created 0600 when missing).
  static Result<ChildOutput> append_to(const std::filesystem::path& file);
  static Result<ChildOutput> null_device();
  // Appends to `file` (created 0600 when missing) through a pipe that a thread of ours
  // copies, so that the file can be moved while the child runs: once it has grown past
  // `limit` bytes (at once when it already has), it is moved to `older` (replacing it) and a
  // new one is begun. The child never waits for the move. Only a regular file that has no
  // other name is written or moved, never through a link of either kind, and it is made the
  // owner's alone when it was open to others: anything else fails at once, and output that
  // finds something else put in its place later is lost.
  static Result<ChildOutput> bounded_file(const std::filesystem::path& file,
                                          const std::filesystem::path& older,
                                          std::uintmax_t limit);

  ChildOutput(ChildOutput&& other) noexcept;
  ChildOutput& operator=(ChildOutput&& other) noexcept;
  ~ChildOutput();

  OutputDrain drain() const { return drain_; }

 private:
  explicit ChildOutput(int fd, OutputDrain drain = {}) : fd_(fd), drain_(std::move(drain)) {}
  int fd_ = -1;
  OutputDrain drain_;
  friend class ChildProcess;
};

// A started child. Its exit code is the code it exited with, or 128 plus the number of the
// signal that ended it, as shells report it. The child leads a process group of its own,
// which `kill` ends whole; it gets SIGKILL when the thread that started it ends (and so when
// this process ends in any way, SIGKILL included), and the helpers of its group are ended
// too when this process ends.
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

  // Asks the system to end the child and every process of its group at once; a failure is
  // ignored. An ended child that is not yet collected still holds its group, so the call
  // also ends helpers that it left behind.
  void kill();
  // Waits without a time limit for the child's end and collects it.
  Result<uint32_t> wait();
  // Tells, without waiting and without collecting the child, whether it has ended: its exit
  // code when it has, none while it runs. Asking again gives the same answer.
  Result<std::optional<uint32_t>> ended() const;

 private:
  ChildProcess(pid_t pid, int input) : pid_(pid), input_(input) {}
  void release();
  void collect();
  pid_t pid_ = -1;
  int input_ = -1;
  bool collected_ = false;
};

uint32_t current_process_id();

// Starts, ahead of any child, the small program that ends our children's process groups when
// this process ends in any way: `orvane-reaper`, beside this program's executable. Without the
// call it starts with the first child; where it cannot be started, children outlive a
// program that is killed outright. Answers why it could not be started (its path and the
// system's reason), or nothing when it runs.
Status start_child_reaper();

}  // namespace orvane
