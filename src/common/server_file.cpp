#include "common/server_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "base/text.h"
#include "common/server_address.h"
#include "platform/data_dir.h"
#include "platform/durable_file.h"

namespace orvane {
namespace {

std::unexpected<Error> system_error(int code) {
  return fail(std::generic_category().message(code));
}

// A FIFO or a device named server.txt must not hold up the start: such a file counts as
// unreadable, and writing refuses it.
Status write_whole_file(const std::filesystem::path& path, std::string_view text) {
  auto opened = open_regular_for_writing(path, true);
  if (!opened) return std::unexpected(opened.error());
  const int fd = *opened;
  if (::ftruncate(fd, 0) != 0) {
    const int code = errno;
    ::close(fd);
    return system_error(code);
  }
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int code = n < 0 ? errno : EIO;
      ::close(fd);
      return system_error(code);
    }
    written += static_cast<std::size_t>(n);
  }
  // A full disk may only show when the file is closed.
  if (::close(fd) != 0 && errno != EINTR) return system_error(errno);
  return {};
}

}  // namespace

std::optional<std::filesystem::path> server_file_path() {
  auto dir = user_data_dir();
  if (!dir) return std::nullopt;
  return *dir / "server.txt";
}

std::optional<Url> load_saved_server_url() {
  const auto path = server_file_path();
  if (!path) return std::nullopt;
  const auto text = read_file(*path);
  if (!text || !is_valid_utf8(*text)) return std::nullopt;
  return normalize_server_url(*text);
}

Status save_server_url(std::string_view address_text) {
  const auto path = server_file_path();
  if (!path) return fail("no config dir");
  if (auto created = create_user_data_dir(); !created) return created;
  return write_whole_file(*path, address_text);
}

Status forget_saved_server_url() {
  const auto path = server_file_path();
  if (!path) return {};
  struct stat st {};
  if (::stat(path->c_str(), &st) != 0) return {};
  if (::unlink(path->c_str()) != 0) return system_error(errno);
  return {};
}

}  // namespace orvane
