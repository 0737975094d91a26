/*
 * Prefixes each print-host message so that its debug.log lines can be told apart.
 */
#include "host/host_log_line.h"

#include <string>

#include "common/debug_log.h"

namespace orvane {

void log_host_line(std::string_view message) {
  std::string line = "host: ";
  line += message;
  debug_log(line);
}

}  // namespace orvane
