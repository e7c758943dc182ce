#!/usr/bin/env python3
"""The feed state file against the archive, with the real program (run under
tests/with-x.sh --tray): an archive of 200,000 records at its limit, so that
saving the articles of a pass rewrites it whole on the writer thread. The
program is killed (SIGKILL) the moment "User/feedstate.txt" first records an
ETag. Every feed whose ETag the file records must then have its articles in
the archive; a restart against the same server, which answers 304 Not
Modified to those ETags, must end with every fetched article in the archive.

Usage: feed_state_kill_test.py PATH_TO_QUILLANE
"""
import os
import signal
import sys
import time

from e2e_support import (Session, check, ended, feed_requests, run_test, tray_icons, wait_for,
                         write)

RECORDS = 200000
FEEDS = 3
ITEMS = 3


def bulk_archive():
    return "".join("http://127.0.0.1/bulk/%07d|(bulk) Sand report %d|Sand again.|A. Author|enabled\n"
                   % (i, i) for i in range(RECORDS))


def item_link(feed, k):
    return "http://127.0.0.1/fresh/%d/%d" % (feed, k)


def feed(index):
    items = "".join("<item><title>Fresh %d-%d</title><link>%s</link>"
                    "<description>New sand.</description></item>" % (index, k, item_link(index, k))
                    for k in range(ITEMS))
    return "<?xml version=\"1.0\"?><rss><channel><title>F</title>%s</channel></rss>" % items


def archived_links(path):
    with open(path, "rb") as f:
        return {line.split(b"|", 1)[0].decode() for line in f.read().split(b"\n") if line}


def recorded_etags(path):
    """The addresses the feed state file gives an ETag."""
    with open(path, encoding="utf-8") as f:
        return {line.split("\t")[0] for line in f.read().splitlines()
                if not line.startswith("#") and len(line.split("\t")) >= 4 and line.split("\t")[1]}


def main(binary):
    with Session(binary) as s:
        served = os.path.join(s.work, "served")
        os.makedirs(served)
        for i in range(FEEDS):
            write(os.path.join(served, "f%d.xml" % i), feed(i))
        port = s.serve(served)
        paths = ["/cond/etag/f%d.xml" % i for i in range(FEEDS)]
        write(s.path("feeds.txt"), "".join("http://127.0.0.1:%d%s|f%d\n" % (port, p, i)
                                            for i, p in enumerate(paths)))
        # The limit on, at the archive's size: every new article trims one
        # old one, so no save can be an append.
        write(s.path("config.txt"), "sand\n\n\n1\n1\n1\n1\n%d" % RECORDS)
        master = s.path("master.txt")
        write(master, bulk_archive())
        state = s.path("feedstate.txt")

        app = s.start(name="killed")
        deadline = time.monotonic() + 180
        # The file may be written earlier with only the feeds' health: the
        # moment that matters is the first write that records an ETag.
        def etag_written():
            try:
                return bool(recorded_etags(state))
            except FileNotFoundError:
                return False
        while not etag_written() and app.poll() is None and time.monotonic() < deadline:
            time.sleep(0.001)
        check(etag_written(), "the program wrote an ETag into the feed state")
        app.send_signal(signal.SIGKILL)
        app.wait()

        links = archived_links(master)
        etags = recorded_etags(state)
        print("killed with %d feeds' ETags recorded and %d of %d fresh articles archived"
              % (len(etags), sum(item_link(i, k) in links for i in range(FEEDS)
                                 for k in range(ITEMS)), FEEDS * ITEMS), flush=True)
        check(etags, "the feed state records ETags")
        for i, p in enumerate(paths):
            if "http://127.0.0.1:%d%s" % (port, p) in etags:
                check(all(item_link(i, k) in links for k in range(ITEMS)),
                      "feed %d's ETag is recorded and its articles are in the archive" % i)

        # The killed run may not have asked every feed yet.
        asked = {p: feed_requests(port, p) for p in paths}
        app = s.start(name="again")
        wait_for(lambda: tray_icons(), "the restarted program is up", timeout=60)
        wait_for(lambda: all(feed_requests(port, p) > asked[p] for p in paths),
                 "the restarted program asked every feed again", timeout=120)
        # Recorded once the articles of every feed are saved.
        wait_for(lambda: len(recorded_etags(state)) == FEEDS,
                 "the feed state records every feed's ETag", timeout=180)
        app.send_signal(signal.SIGTERM)
        check(ended(app, timeout=120) == 0, "the restarted program quits cleanly")
        links = archived_links(master)
        fresh = sum(item_link(i, k) in links for i in range(FEEDS) for k in range(ITEMS))
        check(fresh == FEEDS * ITEMS,
              "after the restart %d of %d fetched articles are in the archive"
              % (fresh, FEEDS * ITEMS))
        check(len(links) >= RECORDS, "the archive kept its %d records" % RECORDS)


if __name__ == "__main__":
    sys.exit(run_test(main))
