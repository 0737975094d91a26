#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/installer_handover.h"
#include "platform/posix/fd.h"
#include "platform/posix/write_all.h"

extern char** environ;

namespace orvane {
namespace {

constexpr const char* kInstallerName = "orvane-terminal-setup";

class SpawnAttributes {
 public:
  SpawnAttributes() { ok_ = posix_spawnattr_init(&attr_) == 0; }
  ~SpawnAttributes() {
    if (ok_) posix_spawnattr_destroy(&attr_);
  }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;

  // Its own session, so that it outlives this program and its terminal; the signal mask and
  // dispositions of an ordinary start (this program ignores SIGPIPE).
  int prepare() {
    if (!ok_) return ENOMEM;
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigfillset(&defaults);
    if (int rc = posix_spawnattr_setsigmask(&attr_, &none)) return rc;
    if (int rc = posix_spawnattr_setsigdefault(&attr_, &defaults)) return rc;
    return posix_spawnattr_setflags(
        &attr_, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  const posix_spawnattr_t* get() const { return &attr_; }

 private:
  posix_spawnattr_t attr_;
  bool ok_ = false;
};

}  // namespace

Result<std::filesystem::path> write_installer_file(std::string_view bytes) {
  std::error_code ec;
  std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  if (ec) base = "/tmp";
  std::string folder = (base / "orvane-update-XXXXXX").string();
  if (!mkdtemp(folder.data())) {
    return fail("cannot create a folder for the installer: " + posix::errno_text(errno));
  }
  const std::filesystem::path file = std::filesystem::path(folder) / kInstallerName;
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
  if (fd < 0) {
    const int err = errno;
    ::rmdir(folder.c_str());
    return fail("cannot write the installer: " + posix::errno_text(err));
  }
  // The umask may have taken the owner's execute bit away.
  Status written =
      ::fchmod(fd, 0700) == 0 ? posix::write_all(fd, bytes) : fail(posix::errno_text(errno));
  if (written && ::fsync(fd) != 0) written = fail(posix::errno_text(errno));
  if (::close(fd) != 0 && written) written = fail(posix::errno_text(errno));
  if (!written) {
    remove_installer_file(file);
    return fail("cannot write the installer: " + written.error().message);
  }
  return file;
}

void remove_installer_file(const std::filesystem::path& installer) {
  ::unlink(installer.c_str());
  ::rmdir(installer.parent_path().c_str());
}

Status start_detached(const std::filesystem::path& program, const std::vector<std::string>& args) {
  std::string path = program.string();
  std::vector<char*> argv;
  argv.push_back(path.data());
  std::vector<std::string> copies = args;
  for (auto& arg : copies) argv.push_back(arg.data());
  argv.push_back(nullptr);

  SpawnAttributes attributes;
  if (int rc = attributes.prepare()) {
    return fail("cannot start the installer: " + posix::errno_text(rc));
  }
  // The installer outlives this program: it gets no descriptor of ours but 0, 1 and 2, not
  // even one a library opened without close-on-exec.
  posix_spawn_file_actions_t actions;
  if (int rc = posix_spawn_file_actions_init(&actions)) {
    return fail("cannot start the installer: " + posix::errno_text(rc));
  }
  if (int rc = posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1)) {
    posix_spawn_file_actions_destroy(&actions);
    return fail("cannot start the installer: " + posix::errno_text(rc));
  }
  pid_t pid = 0;
  // posix_spawn reports a failed exec (missing file, no right to run it, not a program).
  const int rc = posix_spawn(&pid, path.c_str(), &actions, attributes.get(), argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return fail("cannot start the installer: " + posix::errno_text(rc));
  return {};
}

}  // namespace orvane
