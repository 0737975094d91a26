#include "platform/posix/group_reaper.h"
#include "platform/executable.h"
#include "platform/posix/eintr.h"
#include "platform/posix/fd.h"
#include "platform/posix/reaper/reaper_protocol.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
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
// console's ^C cannot end it before it has chosen to ignore such signals. Answers the errno
// value of a failure (posix_spawn reports a failed exec: a missing file, no right to run it).
int start_reaper(const std::string& program, int socket) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  if (const int rc = posix_spawn_file_actions_init(&actions)) return rc;
  if (const int rc = posix_spawnattr_init(&attributes)) {
    posix_spawn_file_actions_destroy(&actions);
    return rc;
  }
  sigset_t all;
  sigfillset(&all);
  pid_t pid = -1;
  std::string name = reaper::kProgram;
  char* argv[] = {name.data(), nullptr};
  char* no_environment[] = {nullptr};
  int rc = posix_spawn_file_actions_adddup2(&actions, socket, kSocket);
  if (rc == 0) rc = posix_spawnattr_setsigmask(&attributes, &all);
  if (rc == 0) rc = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  if (rc == 0) rc = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, no_environment);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return rc;
}

Status cannot_start(const std::string& program, const std::string& reason) {
  return fail("cannot start the reaper " + program + ": " + reason +
              "; the print host may outlive a terminal that is killed outright");
}

}  // namespace

GroupReaper::GroupReaper() {
  const std::string program = reaper_program();
  if (program.empty()) {
    started_ = cannot_start(reaper::kProgram, "the program's own path is unknown");
    return;
  }
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
    started_ = cannot_start(program, errno_text(errno));
    return;
  }
  // A duplicate onto its own number would keep its close-on-exec flag.
  if (pair[1] == kSocket) {
    const int moved = ::fcntl(pair[1], F_DUPFD_CLOEXEC, kSocket + 1);
    const int error = errno;
    ::close(pair[1]);
    pair[1] = moved;
    if (moved < 0) errno = error;
  }
  const int rc = pair[1] < 0 ? errno : start_reaper(program, pair[1]);
  if (pair[1] >= 0) ::close(pair[1]);
  if (rc != 0) {
    ::close(pair[0]);
    started_ = cannot_start(program, errno_text(rc));
    return;
  }
  socket_ = pair[0];
}

void GroupReaper::send(int value) {
  if (socket_ < 0) return;
  const int32_t message = value;
  retry_on_eintr(::send, socket_, &message, sizeof message, MSG_NOSIGNAL);
}

void GroupReaper::ending_cleanly() { send(reaper::kEndingCleanly); }
void GroupReaper::watch(pid_t group) { send(static_cast<int>(group)); }
void GroupReaper::forget(pid_t group) { send(-static_cast<int>(group)); }

}  // namespace orvane::posix

namespace orvane {

Status start_child_reaper() { return posix::group_reaper().started(); }

}  // namespace orvane

namespace orvane::posix {

namespace {
std::atomic<GroupReaper*> started{nullptr};
}  // namespace

GroupReaper& group_reaper() {
  // Never destroyed: children may still be collected while the process ends.
  static GroupReaper* const reaper = [] {
    auto* made = new GroupReaper;
    started.store(made);
    return made;
  }();
  return *reaper;
}

GroupReaper* started_group_reaper() { return started.load(); }

}  // namespace orvane::posix
