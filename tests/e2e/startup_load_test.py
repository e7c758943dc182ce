#!/usr/bin/env python3
"""Start-up on a large archive, with the real program (run under
tests/with-x.sh --tray): the icon is in the tray and the first update's
download has been asked for while the archive still loads, and SIGTERM then
quits at once, leaving the archive's file exactly as it was: not written,
and without the fetched article, which the pass would have merged and
appended had the load ended first.

The archive (about 600 MB of records of about 1 KB) is written quickly from
one repeated block and dropped from the page cache, so that its load takes a
good while longer than the program takes to show its icon.

Usage: startup_load_test.py PATH_TO_QUILLANE
"""
import os
import signal

from e2e_support import (Failure, Session, check, ended, feed_requests, run_test, tray_icons,
                         wait_for, write)

ARCHIVE_BYTES = 600 << 20
FRESH = "http://127.0.0.1/fresh/1"


def write_archive(path):
    description = "d" * 1000
    block = "".join("http://127.0.0.1/bulk/%d|(bulk) Quantum report %d|%s|A. Author|enabled\n"
                    % (i, i, description) for i in range(1000)).encode()
    with open(path, "wb") as f:
        for _ in range(ARCHIVE_BYTES // len(block)):
            f.write(block)
        f.flush()
        os.fsync(f.fileno())
        os.posix_fadvise(f.fileno(), 0, 0, os.POSIX_FADV_DONTNEED)


def main(binary):
    with Session(binary) as s:
        served = os.path.join(s.work, "served")
        os.makedirs(served)
        write(os.path.join(served, "f.xml"),
              "<?xml version=\"1.0\"?><rss><channel><title>F</title><item><title>Fresh</title>"
              "<link>%s</link></item></channel></rss>" % FRESH)
        port = s.serve(served)
        write(s.path("feeds.txt"), "http://127.0.0.1:%d/file/f.xml|fresh\n" % port)
        master = s.path("master.txt")
        write_archive(master)
        before = os.stat(master)
        check(not tray_icons(), "no icon is in the tray before the start")

        proc = s.start()
        wait_for(lambda: tray_icons(), "the icon is in the tray", timeout=60)
        wait_for(lambda: feed_requests(port, "/file/f.xml") > 0, "the first update asks for its feed",
                 timeout=60)
        proc.send_signal(signal.SIGTERM)
        status = ended(proc, timeout=10)
        check(status == 0, "quitting during the load ends with status 0 (it was %d)" % status)

        after = os.stat(master)
        check((after.st_ino, after.st_size, after.st_mtime_ns) ==
              (before.st_ino, before.st_size, before.st_mtime_ns),
              "the archive's file was not written")
        with open(master, "rb") as f:
            f.seek(-(1 << 16), os.SEEK_END)
            tail = f.read()
        if FRESH.encode() in tail:
            raise Failure("the load ended before the quit; the test needs a larger archive")
        check(os.path.exists(s.path("config.txt")), "the settings were saved")
        check(not tray_icons(), "the icon left the tray")


if __name__ == "__main__":
    raise SystemExit(run_test(main))
