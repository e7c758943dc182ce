#!/usr/bin/env python3
"""The program killed with SIGKILL again and again while its update passes
save into a large archive (run under tests/with-x.sh --tray), for about a
minute: half of the kills land while a pass is saving, the others at random
moments. After every kill the archive is never shorter than before and every
whole line is a whole record; a pass appends its articles, so a kill can cut
the last line short, and the next run drops it. The feed state file never records a feed's
ETag before that version's articles are all in the archive. The temporary
file a killed save leaves is gone once the next run has started, and the
archive the last run leaves ends in a whole line.

Usage: kill_loop_test.py PATH_TO_QUILLANE [SEED]
"""
import hashlib
import os
import random
import re
import signal
import sys
import time

from e2e_support import (Failure, Session, check, ended, run_test, tray_icons, wait_for, write)

ARCHIVE_LINES = 120000  # about 26 MB
FEEDS = 4
BUDGET = 50  # seconds of killing


def bulk_archive():
    filler = "Granular flow in a rotating drum, measured again. " * 3
    return "".join("http://127.0.0.1/bulk/%07d|(bulk) Sand report %d|%s|A. Author|enabled\n"
                   % (i, i, filler) for i in range(ARCHIVE_LINES))


def item_link(round_number, index, k):
    return "http://127.0.0.1/f%d/%d/%d" % (index, round_number, k)


def feed(round_number, index):
    items = "".join("<item><title>Report %d-%d-%d</title><link>%s</link>"
                    "<description>New sand.</description></item>"
                    % (round_number, index, k, item_link(round_number, index, k))
                    for k in range(20))
    return "<?xml version=\"1.0\"?><rss><channel><title>F</title>%s</channel></rss>" % items


# The temporary files of the program's saves: "." + file name + "." + six letters or digits.
TEMPORARY = re.compile(r"^\.(master|feeds|config|master_backup|feedstate)\.txt\.[A-Za-z0-9]{6}$")


def temporaries(folder):
    return sorted(n for n in os.listdir(folder) if TEMPORARY.match(n))


def archive_temporaries(folder):
    return [n for n in temporaries(folder) if n.startswith(".master.txt.")]


def check_archive(path, at_least, torn_allowed=False):
    """The archive's count of whole lines, after checking that they are whole
    records; a last line without its line feed (an append cut short) only
    where torn_allowed."""
    with open(path, "rb") as f:
        data = f.read()
    if data and not data.endswith(b"\n") and not torn_allowed:
        raise Failure("the archive ends in a partial line: %r" % data[-80:])
    lines = data.split(b"\n")[:-1]
    for n, line in enumerate(lines):
        if line.count(b"|") != 4 or not line.endswith((b"|enabled", b"|disabled")):
            raise Failure("line %d of the archive is not a whole record: %r" % (n + 1, line[:120]))
    if len(lines) < at_least:
        raise Failure("the archive shrank from %d to %d lines" % (at_least, len(lines)))
    return len(lines)


def check_feed_state(state_path, master, versions):
    """Every ETag the feed state records names a version of a feed whose
    articles are all in the archive; returns how many it records."""
    try:
        with open(state_path, encoding="utf-8") as f:
            lines = f.read().splitlines()
    except FileNotFoundError:
        return 0
    with open(master, "rb") as f:
        links = {line.split(b"|", 1)[0].decode() for line in f.read().split(b"\n") if line}
    recorded = 0
    for line in lines:
        fields = line.split("\t")
        if line.startswith("#") or len(fields) < 4 or not fields[1]:
            continue
        if fields[1] not in versions:
            raise Failure("the feed state records an ETag no version had: %r" % line)
        index, round_number = versions[fields[1]]
        missing = [k for k in range(20) if item_link(round_number, index, k) not in links]
        if missing:
            raise Failure("the feed state records feed %d's version %d, but %d of its articles "
                          "are not in the archive" % (index, round_number, len(missing)))
        recorded += 1
    return recorded


