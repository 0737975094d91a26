// HTTPS is verified: a server whose certificate no trusted authority signed is refused.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/http_client.h"
#include "support/files.h"

extern char** environ;

namespace orvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Starts `argv` with its standard output on a pipe; the caller kills and reaps it.
pid_t spawn(const std::vector<std::string>& argv, int* stdout_read) {
  int pipe_fds[2] = {-1, -1};
  if (stdout_read != nullptr && ::pipe2(pipe_fds, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (stdout_read != nullptr) posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  if (stdout_read != nullptr) {
    ::close(pipe_fds[1]);
    *stdout_read = pipe_fds[0];
  }
  return pid;
}

int run(const std::vector<std::string>& argv) {
  const pid_t pid = spawn(argv, nullptr);
  int status = -1;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Reads the child's output until the line "ACCEPT <host>:<port>" has come.
std::optional<std::string> accepted_port(int fd) {
  std::string seen;
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 30000) <= 0) return std::nullopt;
    char chunk[256];
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n <= 0) return std::nullopt;
    seen.append(chunk, static_cast<std::size_t>(n));
    const auto at = seen.find("ACCEPT 127.0.0.1:");
    if (at == std::string::npos) continue;
    const auto end = seen.find('\n', at);
    if (end == std::string::npos) continue;
    return seen.substr(at + 17, end - at - 17);
  }
}

TEST(HttpClientTls, RefusesACertificateNoTrustedAuthoritySigned) {
  const test::TempDir temp;
  const fs::path& dir = temp.path();
  const std::string key = dir / "key.pem";
  const std::string cert = dir / "cert.pem";
  ASSERT_EQ(run({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                 "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", key, "-out", cert, "-days",
                 "1", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"}),
            0);

  int out = -1;
  // -www answers every request with a page, so only verification can make the request fail.
  const pid_t server = spawn({"openssl", "s_server", "-accept", "127.0.0.1:0", "-cert", cert,
                              "-key", key, "-www", "-naccept", "1"},
                             &out);
  ASSERT_GT(server, 0);
  const auto port = accepted_port(out);

  std::optional<Result<HttpResponse>> answer;
  if (port) {
    answer = http_get({.url = "https://127.0.0.1:" + *port + "/", .timeout = 30s});
  }
  ::kill(server, SIGKILL);
  ::waitpid(server, nullptr, 0);
  ::close(out);

  ASSERT_TRUE(port) << "openssl s_server did not start";
  ASSERT_FALSE(*answer);
  EXPECT_EQ(answer->error().message,
            "error sending request for url (https://127.0.0.1:" + *port + "/)");
}

}  // namespace
}  // namespace orvane
