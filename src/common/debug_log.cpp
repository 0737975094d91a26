#include "common/debug_log.h"

#include <string>

#include "platform/bounded_log.h"
#include "platform/clock.h"
#include "platform/data_dir.h"

namespace orvane {

void debug_log(std::string_view message) { debug_log(message, system_clock()); }

void debug_log(std::string_view message, const Clock& clock) {
  const auto dir = user_data_dir();
  if (!dir || !create_user_data_dir()) return;

  std::string line = "[" + std::to_string(clock.unix_seconds()) + "] ";
  line.append(message);
  line += '\n';

  // One write per line keeps lines from other threads and processes whole and apart. A log
  // that cannot be written loses the line, never the caller's work.
  const auto log = *dir / "debug.log";
  auto older = log;
  older.replace_extension("log.1");
  (void)append_to_bounded_log(log, older, line, kDebugLogLimit);
}

}  // namespace orvane
