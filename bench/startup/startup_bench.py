#!/usr/bin/env python3
"""Start-up benchmark of the terminal beside a bare GTK + WebKitGTK window on the same page.

Run by hand on a quiet machine, from a Release build (never from ctest):
    cmake -S . -B build-rel -G Ninja -DCMAKE_BUILD_TYPE=Release && ninja -C build-rel bench_startup
Further options through the environment, e.g.
    ORVANE_BENCH_ARGS="--idle 60 --health-delay 200 --compositing off" \
        ninja -C build-rel bench_startup
(ORVANE_BENCH_RUNS=<n> sets --runs.) A full default run takes about 11 minutes; --idle adds its
period to every counted run.

Each run starts a fresh fake shop serving a page that reports after its load event and one
painted frame, and the program with a private home and only the environment it needs. "Start"
is the time from starting the program to that report; PSS is read --settle seconds later,
summed over the program and every process it started. The health round trip is the bench's
own request to /api/health before each run (--health-delay holds the answer back, to judge
how much of it reaches the terminal's start). Terminal and bare window take turns,
after warm-up runs that are not counted, in three modes:
  on       compositing on: the terminal gets ORVANE_COMPOSITING=1 (it draws without the
           compositor by default), the bare window nothing;
  off      both get WEBKIT_DISABLE_COMPOSITING_MODE=1, which WebKitGTK honours alike in both;
  default  the terminal exactly as users start it (no variable: compositing off by its own
           setting) beside the bare window with WEBKIT_DISABLE_COMPOSITING_MODE=1.
"""

import argparse
import json
import os
import re
import shlex
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.request

sys.dont_write_bytecode = True  # runs from the source tree; leaves no __pycache__ there
import procs  # noqa: E402

MODES = ("on", "off", "default")
MODE_NAMES = {"on": "compositing on", "off": "compositing off",
              "default": "terminal as users start it, bare compositing off"}
KINDS = ("terminal", "bare")
LOADED_HREF = re.compile(r"http://127\.0\.0\.1:\d+/\?_t=\d+")


def start_xvfb():
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
        pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as pipe:
        number = pipe.readline().strip()
    if not number:
        raise SystemExit("Xvfb did not start")
    return xvfb, ":" + number


def start_shop(shop_exe, health_delay_ms):
    argv = [shop_exe, "--port", "0", "--bench", "--health-delay", str(health_delay_ms)]
    shop = subprocess.Popen(argv, stdout=subprocess.PIPE, text=True)
    line = shop.stdout.readline()
    return shop, int(line.rstrip().rstrip("/").rsplit(":", 1)[1])


def shop_json(port, path):
    with urllib.request.urlopen(f"http://127.0.0.1:{port}{path}", timeout=5) as answer:
        return json.load(answer)


def health_round_trip_ms(port):
    started = time.monotonic()
    with urllib.request.urlopen(f"http://127.0.0.1:{port}/api/health", timeout=30) as answer:
        answer.read()
    return (time.monotonic() - started) * 1000.0


def clean_env(home, display, compositing, kind):
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "DISPLAY": display, "HOME": home,
           "LANG": "C.UTF-8"}
    for name, folder in (("XDG_CONFIG_HOME", "config"), ("XDG_DATA_HOME", "data"),
                         ("XDG_CACHE_HOME", "cache"), ("XDG_STATE_HOME", "state"),
                         ("XDG_RUNTIME_DIR", "runtime")):
        env[name] = os.path.join(home, folder)
        os.makedirs(env[name], mode=0o700)
    if compositing == "on":
        env["ORVANE_COMPOSITING"] = "1"  # the terminal draws without it unless told
    elif compositing == "off" or kind == "bare":
        env["WEBKIT_DISABLE_COMPOSITING_MODE"] = "1"
    return env


