/*
 * Describes the monitors of GDK's default display for the shell: every monitor, or the one that
 * holds a given window. GDK gives each monitor's geometry in scaled units, and describe multiplies
 * position and size by the monitor's integer scale factor to report device pixels.
 */
#include <cmath>

#include "shell/gtk/backend_window.h"
#include "shell/gtk/monitors.h"

namespace orvane::shell {

namespace {

Monitor describe(GdkMonitor* monitor) {
  GdkRectangle area;
  gdk_monitor_get_geometry(monitor, &area);
  int scale = gdk_monitor_get_scale_factor(monitor);
  Monitor m;
  if (const char* model = gdk_monitor_get_model(monitor)) m.name = model;
  // For example, geometry 1920 by 1080 at x 1920 with scale 2 is reported as 3840 by 2160 at x
  // 3840.
  m.position = {area.x * scale, area.y * scale};
  m.size = {static_cast<uint32_t>(area.width * scale), static_cast<uint32_t>(area.height * scale)};
  m.scale_factor = scale;
  return m;
}
}  // namespace

namespace gtk {

Result<std::vector<Monitor>> platform_monitors() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return fail("no display");
  std::vector<Monitor> out;
  int n = gdk_display_get_n_monitors(display);
  for (int i = 0; i < n; ++i)
    if (GdkMonitor* m = gdk_display_get_monitor(display, i)) out.push_back(describe(m));
  return out;
}

Result<std::optional<Monitor>> platform_monitor_of(const Window& window) {
  BackendWindow& ref = *backend_window_of(window);
  if (!ref.window) return fail("the window is gone");
  GdkWindow* gdk_window = gtk_widget_get_window(ref.window);
  GdkDisplay* display = gdk_display_get_default();
  // A window with no GDK window yet, or no display, has no monitor: an empty answer, not a
  // failure.
  if (!gdk_window || !display) return std::optional<Monitor>();
  GdkMonitor* monitor = gdk_display_get_monitor_at_window(display, gdk_window);
  if (!monitor) return std::optional<Monitor>();
  return std::optional<Monitor>(describe(monitor));
}

}  // namespace gtk
}  // namespace orvane::shell