def archive_state(path):
    st = os.stat(path)
    return (st.st_ino, st.st_size, st.st_mtime_ns)


def main(binary):
    seed = int(sys.argv[2]) if len(sys.argv) > 2 else random.randrange(1 << 30)
    print("seed", seed, flush=True)
    rng = random.Random(seed)
    with Session(binary) as s:
        served = os.path.join(s.work, "served")
        os.makedirs(served)
        port = s.serve(served)
        # Each feed answers a little later than the one before, so that the
        # pass saves at moments spread over a second or two after the start,
        # not all before the test sees the program up.
        write(s.path("feeds.txt"), "".join("http://127.0.0.1:%d/slow/%d/f%d.xml|f%d\n"
                                            % (port, 400 * (i + 1), i, i) for i in range(FEEDS)))
        master = s.path("master.txt")
        write(master, bulk_archive())
        count = check_archive(master, 0)

        kills = mid_save = cleaned = torn = recorded = 0  # recorded: ETags seen after a kill
        versions = {}  # ETag -> (feed, round) of every version served
        end = time.monotonic() + BUDGET
        while time.monotonic() < end:
            for i in range(FEEDS):
                body = feed(kills, i)
                write(os.path.join(served, "f%d.xml" % i), body)
                versions['"' + hashlib.sha1(body.encode()).hexdigest()[:16] + '"'] = (i, kills)
            left = temporaries(s.user)
            app = s.start(name="run")
            wait_for(lambda: tray_icons(), "the run is up", timeout=60)
            if left:
                wait_for(lambda: not set(left) & set(temporaries(s.user)),
                         "the temporary files of the killed save are gone", timeout=10)
                cleaned += len(left)
            if kills % 2 == 0:
                # Into a pass that saves: a whole save's temporary file, or
                # the archive growing by a feed's articles.
                before = archive_state(master)
                deadline = time.monotonic() + 20
                while (not archive_temporaries(s.user) and archive_state(master) == before
                       and time.monotonic() < deadline):
                    time.sleep(0.002)
                time.sleep(rng.uniform(0, 0.05))
                mid_save += bool(archive_temporaries(s.user)) or archive_state(master) != before
            else:
                time.sleep(rng.uniform(0.0, 2.5))
            app.send_signal(signal.SIGKILL)
            app.wait()
            kills += 1
            count = check_archive(master, count, torn_allowed=True)
            recorded = max(recorded, check_feed_state(s.path("feedstate.txt"), master, versions))
            with open(master, "rb") as f:
                torn += not f.read().endswith(b"\n")
            wait_for(lambda: not tray_icons(), "the killed run's icon is gone", timeout=10)

        print("kills %d, %d of them while a pass was saving, %d left a cut-short last line, "
              "%d temporary files removed at the next start, up to %d ETags recorded; the "
              "archive has %d lines" % (kills, mid_save, torn, cleaned, recorded, count),
              flush=True)
        check(kills >= 4, "the program was killed %d times" % kills)
        check(mid_save >= 1, "some kills landed while a pass was saving")

        left = temporaries(s.user)
        app = s.start(name="last")
        wait_for(lambda: tray_icons(), "the last run is up", timeout=60)
        wait_for(lambda: not set(left) & set(temporaries(s.user)),
                 "the last run removed the temporary files left before it", timeout=10)
        wait_for(lambda: check_feed_state(s.path("feedstate.txt"), master, versions) == FEEDS,
                 "the last run records every feed's ETag, after its articles", timeout=60)
        app.send_signal(signal.SIGTERM)
        check(ended(app, timeout=60) == 0, "the last run quits cleanly")
        check(not temporaries(s.user), "no temporary file is left")
        check_archive(master, count)
        check(check_feed_state(s.path("feedstate.txt"), master, versions) == FEEDS,
              "after the quit the feed state still records every feed's ETag")
        check(count > ARCHIVE_LINES, "the passes between the kills added articles")


if __name__ == "__main__":
    sys.exit(run_test(main))
