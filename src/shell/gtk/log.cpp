#include <glib.h>

#include <mutex>

#include "shell/gtk/log.h"

namespace orvane::shell::gtk {

namespace {

GLogWriterOutput drop_structured(GLogLevelFlags, const GLogField*, gsize, gpointer) {
  return G_LOG_WRITER_HANDLED;
}
void drop_message(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}
void drop_print(const gchar*) {}

}  // namespace

// Standard error belongs to the program's own lines; the libraries' diagnostics are not
// for the terminal's users.
void silence_library_logs() {
  static std::once_flag once;
  std::call_once(once, [] {
    g_log_set_writer_func(drop_structured, nullptr, nullptr);
    g_log_set_default_handler(drop_message, nullptr);
    g_set_printerr_handler(drop_print);
  });
}

}  // namespace orvane::shell::gtk
