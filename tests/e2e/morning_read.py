#!/usr/bin/env python3
"""The morning read, end to end, on either kind of tray (run under
tests/with-x.sh and tests/with-session.sh):

  an archive of old articles and a last look in User/ -> at start-up a feed
  on 127.0.0.1 brings new articles, three of them matching -> a real
  notification server (dunst, its bus recorded by dbus-monitor) is told
  "3 new articles match" -> a click on the notification opens the page ->
  the page has the "New since" line above the new rows, their NEW marks,
  none on the old ones, and every row's matched terms highlighted -> a click
  on a new row's title opens its abstract -> the cross of another new row
  disables it -> the page is closed: the archive holds the disable, and
  User/lastlook.txt the time and the last article seen -> shown again from
  the tray, the page has no marks and no "New since" line.

The tray is an XEmbed one (trayer) or a StatusNotifier host (xfce4-panel).

Usage: morning_read.py PATH_TO_QUILLANE --tray xembed|sni [--screenshots DIR]
With --screenshots DIR it saves DIR/morning-read.png, the page with its marks
and one abstract open.
"""
import os
import re
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(SOURCE, "tests", "support"))
from desktop_session import *  # noqa: E402,F403
from e2e_support import tray_icons  # noqa: E402
from user_run import clusters, crosses, is_cross_red, send_close, steady  # noqa: E402

OLD = [
    ("http://127.0.0.1/old/1", "(arXiv) Quantum dots in nanowires",
     "Coherent control of a single quantum dot.", "A. Author"),
    ("http://127.0.0.1/old/2", "(arXiv) Granular flow", "Sand.", "B. Author"),
    ("http://127.0.0.1/old/3", "(arXiv) Spin waves in magnetic films",
     "Magnons in yttrium iron garnet.", "C. Author"),
]

ITEM = ("<item><title>%s</title><link>%s</link><description>%s</description>"
        "<dc:creator>%s</dc:creator></item>")
NEW = [
    ("http://127.0.0.1/new/1", "Kagome quantum spin liquids",
     "&lt;p&gt;We report a &lt;b&gt;quantum&lt;/b&gt; spin liquid in a kagome antiferromagnet, "
     "with no order down to 50 mK and fractionalised excitations seen in neutron "
     "scattering.&lt;/p&gt;&lt;ul&gt;&lt;li&gt;Heat capacity to 20 mK&lt;/li&gt;"
     "&lt;li&gt;Muon spin rotation&lt;/li&gt;&lt;/ul&gt;",
     "D. Author, E. Author, F. Author"),
    ("http://127.0.0.1/new/2", "Sourdough fermentation kinetics", "Bread.", "G. Author"),
    ("http://127.0.0.1/new/3", "Anyons for quantum computing",
     "Braiding non-Abelian anyons.", "H. Author"),
    ("http://127.0.0.1/new/4", "Spin-driven magnetic skyrmions",
     "Racetrack memories.", "I. Author"),
]
MATCHING_OLD = 2
MATCHING_NEW = 3


def feed():
    """The feed as its server publishes it: yesterday's items and today's."""
    items = [ITEM % (t.replace("(arXiv) ", ""), link, d, c) for link, t, d, c in OLD]
    items += [ITEM % (t, link, d, c) for link, t, d, c in NEW]
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<rss version="2.0" '
            'xmlns:dc="http://purl.org/dc/elements/1.1/"><channel><title>Preprints</title>'
            "<link>http://127.0.0.1/</link><description>p</description>%s</channel></rss>\n"
            % "".join(items))


def is_dark(p):
    return p[0] < 90 and p[1] < 90 and p[2] < 90


def is_new_purple(p):
    """The colour of the NEW marks and the "New since" line (#6A1B9A)."""
    return abs(p[0] - 0x6A) < 30 and p[1] < 70 and abs(p[2] - 0x9A) < 30


def is_highlight(p):
    """The highlight of matched terms (#FFE066)."""
    return p[0] > 240 and 210 < p[1] < 235 and 80 < p[2] < 120


def count(rows, match):
    return sum(1 for row in rows for p in row if match(p))


