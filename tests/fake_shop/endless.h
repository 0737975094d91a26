#pragma once
// A body without end: a broken server that announces 5 GB and streams them as fast as they
// are read, which a page that fetches it and aborts at the headers has WebKit's network
// process read on into its memory.
//
//   GET /endless   Content-Length: 5000000000, JSON, served without pause

#include <httplib.h>

namespace fake_shop {

// Registers the route; before any catch-all route.
void add_endless_routes(httplib::Server& server);

}  // namespace fake_shop
