/*
 * Registers /frame-to-file, a page that moves on to /to-file once loaded, and /to-file, whose 302
 * points at a local file.
 */
#include "frames.h"

namespace fake_shop {

void add_frame_routes(httplib::Server& server) {
  server.Get("/frame-to-file", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(
        "<!doctype html><title>Frame</title><p>frame</p>"
        "<script>addEventListener('load', function () { location.href = '/to-file'; });</script>",
        "text/html; charset=utf-8");
  });
  server.Get("/to-file", [](const httplib::Request&, httplib::Response& res) {
    res.status = 302;
    res.set_header("Location", "file:///etc/hostname");
  });
}

}  // namespace fake_shop
