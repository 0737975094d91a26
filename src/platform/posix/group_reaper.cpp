#include "platform/posix/group_reaper.h"
#include "platform/executable.h"
#include "platform/posix/eintr.h"
#include "platform/posix/reaper/reaper_protocol.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace orvane::posix {
namespace {

using reaper::kSocket;

// Beside the program's own executable, as the build and the installation lay them out.
std::string reaper_program() {
  const auto self = executable_path();
  if (!self) return {};
  return (self->parent_path() / reaper::kProgram).string();
}

// Starts the reaper with `socket` as its descriptor 3 and every signal blocked, so that a
// console's ^C cannot end it before it has chosen to ignore such signals. Answers its pid.
pid_t start_reaper(const std::string& program, int socket) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  if (posix_spawn_file_actions_init(&actions) != 0) return -1;
  if (posix_spawnattr_init(&attributes) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return -1;
  }
  sigset_t all;
  sigfillset(&all);
  pid_t pid = -1;
  std::string name = reaper::kProgram;
  char* argv[] = {name.data(), nullptr};
  char* no_environment[] = {nullptr};
  const bool started =
      posix_spawn_file_actions_adddup2(&actions, socket, kSocket) == 0 &&
      posix_spawnattr_setsigmask(&attributes, &all) == 0 &&
      posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK) == 0 &&
      ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, no_environment) == 0;
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return started ? pid : -1;
}

}  // namespace

GroupReaper::GroupReaper() {
  const std::string program = reaper_program();
  if (program.empty()) return;
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return;
  // A duplicate onto its own number would keep its close-on-exec flag.
  if (pair[1] == kSocket) {
    const int moved = ::fcntl(pair[1], F_DUPFD_CLOEXEC, kSocket + 1);
    ::close(pair[1]);
    pair[1] = moved;
  }
  const pid_t pid = pair[1] < 0 ? -1 : start_reaper(program, pair[1]);
  if (pair[1] >= 0) ::close(pair[1]);
  if (pid < 0) {
    ::close(pair[0]);
    return;
  }
  socket_ = pair[0];
}

void GroupReaper::send(int value) {
  if (socket_ < 0) return;
  const int32_t message = value;
  retry_on_eintr(::send, socket_, &message, sizeof message, MSG_NOSIGNAL);
}

void GroupReaper::watch(pid_t group) { send(static_cast<int>(group)); }
void GroupReaper::forget(pid_t group) { send(-static_cast<int>(group)); }

}  // namespace orvane::posix

namespace orvane {

void start_child_reaper() { (void)posix::group_reaper(); }

}  // namespace orvane

namespace orvane::posix {

GroupReaper& group_reaper() {
  // Never destroyed: children may still be collected while the process ends.
  static GroupReaper* const reaper = new GroupReaper;
  return *reaper;
}

}  // namespace orvane::posix
