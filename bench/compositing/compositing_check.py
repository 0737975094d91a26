#!/usr/bin/env python3
"""Scrolling and animation check of the demo shop page with compositing on and off.

The terminal shows the demo shop's page, lengthened by a product list and given a spinning
element, scrolls it by a few pixels on every frame for three seconds and reports the frame
intervals it saw. Each mode runs several times on one private X server; the report gives the
frame rate, the median and 95th-percentile interval, the frames that took longer than two
display periods, the CPU time the program's processes used from start to report, and the
least distance any run scrolled. The terminal draws without the compositor unless
ORVANE_COMPOSITING=1 turns it on.

    ninja -C build bench_compositing        (ORVANE_BENCH_RUNS=<n> for more runs)
"""

import argparse
import http.server
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "startup"))
from startup_bench import clean_env, start_xvfb  # noqa: E402  (the start-up bench's own)

CHECK = """
<style>
#spin { position: fixed; right: 2em; top: 2em; width: 60px; height: 60px; background: #7a2d00;
        animation: spin 1s linear infinite; }
@keyframes spin { to { transform: rotate(360deg); } }
.row { padding: .6em; border-bottom: 1px solid #ccc; background: #fff; }
</style>
<div id="spin"></div><div id="rows"></div>
<script>
(function () {
  var rows = document.getElementById("rows"), html = "";
  for (var i = 0; i < 600; i++) html += '<div class="row">Product ' + i + ' \u2014 3.50</div>';
  rows.innerHTML = html;
  window.addEventListener("load", function () {
    setTimeout(function () {
      var times = [], start = performance.now();
      function frame(now) {
        times.push(now);
        window.scrollBy(0, 4);
        if (now - start < 3000) { requestAnimationFrame(frame); return; }
        var gaps = [];
        for (var k = 1; k < times.length; k++) gaps.push(times[k] - times[k - 1]);
        fetch("/result", { method: "POST", body: JSON.stringify({ gaps: gaps, seconds: (now - start) / 1000,
                                                                 scrolled: window.scrollY }) });
      }
      requestAnimationFrame(frame);
    }, 500);
  });
})();
</script>
"""


def demo_page(shop_exe):
    """The demo shop's own page, as the demo shop serves it."""
    shop = subprocess.Popen([shop_exe, "--port", "0", "--demo"], stdout=subprocess.PIPE, text=True)
    try:
        port = int(shop.stdout.readline().rstrip().rstrip("/").rsplit(":", 1)[1])
        with urllib.request.urlopen(f"http://127.0.0.1:{port}/", timeout=5) as answer:
            return answer.read().decode()
    finally:
        shop.kill()
        shop.wait()


class Server(http.server.ThreadingHTTPServer):
    page = ""
    results = []
    arrived = threading.Event()


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def answer(self, status, body=b"", kind="text/plain"):
        self.send_response(status)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        if self.path.startswith("/api/health"):
            self.answer(200, b"ok")
        elif self.path.startswith("/api/version"):
            self.answer(200, b'{"version":"1.0.0"}', "application/json")
        elif self.path.startswith("/api/"):
            self.answer(404)
        else:
            self.answer(200, self.server.page.encode(), "text/html; charset=utf-8")

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        if self.path == "/result":
            self.server.results.append(json.loads(body))
            self.server.arrived.set()
        self.answer(204)


def session_cpu_seconds(sid):
    """User and system time of every process in the program's session."""
    ticks = 0
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[3]) == sid:
            ticks += int(fields[11]) + int(fields[12])
    return ticks / os.sysconf("SC_CLK_TCK")


def kill_tree(process):
    os.killpg(process.pid, signal.SIGKILL)
    process.wait()


def one_run(terminal, display, port, server, compositing):
    home = tempfile.mkdtemp(prefix="orvane-compositing-")
    env = clean_env(home, display, "on" if compositing else "off")
    # Off is the terminal's own default, not WebKit's switch.
    env.pop("WEBKIT_DISABLE_COMPOSITING_MODE", None)
    data = os.path.join(env["XDG_CONFIG_HOME"], "Orvane", "Terminal")
    os.makedirs(data)
    with open(os.path.join(data, "server.txt"), "w") as saved:
        saved.write(f"http://127.0.0.1:{port}/")
    server.arrived.clear()
    before = len(server.results)
    program = subprocess.Popen([terminal], env=env, cwd=home, start_new_session=True,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        if not server.arrived.wait(60):
            raise SystemExit("the page never reported")
        result = dict(server.results[before], cpu=session_cpu_seconds(program.pid))
        return result
    finally:
        kill_tree(program)
        shutil.rmtree(home, ignore_errors=True)


def summary(results):
    gaps = sorted(g for r in results for g in r["gaps"])
    frames = sum(len(r["gaps"]) for r in results)
    seconds = sum(r["seconds"] for r in results)
    return {
        "fps": frames / seconds,
        "median": statistics.median(gaps),
        "p95": gaps[int(len(gaps) * 0.95)],
        "longest": gaps[-1],
        "janky": sum(1 for g in gaps if g > 2 * 1000 / 60) / seconds,
        "scrolled": min(r["scrolled"] for r in results),
        "cpu": statistics.median(r["cpu"] for r in results),
    }


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--terminal", required=True)
    parser.add_argument("--shop", required=True, help="the demo shop, for its page")
    parser.add_argument("--runs", type=int, default=int(os.environ.get("ORVANE_BENCH_RUNS", "5")))
    args = parser.parse_args()
    args.terminal = os.path.abspath(args.terminal)

    server = Server(("127.0.0.1", 0), Handler)
    page = demo_page(args.shop)
    server.page = page.replace("</body>", CHECK + "</body>")
    threading.Thread(target=server.serve_forever, daemon=True).start()
    xvfb, display = start_xvfb()
    runs = {True: [], False: []}
    try:
        for n in range(args.runs):
            for compositing in ((True, False) if n % 2 == 0 else (False, True)):
                runs[compositing].append(one_run(args.terminal, display, server.server_address[1],
                                                 server, compositing))
    finally:
        xvfb.kill()
        xvfb.wait()
        server.shutdown()

    print(f"scrolling + animation on the demo page, {args.runs} runs of 3 s per mode")
    print(f"{'':16}{'frames/s':>10}{'median':>10}{'p95':>10}{'longest':>10}{'>2 periods/s':>14}{'CPU/run':>10}{'scrolled':>10}")
    for compositing, label in ((True, "compositing on"), (False, "compositing off")):
        s = summary(runs[compositing])
        print(f"{label:16}{s['fps']:10.1f}{s['median']:8.1f}ms{s['p95']:8.1f}ms{s['longest']:8.1f}ms"
              f"{s['janky']:14.2f}{s['cpu']:9.2f}s{int(s['scrolled']):8d}px")


if __name__ == "__main__":
    main()
