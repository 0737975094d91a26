#!/usr/bin/env python3
"""Start-up benchmark: time from start until the shop's page has loaded and reported back,
and the proportional memory (PSS) of the whole process tree with the page loaded, for the
terminal and for a bare GTK + WebKitGTK window on the same page. Medians of several runs,
taken in turns within one run of this script, on one private X server."""

import argparse
import json
import os
import shutil
import signal
import statistics
import subprocess
import tempfile
import time
import urllib.request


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


def start_shop(shop_exe):
    shop = subprocess.Popen([shop_exe, "--port", "0"], stdout=subprocess.PIPE, text=True)
    line = shop.stdout.readline()
    port = int(line.rstrip().rstrip("/").rsplit(":", 1)[1])
    return shop, port


def shop_json(port, path):
    with urllib.request.urlopen(f"http://127.0.0.1:{port}{path}", timeout=5) as answer:
        return json.load(answer)


def children_of():
    parents = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/status") as status:
                    for line in status:
                        if line.startswith("PPid:"):
                            parents[int(entry)] = int(line.split()[1])
                            break
            except OSError:
                pass
    return parents


def tree(root):
    parents = children_of()
    members = {root}
    grew = True
    while grew:
        grew = False
        for pid, parent in parents.items():
            if parent in members and pid not in members:
                members.add(pid)
                grew = True
    return members


def pss_kib(pids):
    total = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/smaps_rollup") as rollup:
                for line in rollup:
                    if line.startswith("Pss:"):
                        total += int(line.split()[1])
                        break
        except OSError:
            pass
    return total


def kill_tree(process):
    for pid in sorted(tree(process.pid), reverse=True):
        try:
            os.kill(pid, signal.SIGKILL)
        except OSError:
            pass
    process.wait()


def one_run(kind, exe, shop_exe, display, settle):
    shop, port = start_shop(shop_exe)
    url = f"http://127.0.0.1:{port}/"
    home = tempfile.mkdtemp(prefix="orvane-bench-")
    env = dict(os.environ, DISPLAY=display, HOME=home,
               XDG_CONFIG_HOME=os.path.join(home, "config"),
               XDG_DATA_HOME=os.path.join(home, "data"),
               XDG_CACHE_HOME=os.path.join(home, "cache"))
    env.pop("ProgramData", None)
    env.pop("WAYLAND_DISPLAY", None)
    if kind == "terminal":
        data = os.path.join(home, "config", "Orvane", "Terminal")
        os.makedirs(data)
        with open(os.path.join(data, "server.txt"), "w") as saved:
            saved.write(url)
        argv = [exe]
    else:
        argv = [exe, url + "?_t=0"]
    try:
        started_us = time.monotonic_ns() // 1000
        program = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL, cwd=home)
        loaded_us = None
        deadline = time.monotonic() + 60
        while loaded_us is None and time.monotonic() < deadline:
            for request in shop_json(port, "/control/requests"):
                if request["method"] == "POST" and request["target"] == "/observed":
                    loaded_us = request["at"]
                    break
            else:
                time.sleep(0.01)
        if loaded_us is None:
            raise SystemExit(f"{kind}: the page never loaded")
        time.sleep(settle)
        memory = pss_kib(tree(program.pid))
        kill_tree(program)
        return (loaded_us - started_us) / 1000.0, memory
    finally:
        shop.kill()
        shop.wait()
        shutil.rmtree(home, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--terminal", required=True)
    parser.add_argument("--bare", required=True)
    parser.add_argument("--shop", required=True)
    parser.add_argument("--runs", type=int, default=int(os.environ.get("ORVANE_BENCH_RUNS", "5")))
    parser.add_argument("--settle", type=float, default=2.0,
                        help="seconds between the page's report and the memory reading")
    args = parser.parse_args()

    xvfb, display = start_xvfb()
    results = {"terminal": [], "bare": []}
    try:
        for _ in range(args.runs):
            results["terminal"].append(one_run("terminal", args.terminal, args.shop, display, args.settle))
            results["bare"].append(one_run("bare", args.bare, args.shop, display, args.settle))
    finally:
        xvfb.kill()
        xvfb.wait()

    print(f"start-up benchmark, median of {args.runs} runs")
    print(f"{'':22}{'to page loaded':>16}{'PSS of the tree':>18}")
    for kind, label in (("terminal", "Orvane Terminal"), ("bare", "bare GTK+WebKitGTK")):
        times = [t for t, _ in results[kind]]
        memory = [m for _, m in results[kind]]
        print(f"{label:22}{statistics.median(times):13.0f} ms{statistics.median(memory) / 1024:14.1f} MiB")


if __name__ == "__main__":
    main()
