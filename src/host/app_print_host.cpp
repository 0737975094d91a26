/*
 * Fetches the PrintHost from the application's registered facilities by its type.
 */
#include "host/print_host.h"
#include "shell/app.h"

namespace orvane {

std::shared_ptr<PrintHost> print_host(const shell::AppHandle& app) {
  return app.facility<PrintHost>();
}

}  // namespace orvane