def run(work, binary, shots, tray):
    # Yesterday: three articles archived, the page last looked at two days
    # ago after the last of them.
    with open(work.join("User", "master.txt"), "w") as f:
        f.write("".join("%s|%s|%s|%s|enabled\n" % article for article in OLD))
    last_look = "%d\n%s\n" % (int(time.time()) - 2 * 86400, OLD[-1][0])
    with open(work.join("User", "lastlook.txt"), "w") as f:
        f.write(last_look)
    served = work.join("served")
    os.makedirs(served)
    with open(os.path.join(served, "preprints.xml"), "w") as f:
        f.write(feed())
    server, port = start_feed_server(os.path.join(SOURCE, "tests", "support", "feedserver.py"),
                                     served, work.logs)
    work.track(server)
    work.write_feed_list("http://127.0.0.1:%d/file/preprints.xml|arXiv\n" % port)

    monitor = Recording(work.join("bus.txt"), work.logs)
    work.track(monitor.proc)
    work.track(start_dunst(work.path, work.logs))
    shot = work.join("shot.png")
    if tray == "sni":
        work.track(start_panel(work.logs))
    else:
        check(not has_owner(WATCHER), "no StatusNotifier watcher is on the bus")
        work.track(start_trayer(work.logs, 28, width=120))

    app = work.start([binary])
    service = "org.kde.StatusNotifierItem-%d-1" % app.pid
    if tray == "sni":
        wait_for(lambda: any(i.startswith(service) for i in registered_items()),
                 "the item is registered with the panel's watcher")
        box = wait_for(lambda: (screenshot(shot), panel_icon_box(shot))[1],
                       "the item is drawn in the panel")
        icon = (box[0] + box[2] // 2, box[1] + box[3] // 2)
    else:
        icons = wait_for(trayer_icons, "the icon is embedded in the XEmbed tray")
        check(len(icons) == 1 and not has_owner(service), "and no StatusNotifier item was made")

    # The pass at start-up: one notification of the three new matches.
    told = wait_for(monitor.answered, "the pass at start-up notifies", timeout=90)[0]
    check(told["summary"] == "3 new articles match", "the summary: " + told["summary"])
    titles = [t for _, t, _, _ in NEW]
    check(told["body"] == "(arXiv) %s\n(arXiv) %s\n(arXiv) %s" % (titles[0], titles[2], titles[3]),
          "the body names the three new matching titles: " + told["body"])
    wait_for(lambda: [line.split("|")[0] for line in read(work.join("User", "master.txt")).splitlines()]
             == [a[0] for a in OLD] + [a[0] for a in NEW],
             "the archive file holds the old articles, then the new ones")
    if tray == "sni":
        wait_for(lambda: tooltip(service) == "3 new of 5 matching articles",
                 "the tooltip counts the new matching articles")

    check(not visible_window("Filtered Article List"), "the page is not open")
    click_notification(monitor, told, shot)
    page = wait_for(lambda: visible_window("Filtered Article List"),
                    "the click on the notification opens the page")
    box = window_box(page)

    def settled(what, test):
        """Waits until two screenshots in a row agree and pass test."""
        return wait_for(steady(lambda: crosses(shot, box), test), what)

    def band(top, bottom):
        """The page's pixels from top to bottom, in the window's pixels."""
        return pixels(shot, (box[0], box[1] + top, box[2], bottom - top))

    rows = settled("the page shows the five matching rows",
                   lambda c: len(c) == MATCHING_OLD + MATCHING_NEW)
    gaps = [b - a for a, b in zip(rows, rows[1:])]
    between = gaps.pop(MATCHING_OLD - 1)
    check(len(set(gaps)) == 1 and between > gaps[0] + 10,
          "a line stands between the old rows and the new ones, and none elsewhere: %d, %s"
          % (between, gaps))
    line = band(rows[MATCHING_OLD - 1] + 10, rows[MATCHING_OLD] - 10)
    check(count(line, is_new_purple) > 40, "it is the \"New since\" line, in the marks' colour")
    for k, y in enumerate(rows):
        title = band(y - 8, y + 9)
        new = k >= MATCHING_OLD
        check((count(title, is_new_purple) > 20) == new,
              "row %d is %s" % (k + 1, "marked NEW" if new else "not marked"))
        check(count(title, is_highlight) > 50, "row %d has its matched terms highlighted" % (k + 1))
    above_marks = band(0, rows[0] - 10)
    check(count(above_marks, is_new_purple) == 0, "nothing above the rows is in the marks' colour")

    # The first new row's title opens its abstract: the rows below move down.
    first_new = rows[MATCHING_OLD]
    cross_x = min(b[0] for b in clusters(pixels(shot, box), is_cross_red))
    marks = sorted(b for b in clusters(pixels(shot, (box[0] + cross_x + 16, box[1] + first_new - 6,
                                                     60, 12)), is_dark))
    check(marks, "the first new row has a disclosure mark before its title")
    click(box[0] + cross_x + 16 + (marks[0][0] + marks[0][2]) // 2, box[1] + first_new)
    opened = settled("the first new row opens",
                     lambda c: len(c) == len(rows) and c[MATCHING_OLD + 1] > rows[MATCHING_OLD + 1] + 40)
    check(opened[:MATCHING_OLD + 1] == rows[:MATCHING_OLD + 1], "the rows above it stay where they were")
    abstract = band(first_new + 10, opened[MATCHING_OLD + 1] - 10)
    check(count(abstract, is_dark) > 500, "its authors and abstract show under its title")
    check(count(abstract, is_highlight) > 50, "the abstract's matched terms are highlighted")
    if shots:
        subprocess.run(["convert", shot, "-crop", "%dx%d+%d+%d" % (box[2], box[3], box[0], box[1]),
                        "+repage", os.path.join(shots, "morning-read.png")], check=True)

    # The last row's cross disables it; the page stays open without it.
    cross = max(clusters(pixels(shot, box), is_cross_red), key=lambda b: b[1])
    click(box[0] + (cross[0] + cross[2]) // 2, box[1] + (cross[1] + cross[3]) // 2)
    after = settled("the cross takes its row off the page", lambda c: len(c) == len(rows) - 1)
    check(after == opened[:-1], "the other rows stay where they were, the abstract open")

    # Closed, the page leaves the time of the look and the last article seen.
    # The program's clock, time(), reads the kernel's coarse clock, which may
    # lag a tick behind this one across a second's turn.
    seen = int(time.time()) - 1
    send_close(page)
    wait_for(lambda: not visible_window("Filtered Article List"), "the page closes")
    look = wait_for(lambda: (lambda text: text != last_look and re.fullmatch(r"(\d+)\n(\S+)\n", text))(
        read(work.join("User", "lastlook.txt"))), "User/lastlook.txt is written anew")
    check(int(look.group(1)) >= seen and look.group(2) == NEW[-1][0],
          "it holds the time of the look and the last article seen: %r" % look.group(0))
    wait_for(lambda: read(work.join("User", "master.txt")).endswith("|disabled\n"),
             "the archive is saved as the page closes")
    last = read(work.join("User", "master.txt")).splitlines()[-1]
    check(last.startswith(NEW[-1][0] + "|"), "it holds the disable: " + last)
    if tray == "sni":
        wait_for(lambda: tooltip(service) == "0 new of 4 matching articles",
                 "the tooltip counts no new articles")

    # Shown again from the tray: the same rows, none new, no "New since".
    if tray == "sni":
        click(*icon)
    else:
        x, y, w, h = tray_icons()[0]
        click(x + w // 2, y + h // 2)
    page = wait_for(lambda: visible_window("Filtered Article List"), "the tray shows the page again")
    box = window_box(page)
    again = settled("the page shows the four rows", lambda c: len(c) == len(rows) - 1)
    check(count(band(0, box[3]), is_new_purple) == 0, "no NEW mark and no \"New since\" line")
    check(again[MATCHING_OLD + 1] - again[MATCHING_OLD] > rows[MATCHING_OLD + 1] - rows[MATCHING_OLD] + 40,
          "the abstract opened is still open")
    check(again[1] - again[0] == again[MATCHING_OLD] - again[MATCHING_OLD - 1],
          "the old rows and the new ones follow each other with no line between")


def main_with_tray():
    tray = sys.argv[sys.argv.index("--tray") + 1] if "--tray" in sys.argv else ""
    if tray not in ("xembed", "sni"):
        print(__doc__)
        sys.exit(2)
    main("quillane-morning-", lambda work, binary, shots: run(work, binary, shots, tray))


if __name__ == "__main__":
    main_with_tray()
