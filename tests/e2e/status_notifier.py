#!/usr/bin/env python3
"""Quillane as a StatusNotifier item in a real xfce4-panel (run under
tests/with-x.sh and tests/with-session.sh):

  the item registers and is drawn -> its pixmap and tooltip follow the update
  (updating, a failed feed, matches) -> middle click fetches -> left click
  opens the page -> the menu opens the configuration window and switches
  start at login on and off -> the panel restarts and the item comes back ->
  "Quit" in the menu ends the program and takes the item away.

Usage: status_notifier.py PATH_TO_QUILLANE [--screenshots DIR]
"""
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(SOURCE, "tests", "support"))
from desktop_session import *  # noqa: E402,F403


def test(work, binary, shots):
    work.serve_two_feeds()
    panel = work.track(start_panel(work.logs))
    app = work.start([binary])
    service = "org.kde.StatusNotifierItem-%d-1" % app.pid
    wait_for(lambda: any(i.startswith(service) for i in registered_items()),
             "the item is registered with the panel's watcher")
    pictures = {name: picture_argb(os.path.join(SOURCE, "Images", name + ".gif"))
                for name in ("some", "none", "updating", "error")}

    def state(picture, text):
        return lambda: (same_picture(icon_pixmap(service), pictures[picture]) and
                        icon_name(service) == "org.quillane.Quillane-" + picture and
                        re.fullmatch(text, tooltip(service) or ""))

    wait_for(state("updating", r"updating alpha"), "updating picture while alpha downloads")
    check(sorted(set(pixmap_sizes(service))) ==
          [(s, s) for s in (16, 22, 24, 32, 48, 64)],
          "the item sends its picture at 16, 22, 24, 32, 48 and 64 px")
    wait_for(state("error", r"1 feed failed: beta \(.+\); 1 new of 1 matching article"),
             "failure picture and tooltip after beta failed")
    shot = work.join("shot.png")
    screenshot(shot)
    box = wait_for(lambda: (screenshot(shot), panel_icon_box(shot))[1],
                   "the item is drawn in the panel")
    x, y, w, h = box
    cx, cy = x + w // 2, y + h // 2
    red = [p for row in pixels(shot, box) for p in row if p[0] > 150 and p[1] < 90]
    check(len(red) > 40, "the panel shows the red failure picture")

    # Middle click fetches at once (the retry would wait 30 seconds).
    click(cx, cy, 2)
    wait_for(state("updating", r"updating alpha"), "middle click started a full update",
             timeout=20)
    wait_for(state("some", r"2 new of 2 matching articles"),
             "matches picture and tooltip after the update")
    screenshot(shot)
    green = [p for row in pixels(shot, panel_icon_box(shot)) for p in row
             if p[1] > 120 and p[0] < 100 and p[2] < 120]
    check(len(green) > 40, "the panel shows the green picture")
    if shots:
        click(cx, cy, 3)
        wait_for(lambda: (screenshot(shot), menu_open(shot))[1], "the menu opens")
        subprocess.run(["convert", shot, "-crop", "240x210+0+0", "+repage",
                        os.path.join(shots, "panel-item.png")], check=True)
        sh("xdotool", "key", "Escape")
        wait_for(lambda: (screenshot(shot), not menu_open(shot))[1], "the menu closes")

    click(cx, cy, 1)
    wait_for(lambda: visible_window("Filtered Article List"), "left click shows the page")

    choose_from_menu(cx, cy, 2, shot)
    wait_for(lambda: visible_window("Quillane Configuration"),
             "the menu's Configuration shows the configuration window")

    autostart = os.path.join(os.environ["XDG_CONFIG_HOME"], "autostart", "quillane.desktop")
    choose_from_menu(cx, cy, 4, shot)
    wait_for(lambda: os.path.exists(autostart), "Start at Login writes the autostart entry")
    entry = read(autostart)
    check("Path=%s\n" % work.path in entry and "Exec=" in entry,
          "the entry starts the program in its folder")
    check(subprocess.run(["desktop-file-validate", autostart]).returncode == 0,
          "the autostart entry validates")
    choose_from_menu(cx, cy, 4, shot)
    wait_for(lambda: not os.path.exists(autostart), "Start at Login again removes it")

    # A panel that restarts brings a new watcher; the item registers again.
    stop(panel)
    wait_for(lambda: not has_owner(WATCHER), "the panel is gone")
    panel = work.track(start_panel(work.logs))
    wait_for(lambda: any(i.startswith(service) for i in registered_items()),
             "the item registers again with the new panel")
    box = wait_for(lambda: (screenshot(shot), panel_icon_box(shot))[1],
                   "the item is drawn in the new panel")
    cx, cy = box[0] + box[2] // 2, box[1] + box[3] // 2

    choose_from_menu(cx, cy, 6, shot)
    try:
        app.wait(timeout=20)
    except subprocess.TimeoutExpired:
        raise Failure("the program did not end after Quit in the menu")
    check(app.returncode == 0, "Quit in the menu ended the program cleanly")
    wait_for(lambda: not any(i.startswith(service) for i in registered_items()),
             "the item left the panel")


if __name__ == "__main__":
    main("quillane-sni-", test)
