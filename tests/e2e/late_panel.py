#!/usr/bin/env python3
"""A notification area that comes after Quillane, goes and comes back (run
under tests/with-x.sh and tests/with-session.sh), as at a login where the
panel starts later than the programs of the session:

  no host at start: both windows open -> the user clicks into the page ->
  xfce4-panel starts 3 s later: the item is registered within 2 s of the
  panel's watcher and drawn; the untouched configuration window is put away, the
  used page stays -> the panel restarts: the item comes back -> the panel
  ends for good: no-tray mode opens the configuration window again -> an
  XEmbed tray (trayer) starts: the icon is embedded and the window put away.

Usage: late_panel.py PATH_TO_QUILLANE
"""
import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(SOURCE, "tests", "support"))
from desktop_session import *  # noqa: E402,F403


def registered(service):
    return any(i.startswith(service) for i in registered_items())


def drawn(shot):
    screenshot(shot)
    return panel_icon_box(shot)


def test(work, binary):
    shot = work.join("shot.png")
    check(not has_owner(WATCHER), "the session bus has no StatusNotifier watcher yet")

    app = work.start([binary])
    service = "org.kde.StatusNotifierItem-%d-1" % app.pid
    configuration = wait_for(lambda: visible_window("Quillane Configuration"),
                             "without a host the configuration window opens")
    page = wait_for(lambda: visible_window("Filtered Article List"),
                    "without a host the page opens")
    # The user uses the page: it must stay where it is.
    geometry = sh("xdotool", "getwindowgeometry", "--shell", page)
    values = dict(line.split("=") for line in geometry.split())
    click(int(values["X"]) + 40, int(values["Y"]) + 40)
    time.sleep(3)  # the panel's late start at login

    panel = work.track(start_panel(work.logs))
    appeared = time.monotonic()
    # Registering is the program's part; drawing is the panel's.
    wait_for(lambda: registered(service), "the item is registered within 2 s", timeout=2)
    log("registered %.2f s after the panel's watcher" % (time.monotonic() - appeared))
    wait_for(lambda: drawn(shot), "the panel draws the item")
    wait_for(lambda: not visible_window("Quillane Configuration"),
             "the untouched configuration window is put away")
    check(visible_window("Filtered Article List") == page, "the page the user used stays")

    stop(panel)
    wait_for(lambda: not has_owner(WATCHER), "the panel is gone")
    panel = work.track(start_panel(work.logs))
    wait_for(lambda: registered(service), "the item comes back to the restarted panel",
             timeout=2)
    wait_for(lambda: drawn(shot), "the restarted panel draws the item")
    check(not visible_window("Quillane Configuration"),
          "a panel restart does not bring the window back")

    stop(panel)
    wait_for(lambda: visible_window("Quillane Configuration"),
             "with the panel gone for good the configuration window opens again")
    check(app.poll() is None, "the program runs on without a host")

    work.track(start_trayer(work.logs, 28, width=120))
    wait_for(trayer_icons, "the icon is embedded in the late XEmbed tray", timeout=5)
    wait_for(lambda: not visible_window("Quillane Configuration"),
             "the configuration window is put away again")


if __name__ == "__main__":
    main("quillane-late-", test, screenshots=False)
