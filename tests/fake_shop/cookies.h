#pragma once
// "/cookies": a page that leaves three cookies, as a web application's sign-in would. The
// answer sets "hidden" (HttpOnly, with Expires); the page's script sets "kept" (Max-Age)
// and "session" (no end), then posts {"page": "cookies", "cookie": document.cookie} to
// /observed. What a later request sends back shows in its "cookie" in /control/requests.

#include <httplib.h>

namespace fake_shop {

// Registers the route; before any catch-all route.
void add_cookie_routes(httplib::Server& server);

}  // namespace fake_shop
