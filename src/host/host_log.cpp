#include "host/host_log.h"

#include <cstdint>
#include <system_error>

#include "platform/data_dir.h"

namespace orvane {
namespace {

constexpr std::uintmax_t kRotateAbove = 2'097'152;

}  // namespace

Result<ChildOutput> open_host_log() {
  const auto dir = user_data_dir();
  if (!dir) return ChildOutput::null_device();
  (void)create_user_data_dir();  // an open that fails below sends the output away instead

  const auto log = *dir / "host.log";
  auto older = log;
  older.replace_extension("log.1");
  // Only a regular file is moved, judged by its own entry: a link or a FIFO in its place
  // stays as it is, and the open below refuses it.
  std::error_code error;
  const bool regular = std::filesystem::symlink_status(log, error).type() ==
                       std::filesystem::file_type::regular;
  const auto size = regular ? std::filesystem::file_size(log, error) : 0;
  if (regular && !error && size > kRotateAbove) {
    std::filesystem::rename(log, older, error);  // on failure the host appends to the big file
  }
  // The same move happens while the host runs, so that a chatty host cannot fill the disk.
  if (auto file = ChildOutput::bounded_file(log, older, kRotateAbove)) return file;
  return ChildOutput::null_device();
}

}  // namespace orvane