def wait_loaded(port, program):
    """The shop's clock reading when the page reported, and the address it reported from."""
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        for request in shop_json(port, "/control/requests"):
            if request["method"] == "POST" and request["target"] == "/observed":
                # The shop lists a request before its handler has stored the body.
                observed = shop_json(port, "/control/observed")
                if observed:
                    return request["at"], observed[0]["loaded"]
        if program.poll() is not None:
            raise SystemExit(f"the program ended with {program.returncode} before the page loaded")
        time.sleep(0.02)
    raise SystemExit("the page did not load within 60 s")


def one_run(kind, exe, mode, args, xvfb, display):
    shop, port = start_shop(args.shop, args.health_delay)
    foreign = {shop.pid, xvfb.pid}
    home = tempfile.mkdtemp(prefix="orvane-bench-")
    result = {}
    try:
        env = clean_env(home, display, mode, kind)
        root = f"http://127.0.0.1:{port}/"
        if kind == "terminal":
            data = os.path.join(env["XDG_CONFIG_HOME"], "Orvane", "Terminal")
            os.makedirs(data)
            with open(os.path.join(data, "server.txt"), "w") as saved:
                saved.write(root)
            argv = [exe]
        else:
            # The address the terminal opens: the server's root with "_t" set to Unix seconds.
            argv = [exe] + (["--message"] if args.bare_message else []) + [
                f"{root}?_t={int(time.time())}"]
        # Before both programs alike, so that the shop has answered once before either starts.
        result["health"] = health_round_trip_ms(port)
        busy = procs.others_webkit(procs.table(), set())
        if busy:
            print(f"warning: {len(busy)} WebKit processes of other programs are running "
                  f"({' '.join(map(str, busy))}); they share pages with ours and skew PSS",
                  file=sys.stderr)
        started_us = time.monotonic_ns() // 1000
        program = subprocess.Popen(argv, env=env, cwd=home, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            loaded_us, href = wait_loaded(port, program)
            if not LOADED_HREF.fullmatch(href):
                raise SystemExit(f"{kind} loaded {href}, not the server's root with _t")
            result["start"] = (loaded_us - started_us) / 1000.0
            time.sleep(args.settle)
            processes = procs.table()
            mine = procs.ours(processes, foreign)
            result["names"] = sorted({processes[pid].name for pid in mine})
            kib, unread = procs.pss_kib(mine)
            if unread:
                print(f"warning: the PSS of {unread} of the {kind}'s processes could not be read",
                      file=sys.stderr)
            result["pss"] = kib / 1024.0
            if args.idle:
                result["cpu"] = procs.cpu_percent(foreign, args.idle)
        finally:
            procs.stop(program, foreign)
        return result
    finally:
        shop.kill()
        shop.wait()
        shutil.rmtree(home, ignore_errors=True)


def measure(args, mode, xvfb, display):
    """Runs both programs in turns, even runs terminal first; returns kind -> counted results."""
    counted = {kind: [] for kind in KINDS}
    exe = {"terminal": args.terminal, "bare": args.bare}
    for i in range(args.warmup + args.runs):
        for kind in KINDS if i % 2 == 0 else reversed(KINDS):
            result = one_run(kind, exe[kind], mode, args, xvfb, display)
            if i == args.warmup:
                print(f"{MODE_NAMES[mode]}, {kind} counts: {', '.join(result['names'])}",
                      file=sys.stderr)
            if i >= args.warmup:
                counted[kind].append(result)
        print(f"{MODE_NAMES[mode]}: run {i + 1} of {args.warmup + args.runs} done", file=sys.stderr)
    return counted


def stripped_size(exe):
    with tempfile.TemporaryDirectory(prefix="orvane-bench-") as folder:
        copy = os.path.join(folder, "stripped")
        subprocess.run(["strip", "-o", copy, exe], check=True)
        return os.path.getsize(copy)


def spread(values, unit, digits):
    return (f"{statistics.median(values):.{digits}f} {unit} "
            f"({min(values):.{digits}f}–{max(values):.{digits}f})")


def row(figure, terminal, bare, unit, digits):
    cells = [figure, spread(terminal, unit, digits)]
    if not bare:
        return cells + ["—", str(len(terminal)), "—", "—"]
    mine, theirs = statistics.median(terminal), statistics.median(bare)
    ratio = f"{mine / theirs:.3f}" if theirs else "—"
    n = str(len(terminal)) if len(terminal) == len(bare) else f"{len(terminal)}/{len(bare)}"
    return cells + [spread(bare, unit, digits), n, ratio, f"{mine - theirs:+.{digits}f} {unit}"]


def report(args, results):
    print(f"\nstart-up benchmark: {args.runs} counted runs each after {args.warmup} warm-ups, "
          f"in turns; PSS {args.settle:g} s after loaded; "
          f"health answer delayed {args.health_delay} ms"
          + ("; the bare window receives one script message" if args.bare_message else ""))
    print("figures: median (min–max)\n")
    rows = [["figure", "terminal", "bare", "n", "ratio", "difference"]]
    for mode, counted in results.items():
        def values(kind, figure):
            return [r[figure] for r in counted[kind]]
        rows.append(row(f"start → page loaded, {MODE_NAMES[mode]}",
                        values("terminal", "start"), values("bare", "start"), "ms", 0))
        rows.append(row(f"PSS of the program's processes, {MODE_NAMES[mode]}",
                        values("terminal", "pss"), values("bare", "pss"), "MiB", 1))
        if args.idle:
            rows.append(row(f"idle CPU over {args.idle:g} s, {MODE_NAMES[mode]}",
                            values("terminal", "cpu"), values("bare", "cpu"), "%", 3))
    health = [r["health"] for counted in results.values() for kind in KINDS for r in counted[kind]]
    rows.append(row("health round trip (the bench's own request)", health, None, "ms", 1))
    size = stripped_size(args.terminal)
    rows.append(["stripped binary", f"{size} B ({size / 1024 / 1024:.2f} MiB)",
                 "—", "1", "—", "—"])
    for cells in rows[:1] + [["---"] * 6] + rows[1:]:
        print("| " + " | ".join(cells) + " |")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--terminal", required=True)
    parser.add_argument("--bare", required=True)
    parser.add_argument("--shop", required=True)
    parser.add_argument("--runs", type=int, default=int(os.environ.get("ORVANE_BENCH_RUNS", "15")),
                        help="counted runs of each program per compositing mode (15)")
    parser.add_argument("--warmup", type=int, default=2, help="runs of each not counted (2)")
    parser.add_argument("--settle", type=float, default=5.0,
                        help="seconds from the page's report to the memory reading (5)")
    parser.add_argument("--idle", type=float, default=0,
                        help="idle CPU over this many seconds after the memory reading, in every "
                             "counted run (off)")
    parser.add_argument("--health-delay", type=int, default=0,
                        help="milliseconds the shop holds back its answer to /api/health (0)")
    parser.add_argument("--compositing", choices=("all",) + MODES, default="all",
                        help="the modes to run (all)")
    parser.add_argument("--bare-message", action="store_true",
                        help="the bare window also receives one script message at document "
                             "start, as the terminal's bridge sends one")
    args = parser.parse_args(sys.argv[1:] + shlex.split(os.environ.get("ORVANE_BENCH_ARGS", "")))
    if args.runs < 1 or min(args.warmup, args.settle, args.idle, args.health_delay) < 0:
        parser.error("--runs must be at least 1; the other figures must not be negative")
    # The programs start in their private homes.
    args.terminal, args.bare, args.shop = map(os.path.abspath,
                                              (args.terminal, args.bare, args.shop))

    procs.become_subreaper()
    xvfb, display = start_xvfb()
    try:
        modes = MODES if args.compositing == "all" else (args.compositing,)
        results = {mode: measure(args, mode, xvfb, display) for mode in modes}
    finally:
        xvfb.kill()
        xvfb.wait()
    report(args, results)


if __name__ == "__main__":
    main()
