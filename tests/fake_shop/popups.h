#pragma once
// The pages of the customer display tests: "/popups" stands in for the SPA and opens the
// popups a test queues; "/customer-display" reports what the customer display page sees.
//
//   GET /control/popups/open?url=U   queue U; the "/popups" page calls window.open(U) once
//   GET /popups/next                 the page's poll: the next queued address, or 204
//   GET /control/display/go?url=U    queue U; the customer display page goes there itself
//                                    (location.href = U; "replace:V": location.replace(V)),
//                                    reporting {"event": "moving"} first
//   GET /popups/display-next         that page's poll

#include <httplib.h>

namespace fake_shop {

// Registers the routes; before any catch-all route.
void add_popup_routes(httplib::Server& server);

}  // namespace fake_shop
