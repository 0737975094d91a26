#include "host/host_log.h"

#include <cstdint>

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
  // A file grown past the limit is moved at every start, and again whenever it grows past it
  // while the host runs, so that a chatty host cannot fill the disk. What is not the folder's
  // own log (a link, a FIFO) is neither moved nor written: the output then goes nowhere.
  if (auto file = ChildOutput::bounded_file(log, older, kRotateAbove)) return file;
  return ChildOutput::null_device();
}

}  // namespace orvane
