/*
 * Serves the two pages of the customer display tests and the queues that drive them. A test pushes
 * an address through a /control route, and the page polls the matching /popups route, taking one
 * address per poll. The popups page calls window.open on each address it gets, while the customer
 * display page navigates itself there. Both pages report what happened to /observed.
 */
#include "popups.h"

#include <deque>
#include <mutex>
#include <string>

namespace fake_shop {
namespace {

// Every page posts what it saw to /observed as JSON.
const char* const kPost =
    "function post(value) { return fetch('/observed', { method: 'POST', headers: { 'Content-Type': "
    "'application/json' }, body: JSON.stringify(value) }); }\n";

// Built during static initialisation by splicing kPost into the script. After each answer, with or
// without an address, the poll repeats in 100 ms; when the fetch itself fails it backs off to 500
// ms.
const std::string kPopupsPage = std::string(R"html(<!doctype html>
<html><head><meta charset="utf-8"><title>Popup Shop</title></head>
<body><h1>Popup Shop</h1>
<script>
(function () {
)html") + kPost + R"html(
  post({ page: "popups", terminal: typeof window.__ORVANE_TERMINAL__ });
  function poll() {
    fetch("/popups/next").then(function (r) { return r.status === 200 ? r.text() : null; }).then(
        function (url) {
          if (url !== null) {
            var popup = window.open(url);
            post({ opened: url, result: popup === null ? "null" : typeof popup });
          }
          setTimeout(poll, 100);
        },
        function () { setTimeout(poll, 500); });
  }
  poll();
})();
</script></body></html>
)html";

// Reports its load and every hash change, and polls for moves. It then makes two window.open calls
// of its own and posts, for each, either "null" or the typeof of what came back.
const std::string kCustomerDisplayPage = std::string(R"html(<!doctype html>
<html><head><meta charset="utf-8"><title>Customer Display</title></head>
<body><h1>Thank you for shopping</h1>
<script>
(function () {
)html") + kPost + R"html(
  function report(event) {
    post({ page: "customer-display", event: event, href: location.href,
           terminal: typeof window.__ORVANE_TERMINAL__, bridge: typeof window.__ORVANE_IPC__ });
  }
  report("load");
  window.addEventListener("hashchange", function () { report("hashchange"); });
  // Moves that the tests ask of the display page itself.
  function poll() {
    fetch("/popups/display-next").then(function (r) { return r.status === 200 ? r.text() : null; }).then(
        function (url) {
          if (url !== null) {
            // Once reported: a move could cancel the report on its way.
            post({ page: "customer-display", event: "moving", to: url, href: location.href }).then(
                function () {
                  // "replace:" + an address takes the place of this page in the history.
                  if (url.indexOf("replace:") === 0) location.replace(url.slice(8));
                  else location.href = url;
                });
          }
          setTimeout(poll, 100);
        },
        function () { setTimeout(poll, 500); });
  }
  poll();
  // The customer display opens no popups of its own.
  var again = window.open("/customer-display#ffffffffffffffffffffffffffffffff");
  var other = window.open("/opened-by-the-display");
  post({ page: "customer-display", event: "popups",
         results: [again === null ? "null" : typeof again, other === null ? "null" : typeof other] });
})();
</script></body></html>
)html";

// A first-in first-out list of addresses. The lock guards urls because the control and poll
// handlers both touch it from request handlers.
struct Queue {
  std::mutex lock;
  std::deque<std::string> urls;
};

}  // namespace

void add_popup_routes(httplib::Server& server) {
  // The tests queue addresses; the pages ask for the next one.
  static Queue queue;  // popups the shop page opens
  static Queue moves;  // moves of the customer display page itself
  // Builds a handler bound by reference to one queue, which stays valid because the queues are
  // function statics. A request without a url parameter queues an empty string.
  const auto push_to = [](Queue& to) {
    return [&to](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard guard(to.lock);
      to.urls.push_back(req.get_param_value("url"));
      res.status = 204;
    };
  };
  // Answers 204 with no body while the queue is empty, which the pages read as nothing to do.
  // Otherwise it sends the oldest address with status 200 and removes it, so each address is
  // handed out once.
  const auto next_of = [](Queue& from) {
    return [&from](const httplib::Request&, httplib::Response& res) {
      std::lock_guard guard(from.lock);
      if (from.urls.empty()) {
        res.status = 204;
        return;
      }
      res.set_content(from.urls.front(), "text/plain");
      from.urls.pop_front();
    };
  };
  server.Get("/control/popups/open", push_to(queue));
  server.Get("/control/display/go", push_to(moves));
  server.Get("/popups/next", next_of(queue));
  server.Get("/popups/display-next", next_of(moves));
  server.Get("/popups", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(kPopupsPage, "text/html; charset=utf-8");
  });
  server.Get("/customer-display", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(kCustomerDisplayPage, "text/html; charset=utf-8");
  });
}

}  // namespace fake_shop
