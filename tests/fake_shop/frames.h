#pragma once
// A frame that leaves for a file: a page of this server that navigates itself to an address
// whose answer is a redirect to a local file, as a third-party frame of the SPA could. On
// WebKitGTK 2.50 that redirect ends the web process of the page the frame is in.
//
//   GET /frame-to-file   a page that goes on to /to-file once loaded
//   GET /to-file         302 to file:///etc/hostname

#include <httplib.h>

namespace fake_shop {

// Registers the routes; before any catch-all route.
void add_frame_routes(httplib::Server& server);

}  // namespace fake_shop
