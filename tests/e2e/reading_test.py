#!/usr/bin/env python3
"""Reading abstracts on the page, end to end (run under tests/with-x.sh
--tray): a feed served on 127.0.0.1 with abstracts as feeds send them
(escaped HTML, CDATA, a creator) -> the page from the tray -> a click on a
row's title opens it: the picture changes below its title line and nowhere
above, the rows below move down by what it grew -> the arrows and Enter open
and close the next row, the open one stays -> another click closes the first
and the page is as it was.

Usage: reading_test.py PATH_TO_QUILLANE
"""
import os
import shutil
import subprocess
import sys

from e2e_support import (Session, check, click, click_tray, geometry, key, read, run_test,
                         visible_window, wait_for, write)
from user_run import clusters, crosses, is_cross_red, pixels, steady

FEED = """<?xml version="1.0" encoding="UTF-8"?>
<rss version="2.0" xmlns:dc="http://purl.org/dc/elements/1.1/"><channel>
<title>Preprints</title><link>http://127.0.0.1/</link><description>p</description>
<item><title>Quantum dots in nanowires</title><link>http://127.0.0.1/p/1</link>
<description>&lt;p&gt;Coherent control of a single &lt;b&gt;quantum&lt;/b&gt; dot.&lt;/p&gt;</description>
<dc:creator>A. Author</dc:creator></item>
<item><title>Spin waves in magnets</title><link>http://127.0.0.1/p/2</link>
<description><![CDATA[<p>We image <i>spin</i> waves in thin magnetic films of yttrium iron
garnet and find that their damping falls with the film's thickness.</p><ul><li>Brillouin light
scattering</li><li>Magnon spectra up to 20 GHz</li></ul><script>alert(1)</script>]]></description>
<dc:creator>C. Author, D. Author, E. Author</dc:creator></item>
<item><title>Quantum Hall plateaus in graphene</title><link>http://127.0.0.1/p/3</link>
<description>Plateaus at filling factor 2 and 6, as H&lt;sub&gt;2&lt;/sub&gt; adsorbs.</description>
<dc:creator>F. Author</dc:creator></item>
<item><title>Quantum gravity and its discontents</title><link>http://127.0.0.1/p/4</link>
<description>Essays.</description><dc:creator>G. Author</dc:creator></item>
<item><title>Granular flow</title><link>http://127.0.0.1/p/5</link>
<description>Sand.</description><dc:creator>H. Author</dc:creator></item>
</channel></rss>
"""
MATCHING = 4


def is_dark(p):
    return p[0] < 90 and p[1] < 90 and p[2] < 90


def is_mark(p):
    """The highlight of matched terms (#FFE066)."""
    return p[0] > 240 and 210 < p[1] < 235 and 80 < p[2] < 120


def region(png, box):
    """The raw pixels of a part of a screenshot, for telling if it changed."""
    x, y, w, h = box
    return subprocess.run(["convert", png, "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage", "rgb:-"],
                          capture_output=True, check=True, timeout=30).stdout


def run(binary):
    with Session(binary) as s:
        served = os.path.join(s.work, "served")
        os.makedirs(served)
        write(os.path.join(served, "preprints.xml"), FEED)
        port = s.serve(served)
        write(s.path("feeds.txt"), "http://127.0.0.1:%d/file/preprints.xml|arXiv\n" % port)
        s.start()
        wait_for(lambda: "http://127.0.0.1/p/5" in read(s.path("master.txt")),
                 "the first pass archived the feed", timeout=60)

        click_tray(1)
        page = wait_for(lambda: visible_window("Filtered Article List"), "the tray opens the page")
        shot = os.path.join(s.work, "shot.png")
        box = geometry(page)

        def settled(what, test):
            """Waits until two screenshots in a row agree and pass test."""
            return wait_for(steady(lambda: crosses(shot, box), test), what)

        before = settled("the page shows the matching rows", lambda c: len(c) == MATCHING)
        first = os.path.join(s.work, "first.png")
        shutil.copy(shot, first)
        cross_x = box[0] + min(b[0] for b in clusters(pixels(shot, box), is_cross_red))

        def title_mark(y):
            """The disclosure mark before a row's title: the first dark
            pixels right of the cross on the row's line, in screen pixels."""
            rows = pixels(shot, (cross_x + 16, y - 6, 60, 12))
            marks = sorted(b for b in clusters(rows, is_dark))
            check(marks, "the row at %d has a mark before its title" % y)
            b = marks[0]
            return cross_x + 16 + (b[0] + b[2]) // 2, y - 6 + (b[1] + b[3]) // 2

        # 1. A click on the second row's title line opens it.
        click(*title_mark(box[1] + before[1]))
        opened = settled("the second row opens", lambda c: len(c) == MATCHING and c[2] > before[2] + 30)
        check(opened[:2] == before[:2], "the rows above and the opened row's cross stay where they were")
        growth = opened[2] - before[2]
        check(all(opened[k] - before[k] == growth for k in range(2, MATCHING)),
              "the rows below move down by what the row grew (%d pixels)" % growth)
        above = (box[0], box[1], box[2], before[1] - 12)  # the header and the first row
        check(region(shot, above) == region(first, above), "nothing above the opened row changed")
        abstract = pixels(shot, (box[0], box[1] + before[1] + 10, box[2], growth - 4))
        check(sum(is_dark(p) for row in abstract for p in row) > 500, "the abstract shows under the title")
        check(sum(is_mark(p) for row in abstract for p in row) > 50, "its matched terms are highlighted")
        check(not any(is_cross_red(p) for row in abstract for p in row), "and it is no row of its own")
        # The opened row's abstract, inside the selection's outline.
        abstract_box = (box[0] + 8, box[1] + before[1] + 10, box[2] - 16, opened[2] - before[1] - 28)
        abstract_then = region(shot, abstract_box)

        # 2. The arrow selects the next row; Enter opens it, and closes it again.
        key("Down")
        key("Return")
        both = settled("Enter opens the third row", lambda c: len(c) == MATCHING and c[3] > opened[3] + 20)
        check(both[:3] == opened[:3], "the rows above it stay where they were")
        check(region(shot, above) == region(first, above) and region(shot, abstract_box) == abstract_then,
              "the first row opened is still open, unchanged")
        key("Return")
        settled("Enter closes it", lambda c: c == opened)

        # 3. A click on the first opened row's title line closes it (and
        # selects it again): the page is as it was, inside the outline too.
        click(*title_mark(box[1] + before[1]))
        settled("the second row closes", lambda c: c == before)
        check(region(shot, above) == region(first, above), "the page above it is as it was")
        row = (box[0] + 8, box[1] + before[1] - 7, box[2] - 16, before[2] - before[1] - 8)
        check(region(shot, row) == region(first, row), "the row itself is as it was")


if __name__ == "__main__":
    sys.exit(run_test(run))
