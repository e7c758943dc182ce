#!/usr/bin/env python3
"""Start-up on a large archive as a user meets it: the built program starts
in a scratch folder on an archive of COUNT generated articles (read from the
page cache), with a search that shows about 10,000 of them, a last look at
the archive's last article, and a first update pass over FEEDS feeds of 50
new items each from a feed server on 127.0.0.1, which downloads at once and
merges and saves once the archive has loaded. As soon as the icon is in the
tray both windows are opened from it and set side by side, and from then a
small client sends each window a _NET_WM_PING every 10 ms, as a window
manager does, until the load has ended, the first search's rows are on the
page and the pass has saved its last feed.

Rows: ProgramLoadPing, the longest time a ping went unanswered in that span
(limit 100 ms); for information, ProgramLoadTime, from the program's start
until the page no longer says it is loading, ProgramLoadSearch, from then
until the first search's rows are on the page, and ProgramLoadPassSaved,
from the start until the last feed's items end the archive file. The page's
states are told apart by its pixels, read from the X server at every ping:
its header line changes from "Loading the archive…" to "Searching…", and
its rows region stays blank until the rows are shown.

Run under an X server with a tray (tests/with-x.sh --tray); writes the rows
in the results table's tab-separated form to --rows-to.

Usage: program_load.py --program P --bench B --rows-to FILE [--count N]
"""
import os
import subprocess
import sys
import time

from program_run import (pass_saved, run, seconds, serve_feeds, size_text, tail, user_folder,
                         write_settings)
from program_windows import HEADER_HEIGHT, PING_LIMIT_MS, Pings, X, open_windows

FEEDS = 5
ITEMS = 50
TIMEOUT = 300
# A while after the span, for the answers to pings sent in it.
ANSWERS_AFTER = 0.3
SAVED_EVERY = 0.05


def uniform(pixels):
    return len(pixels) > 0 and pixels == pixels[:4] * (len(pixels) // 4)


def bytes_read(pid):
    with open("/proc/%d/io" % pid) as f:
        for line in f:
            if line.startswith("rchar:"):
                return int(line.split()[1])
    raise RuntimeError("no rchar for process %d" % pid)


def write_last_look(user, master):
    """The page was last looked at a day ago, when the archive ended where
    it ends now: what the pass brings is new."""
    last = tail(master, 4096).rstrip(b"\n").rsplit(b"\n", 1)[-1]
    with open(os.path.join(user, "lastlook.txt"), "wb") as f:
        f.write(b"%d\n%s\n" % (int(time.time()) - 86400, last.split(b"|", 1)[0]))


def watch(x, program, started, master, archive_bytes):
    """Pings both windows from the moment they are open until the span
    ends; returns the times (since the start) of its events and the pings."""
    config_id, page_id, _, rows_box = open_windows()
    pings = Pings(x, [config_id, page_id])
    opened = time.monotonic()
    header_box = (0, 0, rows_box[2], HEADER_HEIGHT)
    loading_header = None
    drawn = loaded = shown = saved = None
    next_saved = opened
    while shown is None or saved is None:
        looked = pings.step()
        now = time.monotonic()
        if now > started + TIMEOUT:
            raise RuntimeError("the start-up did not end within %d s: drawn %s, loaded %s, "
                               "shown %s, saved %s" % (TIMEOUT, drawn, loaded, shown, saved))
        header = rows = b""
        if looked and shown is None:
            header = x.pixels(page_id, *header_box)
            rows = x.pixels(page_id, *rows_box)
        if header and rows:
            # Drawn at its new size: text in the header, the rows region blank.
            if loading_header is None and uniform(rows) and not uniform(header):
                if bytes_read(program.pid) >= archive_bytes:
                    raise RuntimeError("the archive had been read before the page was drawn")
                loading_header, drawn = header, now
            elif loading_header is not None:
                if loaded is None and header != loading_header:
                    loaded = now
                if not uniform(rows):
                    shown = now
                    loaded = loaded or now
        if saved is None and now >= next_saved:
            next_saved = now + SAVED_EVERY
            if pass_saved(master, FEEDS):
                saved = time.monotonic()
    end = max(shown, saved)
    while time.monotonic() < end + ANSWERS_AFTER:
        pings.step()
    return {"opened": opened - started, "drawn": drawn - started, "loaded": loaded - started,
            "shown": shown - started, "saved": saved - started,
            "end": end, "pings": pings, "answers_end": time.monotonic()}


def report_pings(events, started):
    """The longest waits, on stderr, each with when its ping was sent."""
    for waited, sent in events["pings"].waits(events["end"], events["answers_end"])[:8]:
        print("ping sent at %.3f s: answered after %.1f ms" % (sent - started, waited * 1000),
              file=sys.stderr)


def measure(args, work):
    user, master = user_folder(args, work)
    write_settings(user)
    write_last_look(user, master)
    archive_bytes = os.path.getsize(master)
    procs = []
    try:
        server, _ = serve_feeds(args, work, user, FEEDS, ITEMS)
        procs.append(server)
        x = X()
        log = open(os.path.join(work, "program.log"), "w")
        started = time.monotonic()
        program = subprocess.Popen([args.program], cwd=work, stdout=log, stderr=log)
        procs.append(program)
        events = watch(x, program, started, master, archive_bytes)
    finally:
        for proc in reversed(procs):
            if proc.poll() is None:
                proc.kill()
                proc.wait()
    print("windows open %.3f s, page drawn %.3f s, load ended %.3f s, rows shown %.3f s, "
          "last feed saved %.3f s after the start"
          % (events["opened"], events["drawn"], events["loaded"], events["shown"],
             events["saved"]), file=sys.stderr)
    report_pings(events, started)
    longest = events["pings"].longest(events["end"], events["answers_end"])
    size = size_text(args.count)
    return ["\t".join(["ProgramLoadPing", size, "%.1f ms" % longest, "-", "-",
                       "<= %.1f ms" % PING_LIMIT_MS,
                       "pass" if longest <= PING_LIMIT_MS else "FAIL"]),
            "\t".join(["ProgramLoadTime", size, seconds(events["loaded"]), "-", "-", "-",
                       "info"]),
            "\t".join(["ProgramLoadSearch", size, seconds(events["shown"] - events["loaded"]),
                       "-", "-", "-", "info"]),
            "\t".join(["ProgramLoadPassSaved", size, seconds(events["saved"]), "-", "-", "-",
                       "info"])]


if __name__ == "__main__":
    run(measure, "ProgramLoadPing")
