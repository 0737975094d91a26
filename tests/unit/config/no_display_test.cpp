// The built program, started where no display can be opened, must end at once with 101
// and say why on standard error, leaving nothing in debug.log.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/private_home.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Outcome {
  int status = -1;
  std::string stderr_text;
};

// Runs `program` with `env`, reading its standard error until it ends; a child that outlives
// the deadline is killed, so the test never leaves it behind.
Outcome run(const std::string& program, const std::vector<std::string>& env) {
  Outcome outcome;
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe2 failed";
    return outcome;
  }
  std::vector<char*> envp;
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};

  const pid_t pid = fork();
  if (pid == 0) {
    dup2(pipe_fds[1], 2);
    int null_fd = open("/dev/null", O_RDWR);
    dup2(null_fd, 0);
    dup2(null_fd, 1);
    execve(program.c_str(), argv, envp.data());
    _exit(127);
  }
  close(pipe_fds[1]);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  bool killed = false;
  for (;;) {
    pollfd p{pipe_fds[0], POLLIN, 0};
    if (poll(&p, 1, 200) > 0) {
      char buffer[4096];
      const ssize_t n = read(pipe_fds[0], buffer, sizeof buffer);
      if (n <= 0) break;
      outcome.stderr_text.append(buffer, static_cast<size_t>(n));
    }
    if (!killed && std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      killed = true;
    }
  }
  close(pipe_fds[0]);
  waitpid(pid, &outcome.status, 0);
  EXPECT_FALSE(killed) << "the program did not end without a display";
  return outcome;
}

TEST(StartFailureTest, WithoutADisplayTheProgramEndsWith101AndAMessage) {
  const orvane::test::PrivateHome private_home;
  const fs::path home = private_home.root();

  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    for (const char* drop : {"DISPLAY=", "WAYLAND_DISPLAY=", "HOME=", "XDG_CONFIG_HOME=",
                             "XDG_DATA_HOME=", "XDG_RUNTIME_DIR=", "GDK_BACKEND="}) {
      if (entry.rfind(drop, 0) == 0) goto skip;
    }
    env.push_back(entry);
  skip:;
  }
  env.push_back("HOME=" + home.string());
  env.push_back("XDG_CONFIG_HOME=" + (home / "config").string());
  env.push_back("XDG_DATA_HOME=" + (home / "data").string());

  const Outcome outcome = run(ORVANE_TEST_TERMINAL_EXE, env);
  ASSERT_TRUE(WIFEXITED(outcome.status)) << "status " << outcome.status;
  EXPECT_EQ(WEXITSTATUS(outcome.status), 101);
  // One line and nothing else: no library diagnostics around it.
  EXPECT_EQ(outcome.stderr_text.find("building the application failed: "), 0u)
      << outcome.stderr_text;
  EXPECT_EQ(outcome.stderr_text.find('\n'), outcome.stderr_text.size() - 1) << outcome.stderr_text;
  EXPECT_FALSE(fs::exists(home / "config" / "Orvane" / "Terminal" / "debug.log"));
}

}  // namespace
