"""What /proc says about the processes a benchmark run started: which are the program's own,
their proportional memory and their CPU time, and which WebKit processes belong to others."""

import collections
import ctypes
import os
import signal
import time

WEBKIT_HELPERS = ("WebKitWebProcess", "WebKitNetworkProcess", "WebKitGPUProcess")
CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


def become_subreaper():
    # A helper that leaves its parent (bwrap, xdg-dbus-proxy, a daemon) comes back to us instead
    # of to init, so it is still counted among the program's processes.
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(36, 1, 0, 0, 0) != 0:  # PR_SET_CHILD_SUBREAPER
        raise SystemExit("cannot become the subreaper of the programs' processes")


Process = collections.namedtuple("Process", "pid parent state name cpu_ticks")


def table():
    """Every process now: pid -> Process."""
    found = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat_file:
                stat = stat_file.read()
            with open(f"/proc/{entry}/cmdline", "rb") as cmdline:
                argv0 = cmdline.read().split(b"\0")[0].decode(errors="replace")
        except OSError:
            continue
        # The command name may hold spaces and parentheses; the fields follow the last ")".
        fields = stat[stat.rindex(")") + 2:].split()
        name = os.path.basename(argv0) or stat[stat.index("(") + 1:stat.rindex(")")]
        found[int(entry)] = Process(int(entry), int(fields[1]), fields[0], name,
                                    int(fields[11]) + int(fields[12]))
    return found


def ours(processes, foreign):
    """The pids below this script except the foreign ones (the shop, Xvfb) and theirs: while one
    program runs, that is the program and every process it started, re-parented ones included."""
    children = {}
    for process in processes.values():
        children.setdefault(process.parent, []).append(process.pid)
    found, todo = set(), [pid for pid in children.get(os.getpid(), []) if pid not in foreign]
    while todo:
        pid = todo.pop()
        found.add(pid)
        todo.extend(children.get(pid, []))
    return found


def others_webkit(processes, mine):
    return sorted(p.pid for p in processes.values()
                  if p.name in WEBKIT_HELPERS and p.state != "Z" and p.pid not in mine)


def pss_kib(pids):
    """The summed Pss of the live processes, and how many could not be read."""
    total, unread = 0, 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/smaps_rollup") as rollup:
                total += next(int(line.split()[1]) for line in rollup if line.startswith("Pss:"))
        except (OSError, StopIteration):
            unread += 1
    return total, unread


def cpu_percent(foreign, seconds):
    """The CPU time the program's processes used over the next seconds, as % of one CPU."""
    before = table()
    time.sleep(seconds)
    after = table()
    used = 0
    for pid in ours(after, foreign):
        start = before.get(pid)
        used += after[pid].cpu_ticks - (start.cpu_ticks if start else 0)
    return 100.0 * used / CLOCK_TICKS / seconds


def stop(program, foreign):
    """Kills the program and everything it started and reaps what comes back to us."""
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        processes = table()
        left = ours(processes, foreign)
        if not left:
            return
        for pid in left:
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass
        program.poll()
        for pid in left:
            if pid != program.pid and processes[pid].parent == os.getpid():
                try:
                    os.waitpid(pid, os.WNOHANG)
                except ChildProcessError:
                    pass
        time.sleep(0.02)
    raise SystemExit("the program's processes did not end within 10 s")
