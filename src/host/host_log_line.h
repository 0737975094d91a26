#pragma once

#include <string_view>

namespace orvane {

// Writes "host: <message>" to debug.log.
void log_host_line(std::string_view message);

}  // namespace orvane
