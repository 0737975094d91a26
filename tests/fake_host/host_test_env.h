#pragma once
// Helpers of the tests that run the stand-in print host: the stand-in placed as orvane-host,
// and waiting on its files. The private home, whole files and waiting come along with them.

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/print_host.h"
#include "support/files.h"
#include "support/private_home.h"
#include "support/wait.h"

namespace orvane::test {

namespace fs = std::filesystem;

// `folder` holding the stand-in as orvane-host, and a print host of its own, built with
// `timings` and the shell's own path pointed into the folder. At the end the print host is
// stopped and every supervisor has ended.
class FakeHostFolder {
 public:
  explicit FakeHostFolder(fs::path folder, const SupervisorTimings& timings = {});
  ~FakeHostFolder();
  FakeHostFolder(const FakeHostFolder&) = delete;
  FakeHostFolder& operator=(const FakeHostFolder&) = delete;

  const fs::path& folder() const { return folder_; }
  // The shell's own path as the print host sees it: inside the folder.
  PrintHost::ExecutablePath executable_path() const;
  PrintHost& print_host() const { return *print_host_; }
  // For an application that registers this print host as its facility.
  const std::shared_ptr<PrintHost>& shared_print_host() const { return print_host_; }
  fs::path host() const { return folder_ / "orvane-host"; }
  void plan(const std::vector<std::string>& lines) const;
  // Files the stand-in writes for its run `run` ("stdin", "info", "pid").
  fs::path run_file(int run, const std::string& kind) const;
  // Waits for run `run` to have read its input; false when the deadline passes.
  bool wait_for_run(int run) const;
  pid_t pid_of(int run) const;
  // The number of runs that have started so far.
  int runs() const;

 private:
  fs::path folder_;
  std::shared_ptr<PrintHost> print_host_;
};

// The built stand-in program.
fs::path fake_host_program();

// True once `pid` names no process (nor a zombie) any more.
bool process_gone(pid_t pid);

// The processes whose starting environment holds exactly `entry` ("NAME=value"): what a
// test marks in its own environment reaches every program started after, and the helpers
// those start, but not this process's own starting environment.
// With `program`, only the processes running that program count.
std::vector<pid_t> processes_with_environment(const std::string& entry,
                                              const fs::path& program = {});

// A marker entry unique to this process and call, set in this process's environment.
std::string mark_environment(const std::string& name);

// Messages of `messages` that begin with `prefix`.
std::vector<std::string> starting_with(const std::vector<std::string>& messages,
                                       const std::string& prefix);

}  // namespace orvane::test
