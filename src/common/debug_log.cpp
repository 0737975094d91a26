#include "common/debug_log.h"

#include <string>

#include "platform/clock.h"
#include "platform/data_dir.h"
#include "platform/plain_file.h"

namespace orvane {

void debug_log(std::string_view message) {
  const auto dir = user_data_dir();
  if (!dir || !create_user_data_dir()) return;

  std::string line = "[" + std::to_string(unix_seconds()) + "] ";
  line.append(message);
  line += '\n';

  // An append per line keeps lines from other threads and processes whole and apart. A log
  // that cannot be written loses the line, never the caller's work.
  (void)append_to_file(*dir / "debug.log", line);
}

}  // namespace orvane
