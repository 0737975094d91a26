/*
 * Serves the scriptable till: the fixture page with a control script spliced in before its closing
 * body tag, plus a queue of JSON actions. A test POSTs an action object to /control/call. The page
 * polls /control/next-call, runs the action it gets, and schedules the next poll 100 ms after that
 * action's promise settles, so actions are taken in queue order.
 */
#include "till.h"

#include <deque>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "pages.h"

namespace fake_shop {
namespace {

// act() checks keys in a fixed order: navigate, submit, flood, spin without a command, iframe,
// then a command call. An action with several keys therefore does only the first one that matches.
// Without the bridge, it posts straight to the message handler and reports bridge false without
// waiting for any answer.
constexpr std::string_view kTillScript = R"html(<script>
(function () {
  function post(v) {
    return fetch("/observed", { method: "POST", headers: { "Content-Type": "application/json" },
                                body: JSON.stringify(v) });
  }
  // A page caught in a loop for good: its web process lives on and answers nothing.
  function spin() { for (;;) {} }
  function act(a) {
    if (a.navigate) { location.href = a.navigate; return Promise.resolve(); }
    if (a.submit) {
      // A form that posts what a person typed, to wherever the action says.
      var form = document.createElement("form");
      form.method = "POST";
      form.action = a.submit;
      var field = document.createElement("input");
      field.name = "secret";
      field.value = "card-1234";
      form.appendChild(field);
      document.body.appendChild(form);
      form.submit();
      return Promise.resolve();
    }
    if (a.flood) {
      // Every 2 s a fetch that is aborted once its headers are in, as a page that gives up on
      // a request does; the body goes on arriving all the same.
      setInterval(function () {
        var controller = new AbortController();
        fetch(a.flood, { cache: "no-store", signal: controller.signal })
            .then(function () { controller.abort(); }).catch(function () {});
      }, 2000);
      return post({ flooding: true });
    }
    if (a.spin && !a.command) {
      return post({ spinning: true }).then(function () { setTimeout(spin, 0); });
    }
    if (a.iframe) {
      var frame = document.createElement("iframe");
      frame.src = a.iframe;
      document.body.appendChild(frame);
      return Promise.resolve();
    }
    var bridge = window.__ORVANE_IPC__;
    if (!bridge) {
      var handlers = window.webkit && window.webkit.messageHandlers;
      var handler = handlers && handlers.orvane;
      if (handler) handler.postMessage(JSON.stringify({ s: "", id: 1, cmd: a.command, args: a.args }));
      return post({ call: a.id, bridge: false });
    }
    var reply = bridge.invoke(a.command, a.args);
    // The command is on its way before the loop begins; its answer never arrives.
    if (a.spin) spin();
    return reply.then(
        function () { return post({ call: a.id, ok: true }); },
        function (e) { return post({ call: a.id, ok: false, error: String(e) }); });
  }
  function poll() {
    fetch("/control/next-call")
        .then(function (r) { return r.status === 200 ? r.json() : null; })
        .then(function (a) { return a ? act(a) : null; })
        .catch(function () {})
        .then(function () { setTimeout(poll, 100); });
  }
  poll();
  var params = new URLSearchParams(location.search);
  if (params.has("beat")) {
    var load = String(Math.random()).slice(2), beats = 0;
    setInterval(function () { post({ beat: ++beats, load: load }); }, 250);
  }
  var frame = params.get("frame");
  if (frame) setTimeout(function () { act({ iframe: frame }); }, 1000);
})();
</script>)html";

// Holds each action already serialised, so the poll route sends the stored text unchanged.
struct Queue {
  std::mutex lock;
  std::deque<std::string> actions;
};

// The page must contain "</body>"; otherwise rfind returns npos and insert throws
// std::out_of_range. The script lands after the fixture's own script, inside the body.
std::string till_page() {
  std::string page(kFixturePage);
  page.insert(page.rfind("</body>"), kTillScript);
  return page;
}

}  // namespace

void till_routes(httplib::Server& server) {
  // Allocated once and never freed, so the handlers never reach a destroyed queue during program
  // exit.
  static auto* const queue = new Queue;
  server.Get(kTillPath, [](const httplib::Request&, httplib::Response& res) {
    res.set_content(till_page(), "text/html; charset=utf-8");
  });
  server.Post("/control/call", [](const httplib::Request& req, httplib::Response& res) {
    // Parsing without exceptions yields a discarded value on bad JSON, and that value is not an
    // object. Malformed bodies, arrays and scalars all get 400 and queue nothing. Re-dumping
    // normalises the text, e.g. {"spin": true} is stored as {"spin":true}.
    const auto action = nlohmann::json::parse(req.body, nullptr, false);
    if (!action.is_object()) {
      res.status = 400;
      return;
    }
    std::lock_guard guard(queue->lock);
    queue->actions.push_back(action.dump());
    res.status = 204;
  });
  // The page calls r.json() only on 200, so an empty queue must answer 204, not an empty body.
  server.Get("/control/next-call", [](const httplib::Request&, httplib::Response& res) {
    std::lock_guard guard(queue->lock);
    if (queue->actions.empty()) {
      res.status = 204;
      return;
    }
    res.set_content(queue->actions.front(), "application/json");
    queue->actions.pop_front();
  });
}

}  // namespace fake_shop
