#!/usr/bin/env python3
"""The XEmbed icon takes the size the tray gives it (run under tests/with-x.sh
and tests/with-session.sh, no StatusNotifier watcher): in a real trayer 24 px
high the icon's window is 22 px square and its picture fills it, through the
update (updating, then a failed feed); trayer restarted 48 px high gets a
46 px icon whose picture fills it, for the failure and then the matches after
the retry, and its clicks still open the windows; at GDK_SCALE=2 the same
46 px picture, drawn for the device pixels; a last run in a 28 px
trayer (26 px, between GTK's stock icon sizes) shows "no matching articles" at
26 px.

Usage: xembed_sizes.py PATH_TO_QUILLANE [--screenshots DIR]
"""
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(SOURCE, "tests", "support"))
from desktop_session import *  # noqa: E402,F403

# The fill of each state's picture.
COLOURS = {"some": (0x2e, 0x9e, 0x3e), "none": (0xb0, 0xb4, 0xbc),
           "updating": (0x2f, 0x6f, 0xd6), "error": (0xd3, 0x2f, 0x2f)}


def icon_window():
    """(width, height, x, y) of the one icon embedded in trayer, or None."""
    icons = trayer_icons()
    if len(icons) != 1:
        return None
    # "0x... (has no name): ()  WxH+x+y  +X+Y"
    size, position = icons[0].split("()")[1].split()
    w, h = (int(v) for v in size.split("+")[0].split("x"))
    x, y = (int(v) for v in position.lstrip("+").split("+"))
    return w, h, x, y


def drawn(shot, window):
    """The bounding box (x, y, w, h) of what is drawn in the icon's window, in
    the window's pixels, and the state whose colour most of it has."""
    w, h, x, y = window
    background = pixels(shot, (x - 3, y + h // 2, 1, 1))[0][0]
    rows = pixels(shot, (x, y, w, h))
    xs, ys, votes = [], [], dict.fromkeys(COLOURS, 0)
    for row_y, row in enumerate(rows):
        for col_x, p in enumerate(row):
            if sum(abs(a - b) for a, b in zip(p, background)) <= 60:
                continue
            xs.append(col_x)
            ys.append(row_y)
            for state, colour in COLOURS.items():
                if all(abs(a - b) <= 24 for a, b in zip(p, colour)):
                    votes[state] += 1
    if not xs:
        return None, None
    box = (min(xs), min(ys), max(xs) - min(xs) + 1, max(ys) - min(ys) + 1)
    return box, max(votes, key=votes.get) if any(votes.values()) else None


def expect_picture(state, side, work, shots, label):
    """Waits until the icon shows state's picture filling a side px square."""
    shot = os.path.join(work, "shot.png")
    seen = {}

    def shown():
        window = icon_window()
        if not window:
            return False
        screenshot(shot)
        box, colour = drawn(shot, window)
        seen.update(window=window[:2], box=box, colour=colour)
        return window[:2] == (side, side) and colour == state and box is not None
    try:
        wait_for(shown, "the %s picture in a %d px square window" % (state, side), timeout=90)
    except Failure:
        raise Failure("expected the %s picture at %d px, saw %s" % (state, side, seen))
    box = seen["box"]
    check(min(box[2], box[3]) >= 0.8 * side,
          "the %s picture fills its %d px window (drawn %dx%d)" % (state, side, box[2], box[3]))
    check(abs(box[0] - (side - box[0] - box[2])) <= 2 and
          abs(box[1] - (side - box[1] - box[3])) <= 2, "and is centred in it (%s)" % (box,))
    w, h, x, y = icon_window()
    if shots:
        subprocess.run(["convert", shot, "-crop", "%dx%d+%d+%d" % (w + 16, h + 4, x - 8, y - 2),
                        "+repage", "-scale", "400%",
                        os.path.join(shots, "xembed-%s.png" % label)], check=True, timeout=30)
    return pixels(shot, (x, y, w, h))


def test(work, binary, shots):
    work.serve_two_feeds()
    check(not has_owner(WATCHER), "the session bus has no StatusNotifier watcher")

    trayer = work.track(start_trayer(work.logs, 24))
    app = work.start([binary])
    expect_picture("updating", 22, work.path, shots, "24-updating")
    expect_picture("error", 22, work.path, shots, "24-error")

    # The tray comes back taller: the icon is drawn again for it.
    stop(trayer)
    wait_for(lambda: not xembed_tray_owned(), "the 24 px trayer is gone")
    trayer = work.track(start_trayer(work.logs, 48))
    expect_picture("error", 46, work.path, shots, "48-error")
    # beta's retry comes 30 s after it failed.
    at_scale_1 = expect_picture("some", 46, work.path, shots, "48-some")

    w, h, x, y = icon_window()
    click(x + w // 2, y + h // 2, 1)
    wait_for(lambda: visible_window("Filtered Article List"), "left click shows the page")
    click(x + w // 2, y + h // 2, 3)
    wait_for(lambda: visible_window("Quillane Configuration"),
             "right click shows the configuration window")
    stop(app)

    # At scale 2 the area's 46 px are 23 logical ones: the picture is
    # drawn for 46 device pixels, the same as at scale 1, with nothing of
    # an earlier picture left around it.
    app = work.start([binary], env=dict(os.environ, GDK_SCALE="2"))
    at_scale_2 = expect_picture("some", 46, work.path, shots, "48-some-scale2")
    differ = sum(1 for a, b in zip(sum(at_scale_1, []), sum(at_scale_2, [])) if a != b)
    check(differ == 0, "at scale 2 the icon is the same picture as at scale 1 "
          "(%d pixels differ)" % differ)
    stop(app)
    stop(trayer)
    wait_for(lambda: not xembed_tray_owned(), "the 48 px trayer is gone")

    # 26 px lies between GTK's stock icon sizes (24 and 32). A new folder
    # with no feeds and no archive: no matching articles.
    shutil.rmtree(work.join("User"))
    os.makedirs(work.join("User"))
    work.write_feed_list("")
    work.track(start_trayer(work.logs, 28))
    work.start([binary])
    expect_picture("none", 26, work.path, shots, "28-none")


if __name__ == "__main__":
    main("quillane-xembed-", test)
