#!/usr/bin/env python3
"""Memory of the whole program as a user runs it: the built program starts
in a scratch folder on an archive of COUNT generated articles with a search
that shows about 10,000 of them, fetches 20 feeds of 50 new items each from
a feed server on 127.0.0.1, and once the pass has ended and the program is
idle, its resident memory (VmRSS) is compared with the size of the archive
file. Its peak (VmHWM), which covers the archive's load with the pass's
downloads beside it, is a second row with the same target; the start-up is
a third, for information: the time from the program's start to its first
feed request, which it makes at once, while the archive still loads; and so
is a fourth, the time until the pass has saved its last feed's items, after
the archive has loaded (both polled every 0.25 s).

Run under an X server with a tray (tests/with-x.sh); writes the rows in the
results table's tab-separated form to --rows-to.

Usage: program_memory.py --program P --bench B --rows-to FILE [--count N]
"""
import os
import subprocess
import time
import urllib.request

from program_run import (pass_saved, run, serve_feeds, size_text, user_folder, wait_idle,
                         write_settings)

FEEDS = 20
ITEMS = 50
TARGET = 1.5


def status_kb(pid, field):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    raise RuntimeError("no %s for process %d" % (field, pid))


def wait(condition, what, timeout):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if condition():
            return
        time.sleep(0.25)
    raise RuntimeError("timed out waiting for " + what)


def requests_of(port, path):
    url = "http://127.0.0.1:%d/stats?path=%s" % (port, path)
    with urllib.request.urlopen(url, timeout=5) as answer:
        return int(answer.read().split()[0])


def row(name, size, measured_mib, baseline_mib, target):
    ratio = measured_mib / baseline_mib
    result = "info" if target == 0 else ("pass" if ratio <= target else "FAIL")
    return "\t".join([name, size, "%.0f MiB" % measured_mib, "%.0f MiB" % baseline_mib,
                      "%.2fx" % ratio, "<= %gx" % target if target else "-", result])


def time_row(name, size, seconds):
    return "\t".join([name, size, "%.2f s" % seconds, "-", "-", "-", "info"])


def measure(args, work):
    user, master = user_folder(args, work)
    archive_mib = os.path.getsize(master) / 1048576.0

    procs = []
    try:
        server, port = serve_feeds(args, work, user, FEEDS, ITEMS)
        procs.append(server)
        write_settings(user)

        log = open(os.path.join(work, "program.log"), "w")
        started = time.monotonic()
        program = subprocess.Popen([args.program], cwd=work, stdout=log, stderr=log)
        procs.append(program)
        # The stats requests count as requests too: at most a few hundred.
        wait(lambda: requests_of(port, "/file/f0.xml") > 0, "the first feed request", 300)
        startup = time.monotonic() - started
        wait(lambda: pass_saved(master, FEEDS), "the pass to save its last feed", 900)
        passed = time.monotonic() - started
        wait_idle(program.pid)
        rss = status_kb(program.pid, "VmRSS") / 1024.0
        peak = status_kb(program.pid, "VmHWM") / 1024.0
    finally:
        for proc in reversed(procs):
            if proc.poll() is None:
                proc.kill()
                proc.wait()
    size = size_text(args.count)
    return [row("ProgramMemory", size, rss, archive_mib, TARGET),
            row("ProgramPeakMemory", size, peak, archive_mib, TARGET),
            time_row("ProgramStartUp", size, startup),
            time_row("ProgramPassSaved", size, passed)]


if __name__ == "__main__":
    run(measure, "ProgramMemory")
