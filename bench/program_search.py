#!/usr/bin/env python3
"""A new search in the whole program as a user makes it: the built program
starts in a scratch folder on an archive of COUNT generated articles, both
windows are opened from the tray and set side by side, and a new include
expression (the NewSearch rows' two, in turn) is typed into the
configuration window and entered with xdotool. Meanwhile a small client
sends each window a _NET_WM_PING every 10 ms, as a window manager does to
tell a window that hangs, and notes when the answer comes back.

Rows: ProgramSearchPing, the longest time a ping went unanswered from the
Enter to the page showing the result (limit 100 ms); ProgramSearchWall, the
time from the Enter to the page's rows changing to the result's (the rows
region of the page window read from the X server every 10 ms), against the
floor of the same search: the NewSearch rows' baseline, the in-place SSE2
pass on one thread by the wall clock, run on the same archive by
`quillane_bench --child=search-floor` before the program starts.

Run under an X server with a tray (tests/with-x.sh --tray); writes the rows
in the results table's tab-separated form to --rows-to.

Usage: program_search.py --program P --bench B --rows-to FILE [--count N]
"""
import os
import subprocess
import sys
import time

from program_run import run, seconds, size_text, user_folder, wait_idle, write_settings
from program_windows import PING_LIMIT_MS, Pings, X, open_windows
from e2e_support import click, key, sh, type_text  # noqa: E402 - on the path program_windows adds

SEARCHES = 4


def search_once(x, windows, page, rows_box, expression, config_box):
    """Types expression, enters it and pings until the page's rows change;
    returns (seconds from the Enter to the new rows, longest unanswered
    ping in milliseconds)."""
    sh("xdotool", "windowraise", str(windows[0]))
    click(config_box[0] + 200, config_box[1] + 54)
    key("ctrl+a")
    type_text(expression)
    before = x.pixels(page, *rows_box)
    landed = None
    entered = time.monotonic()
    pings = Pings(x, windows)
    enter = subprocess.Popen(["xdotool", "key", "Return"])
    # A while after the result, for the answers to pings sent before it.
    while landed is None or time.monotonic() < landed + 0.3:
        if pings.step() and landed is None and x.pixels(page, *rows_box) != before:
            landed = time.monotonic()
        if time.monotonic() > entered + 120:
            raise RuntimeError("the page did not change within 120 s of the Enter")
    enter.wait()
    return landed - entered, pings.longest(landed, time.monotonic())


def measure(args, work):
    user, master = user_folder(args, work)
    floors = {}
    out = subprocess.run([args.bench, "--child=search-floor", master], check=True,
                         capture_output=True, text=True).stdout
    for line in out.splitlines():
        expression, floor = line.rsplit("\t", 1)
        floors[expression] = float(floor)
    if len(floors) != 2:
        raise RuntimeError("the floor child printed: " + out)
    with open(os.path.join(user, "feeds.txt"), "w") as f:
        f.write("")
    write_settings(user)

    log = open(os.path.join(work, "program.log"), "w")
    program = subprocess.Popen([args.program], cwd=work, stdout=log, stderr=log)
    try:
        x = X()
        wait_idle(program.pid)
        config_id, page_id, config_box, rows_box = open_windows()
        wait_idle(program.pid)
        windows = [config_id, page_id]
        results = []
        for turn in range(SEARCHES):
            expression = list(floors)[turn % 2]
            wall, longest = search_once(x, windows, page_id, rows_box, expression, config_box)
            print("search %d (%s): %.3f s, longest ping %.1f ms" % (turn, expression, wall, longest),
                  file=sys.stderr)
            results.append((wall, longest, floors[expression]))
            wait_idle(program.pid)
    finally:
        if program.poll() is None:
            program.kill()
            program.wait()
    size = size_text(args.count)
    longest = max(r[1] for r in results)
    wall, _, floor = min(results)
    return ["\t".join(["ProgramSearchPing", size, "%.1f ms" % longest, "-", "-",
                       "<= %.1f ms" % PING_LIMIT_MS,
                       "pass" if longest <= PING_LIMIT_MS else "FAIL"]),
            "\t".join(["ProgramSearchWall", size, seconds(wall), seconds(floor),
                       "%.2fx" % (wall / floor), "-", "info"])]


if __name__ == "__main__":
    run(measure, "ProgramSearchPing")
