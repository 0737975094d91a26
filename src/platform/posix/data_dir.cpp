#include "platform/data_dir.h"
#include "platform/posix/fd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace orvane {
namespace {

// An environment folder counts only when it is an absolute path; anything else is as if unset.
std::optional<std::filesystem::path> absolute_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] != '/') return std::nullopt;
  return std::filesystem::path(value);
}

std::optional<std::filesystem::path> xdg_folder(const char* xdg_var, const char* home_suffix) {
  if (auto dir = absolute_env(xdg_var)) return dir;
  if (auto home = absolute_env("HOME")) return *home / home_suffix;
  return std::nullopt;
}

using posix::errno_text;

// Runs on any thread (the debug log creates the folder), so no strerror.
Status make_dirs(const std::filesystem::path& dir) {
  std::filesystem::path partial;
  for (const auto& part : dir) {
    partial /= part;
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
      return fail(errno_text(errno));
    }
  }
  return {};
}

// The folder holds the user's secrets (the pairing, an address that may carry a password), so
// a folder of ours that lets others in, made by hand or by an older version, is closed to
// them again; access of our own is never added. Somebody else's folder is not ours to change.
Status make_private(const std::filesystem::path& dir) {
  posix::Fd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct stat st {};
  if (fd.get() < 0) {
    const int error = errno;
    // A folder we may write but not list cannot be judged through a descriptor of its own;
    // it stays as it is and may still be written.
    if (error == EACCES && ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
    return fail(errno_text(error));
  }
  if (::fstat(fd.get(), &st) != 0) return fail(errno_text(errno));
  if (st.st_uid != ::geteuid() || (st.st_mode & 077) == 0) return {};
  if (::fchmod(fd.get(), st.st_mode & 0700) != 0) return fail(errno_text(errno));
  return {};
}

}  // namespace

std::optional<std::filesystem::path> user_data_dir() {
  auto base = xdg_folder("XDG_CONFIG_HOME", ".config");
  if (!base) return std::nullopt;
  return *base / "Orvane" / "Terminal";
}

Status create_user_data_dir() {
  auto dir = user_data_dir();
  if (!dir) return fail("no config dir");
  if (auto made = make_dirs(*dir); !made) return made;
  return make_private(*dir);
}

std::optional<std::filesystem::path> user_secret_dir() {
  auto base = xdg_folder("XDG_DATA_HOME", ".local/share");
  if (!base) return std::nullopt;
  return *base / "Orvane";
}

}  // namespace orvane
