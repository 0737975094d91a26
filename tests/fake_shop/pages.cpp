/*
 * Holds three HTML pages as raw string literals for the fake shop to serve. Each page runs an
 * inline script as it loads. The fixture page records the location, the user agent and whether the
 * terminal global is present and frozen. The demo page shows that global and drives pairing,
 * unpairing and exit through the page bridge. The fixture and bench pages report to the server by
 * POSTing JSON to /observed on their own origin.
 */
#include "pages.h"

namespace fake_shop {

// The script posts its snapshot once per load. The global is set to null rather than left
// undefined when absent, so JSON.stringify keeps the key. Frozen is only tested when the global
// exists.
const std::string_view kFixturePage = R"html(<!doctype html>
<html><head><meta charset="utf-8"><title>Fake Shop</title></head>
<body><h1>Fake Shop</h1><pre id="seen"></pre>
<script>
(function () {
  var g = window.__ORVANE_TERMINAL__;
  var seen = {
    href: location.href,
    origin: location.origin,
    userAgent: navigator.userAgent,
    present: typeof g !== "undefined",
    frozen: typeof g !== "undefined" && Object.isFrozen(g),
    global: typeof g === "undefined" ? null : g
  };
  document.getElementById("seen").textContent = JSON.stringify(seen, null, 2);
  fetch("/observed", { method: "POST", headers: { "Content-Type": "application/json" },
                       body: JSON.stringify(seen) });
})();
</script></body></html>
)html";

// Every button goes through call(), which shows "no terminal bridge" when the bridge global is
// missing and otherwise shows the command's outcome in #status. Pairing sends a JSON string whose
// token is made unique per click by Date.now() and whose serverUrl is the page's own origin.
// Unpairing sends null.
const std::string_view kDemoPage = R"html(<!doctype html>
<html><head><meta charset="utf-8"><title>Demo Shop</title>
<style>
body { font-family: sans-serif; margin: 2em; background: #f4f1ea; color: #222; }
button { font-size: 1.1em; margin: .3em; padding: .5em 1em; }
pre { background: #fff; padding: 1em; border: 1px solid #ccc; }
#status { color: #7a2d00; }
</style></head>
<body>
<h1>Demo Shop</h1>
<p>This page stands in for the shop's web application.</p>
<h2>What the terminal tells the page</h2>
<pre id="global"></pre>
<button id="pair">Pair this terminal</button>
<button id="unpair">Unpair</button>
<button id="exit">Exit the terminal</button>
<p id="status"></p>
<p>Ctrl+Shift+S forgets the server and the pairing and starts the terminal again.</p>
<script>
(function () {
  var g = window.__ORVANE_TERMINAL__;
  document.getElementById("global").textContent =
      typeof g === "undefined" ? "(not running inside the terminal)" : JSON.stringify(g, null, 2);
  function call(command, args) {
    var status = document.getElementById("status");
    if (!window.__ORVANE_IPC__) { status.textContent = "no terminal bridge"; return; }
    window.__ORVANE_IPC__.invoke(command, args).then(
        function () { status.textContent = command + ": done (the page sees the new pairing from the next start)"; },
        function (e) { status.textContent = command + ": " + e; });
  }
  document.getElementById("pair").onclick = function () {
    call("terminal_registration_set", { registration: JSON.stringify(
        { token: "demo-token-" + Date.now(), serverUrl: location.origin, name: "Till 1" }) });
  };
  document.getElementById("unpair").onclick = function () {
    call("terminal_registration_set", { registration: null });
  };
  document.getElementById("exit").onclick = function () { call("terminal_exit", {}); };
})();
</script></body></html>
)html";

// Unlike the fixture page, it posts only its own address, so a waiting benchmark learns which load
// finished.
const std::string_view kBenchPage = R"html(<!doctype html>
<html><head><meta charset="utf-8"><title>Bench Shop</title></head>
<body><h1>Bench Shop</h1><p>The page the start-up benchmark waits for.</p>
<script>
// Reports once the page has loaded and one frame after that has been painted: the second
// animation frame only starts after the first one has gone to the screen.
addEventListener("load", function () {
  requestAnimationFrame(function () {
    requestAnimationFrame(function () {
      fetch("/observed", { method: "POST", headers: { "Content-Type": "application/json" },
                           body: JSON.stringify({ loaded: location.href }) });
    });
  });
});
</script></body></html>
)html";

}  // namespace fake_shop
