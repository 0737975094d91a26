#include "sandbox.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>

namespace e2e {

namespace {

constexpr const char* kUnshare = "/usr/bin/unshare";

}  // namespace

void write_file(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  orvane::test::write_text(path, bytes);
}

Sandbox::Sandbox(std::string display, const fs::path& program) {
  char tmpl[] = "/tmp/orvane-e2e-XXXXXX";
  root_ = ::mkdtemp(tmpl);
  for (const char* dir : {"home", "config", "data", "cache", "run", "programdata", "app", "tmp"}) {
    fs::create_directories(root_ / dir);
    ::chmod((root_ / dir).c_str(), 0700);
  }
  // Laid out as installed: the reaper beside the terminal, and the print host.
  fs::copy_file(program, terminal_exe());
  fs::copy_file(E2E_REAPER_EXE, root_ / "app" / "orvane-reaper");
  fs::copy_file(E2E_FAKE_HOST_EXE, host_exe());

  env_ = current_environment();
  env_["DISPLAY"] = std::move(display);
  env_["HOME"] = (root_ / "home").string();
  env_["XDG_CONFIG_HOME"] = (root_ / "config").string();
  env_["XDG_DATA_HOME"] = (root_ / "data").string();
  env_["XDG_CACHE_HOME"] = (root_ / "cache").string();
  env_["XDG_RUNTIME_DIR"] = (root_ / "run").string();
  env_["ProgramData"] = (root_ / "programdata").string();
  // What the program writes to the temporary folder (an update's installer, WebKit's file
  // of a rule list being compiled, which a killed program leaves behind) stays in the sandbox.
  env_["TMPDIR"] = (root_ / "tmp").string();
  env_["COMPUTERNAME"] = "E2E-TILL";
  env_.erase("WAYLAND_DISPLAY");
  // No session bus: the desktop's own services (its accessibility bus starts on first use)
  // must not hold up a terminal under test; a bus that is not there fails at once.
  env_["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + (root_ / "run" / "no-bus").string();
  env_.erase("AT_SPI_BUS_ADDRESS");
}

Sandbox::~Sandbox() {
  std::error_code ignored;
  if (!testing::Test::HasFailure()) fs::remove_all(root_, ignored);
}

void Sandbox::adopt_environment() const {
  for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "ProgramData", "COMPUTERNAME"}) {
    ::setenv(name, env_.at(name).c_str(), 1);
  }
}

std::optional<std::string> root_unavailable() {
  if (::geteuid() == 0) return std::nullopt;
  static const int code = run_to_end({kUnshare, "--user", "--map-root-user", "/bin/true"}, {});
  if (code == 0) return std::nullopt;
  return "a normal user needs a user namespace to see its files as root's, and this system "
         "does not allow one (unshare --user failed)";
}

Child Sandbox::start_terminal(bool as_root, const std::vector<std::string>& args) const {
  SpawnOptions options;
  // unshare replaces itself with the program, so the child's pid stays the program's.
  if (as_root && ::geteuid() != 0) options.argv = {kUnshare, "--user", "--map-root-user"};
  options.argv.push_back(terminal_exe().string());
  options.argv.insert(options.argv.end(), args.begin(), args.end());
  options.env = env_;
  options.working_dir = root_ / "home";
  options.output = terminal_output();
  return Child::spawn(options);
}

int Sandbox::log_lines(const std::string& text) const {
  std::istringstream log(debug_log());
  int lines = 0;
  for (std::string line; std::getline(log, line);)
    if (line.find(text) != std::string::npos) ++lines;
  return lines;
}

}  // namespace e2e
