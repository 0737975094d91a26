/*
 * Counts downloads waiting behind the one being asked about, in the shared core's web context.
 */
#include "shell/gtk/core.h"
#include "shell/gtk/download.h"
#include "shell/gtk/test_probe/testing.h"

namespace orvane::shell::testing {

std::size_t waiting_downloads(const AppHandle& app) {
  return gtk::waiting_downloads(gtk::shared_core_of(app)->web_context());
}

}  // namespace orvane::shell::testing
