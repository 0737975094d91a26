/*
 * Serves /cookies. Its reply sets the HttpOnly cookie "hidden", which the page's script cannot
 * read, so the document.cookie it posts to /observed leaves "hidden" out.
 */
#include "cookies.h"

namespace fake_shop {
namespace {

constexpr const char* kCookiesPage = R"html(<!doctype html>
<html><head><meta charset="utf-8"><title>Cookie Shop</title></head>
<body><h1>Cookie Shop</h1>
<script>
document.cookie = "kept=remembered; Max-Age=31536000; Path=/; SameSite=Lax";
document.cookie = "session=this-run; Path=/; SameSite=Lax";
fetch("/observed", { method: "POST", headers: { "Content-Type": "application/json" },
                     body: JSON.stringify({ page: "cookies", cookie: document.cookie }) });
</script></body></html>
)html";

}  // namespace

void add_cookie_routes(httplib::Server& server) {
  server.Get("/cookies", [](const httplib::Request&, httplib::Response& res) {
    // An Expires date far ahead makes "hidden" outlive the session, like "kept".
    res.set_header("Set-Cookie",
                   "hidden=refresh-token; Expires=Fri, 01 Jan 2100 00:00:00 GMT; Path=/; "
                   "HttpOnly; SameSite=Lax");
    res.set_content(kCookiesPage, "text/html; charset=utf-8");
  });
}

}  // namespace fake_shop
