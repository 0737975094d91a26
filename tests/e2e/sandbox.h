#pragma once
// One test's private world: its own home, data folders, ProgramData and a copy of the
// program with the fake print host beside it.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "child.h"
#include "support/files.h"
#include "support/wait.h"

namespace e2e {

namespace fs = std::filesystem;

using orvane::test::read_text;
using orvane::test::wait_until;

// What the end-to-end tests wait on is a whole program (its windows, files and server):
// looking ten times a second is enough and leaves the machine to the program.
inline constexpr std::chrono::milliseconds kLookEvery{100};

// Creates the folders on the way.
void write_file(const fs::path& path, const std::string& bytes);

// Why `start_terminal(true)` cannot run here (for GTEST_SKIP), or none when it can.
std::optional<std::string> root_unavailable();

class Sandbox {
 public:
  // `program` is the build of the program to copy in.
  explicit Sandbox(std::string display, const fs::path& program = E2E_TERMINAL_EXE);
  ~Sandbox();
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  const fs::path& root() const { return root_; }
  fs::path user_dir() const { return root_ / "config" / "Orvane" / "Terminal"; }
  fs::path server_txt() const { return user_dir() / "server.txt"; }
  fs::path registration_dat() const { return user_dir() / "registration.dat"; }
  fs::path debug_log_path() const { return user_dir() / "debug.log"; }
  fs::path machine_file() const { return root_ / "programdata" / "Orvane" / "config" / "server-url.txt"; }
  fs::path terminal_exe() const { return root_ / "app" / "orvane-terminal"; }
  fs::path host_exe() const { return root_ / "app" / "orvane-host"; }
  fs::path terminal_output() const { return root_ / "terminal.out"; }

  std::string debug_log() const { return read_text(debug_log_path()); }
  bool log_has(const std::string& text) const { return debug_log().find(text) != std::string::npos; }
  // How many lines of debug.log hold `text`.
  int log_lines(const std::string& text) const;

  // The environment the terminal runs with; tests may change it before `start_terminal`.
  Environment& env() { return env_; }
  // Sets the variables of the private folders in this test process too, so that the
  // program's own libraries, used by a test to prepare files, see the same folders.
  void adopt_environment() const;

  // Starts the program with `args` after its path. With `as_root` the files of this test
  // count as root's for it: a normal user runs it in a user namespace where the user is uid 0
  // (root needs none).
  Child start_terminal(bool as_root = false, const std::vector<std::string>& args = {}) const;

 private:
  fs::path root_;
  Environment env_;
};

}  // namespace e2e
