#!/usr/bin/env python3
"""The end of a session, as it reaches the running program (run under
tests/with-x.sh --tray): SIGTERM, SIGHUP and SIGINT from another process
quit it as its Quit button does, saving the settings changed in the open
configuration window and the article disabled on the page; a signal that
comes while one of its dialogs waits closes the dialog, saves and quits (and
a click on [email] without a mail client opens no dialog but says why in the
log); and when the X server it runs on goes away, it saves before the
toolkit ends it.

Usage: session_end_test.py PATH_TO_QUILLANE
"""
import os
import signal
import sys
import time

from e2e_support import (Session, check, click, click_tray, ended, geometry, key, read, run_test,
                         sh, start_xvfb, tray_icons, type_text, visible_window, wait_for,
                         windows_of, write)
from user_run import clusters, is_cross_red, is_link_blue, pixels, screenshot

ARCHIVE = ("http://127.0.0.1/1|(x) Quantum one|d|c|enabled\n"
           "http://127.0.0.1/2|(x) Quantum two|d|c|enabled\n")


def type_into_search(window, text, env=None):
    """Replaces the include expression ("Search") of the configuration window."""
    sh("xdotool", "windowraise", window, env=env)
    x, y, _, _ = geometry(window, env)
    click(x + 200, y + 54, env=env)
    time.sleep(0.2)
    key("ctrl+a", env=env)
    type_text(text, env=env)
    time.sleep(0.3)


def disable_first_row(s):
    """Disables the first of the page's two rows; returns the page's window."""
    click_tray(1)
    page = wait_for(lambda: visible_window("Filtered Article List"), "a left click shows the page")
    shot = os.path.join(s.work, "shot.png")

    def crosses():
        screenshot(shot)
        box = geometry(page)
        return [(box[0] + (b[0] + b[2]) // 2, box[1] + (b[1] + b[3]) // 2)
                for b in clusters(pixels(shot, box), is_cross_red) if b[2] - b[0] >= 5]

    rows = wait_for(lambda: len(crosses()) == 2 and crosses(), "the page shows both articles")
    click(*rows[0])
    wait_for(lambda: len(crosses()) == 1, "the disabled article leaves the page")
    return page


def quit_signal(binary, number):
    name = signal.Signals(number).name
    with Session(binary) as s:
        write(s.path("feeds.txt"), "")
        write(s.path("master.txt"), ARCHIVE)
        app = s.start()
        wait_for(lambda: tray_icons(), "the icon is in the tray")
        disable_first_row(s)
        click_tray(3)
        config = wait_for(lambda: visible_window("Quillane Configuration"),
                          "a right click shows the configuration window")
        type_into_search(config, "graphene")
        check(read(s.path("master.txt")) == ARCHIVE and not os.path.exists(s.path("config.txt")),
              "nothing is saved yet")

        os.kill(app.pid, number)
        check(ended(app) == 0, name + " ends the program cleanly")
        check(read(s.path("config.txt")).startswith("graphene\nupdated\n"),
              "the settings typed since the last close are saved")
        check(read(s.path("master.txt")) == ARCHIVE.replace("one|d|c|enabled", "one|d|c|disabled"),
              "the disabled article is saved")
        wait_for(lambda: not tray_icons(), "no icon is left in the tray", timeout=10)


def without_link_programs(s):
    """The environment of a desktop on which no program opens links: a fresh
    home, and data folders with the look (icons, themes, schemas) but no
    applications."""
    data = os.path.join(s.work, "share")
    os.makedirs(data)
    for name in ("icons", "themes", "glib-2.0", "mime", "fonts"):
        if os.path.isdir("/usr/share/" + name):
            os.symlink("/usr/share/" + name, os.path.join(data, name))
    home = os.path.join(s.work, "home")
    os.makedirs(home)
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
               XDG_DATA_HOME=os.path.join(home, ".local", "share"),
               XDG_CONFIG_DIRS=os.path.join(home, "etc"), XDG_DATA_DIRS=data)
    check("No default" in sh("gio", "mime", "x-scheme-handler/mailto", env=env),
          "no program opens mailto: links here")
    return env


def log_text(config):
    """The text of the configuration window's log, through the selection."""
    x, y, _, _ = geometry(config)
    sh("xdotool", "windowraise", config)
    click(x + 180, y + 300)
    key("ctrl+a")
    time.sleep(0.2)
    return sh("xclip", "-o", "-selection", "primary")


def email_link_of_the_first_row(s, page):
    """The centre of the last letter of the first row's [email] link."""
    shot = os.path.join(s.work, "links.png")
    screenshot(shot)
    box = geometry(page)
    rows = pixels(shot, box)
    cross = sorted(b for b in clusters(rows, is_cross_red) if b[2] - b[0] >= 5)[0]
    top, bottom = cross[1] - 4, cross[3] + 4
    blue = [b for b in clusters(rows, is_link_blue) if b[1] >= top and b[3] <= bottom]
    last = max(blue, key=lambda b: b[2])
    return box[0] + (last[0] + last[2]) // 2, box[1] + (last[1] + last[3]) // 2


def signal_while_a_dialog_waits(binary):
    """SIGTERM while one of the program's own questions waits: the question
    closes, and the program saves and ends. Before it, a click on [email]
    with no mail client opens no dialog of any kind: the log says why."""
    with Session(binary) as s:
        write(s.path("feeds.txt"), "")
        write(s.path("master.txt"), ARCHIVE)
        app = s.start(env=without_link_programs(s))
        wait_for(lambda: tray_icons(), "the icon is in the tray")
        page = disable_first_row(s)
        before = set(windows_of(app.pid))
        click(*email_link_of_the_first_row(s, page))
        click_tray(3)
        config = wait_for(lambda: visible_window("Quillane Configuration"),
                          "a right click shows the configuration window")
        wait_for(lambda: "No program to open mailto: links; install a mail client or set one in "
                         "your desktop's default applications." in log_text(config),
                 "the log says that no program opens mailto: links")
        check(set(windows_of(app.pid)) - before <= {config},
              "no window came up but the configuration window")
        check(not sh("xdotool", "search", "--onlyvisible", "--name", "Failed|URL|rror").split(),
              "no error dialog is on the screen")
        type_into_search(config, "graphene")
        check(read(s.path("master.txt")) == ARCHIVE and not os.path.exists(s.path("config.txt")),
              "nothing is saved yet")
        x, y, _, _ = geometry(config)
        click(x + 384 + 40, y + 366 + 16)  # "Add"
        wait_for(lambda: visible_window("Feed URL"), "Add asks for the feed's URL")

        app.send_signal(signal.SIGTERM)
        check(ended(app) == 0, "SIGTERM ends the program cleanly while its question waits")
        check(read(s.path("config.txt")).startswith("graphene\nupdated\n"),
              "the settings typed since the last close are saved")
        check(read(s.path("master.txt")) == ARCHIVE.replace("one|d|c|enabled", "one|d|c|disabled"),
              "the disabled article is saved")
        check(not visible_window("Feed URL"), "the question is gone")
        check(read(s.path("feeds.txt")) == "", "the feed list is as it was")


def display_lost(binary):
    with Session(binary) as s:
        write(s.path("feeds.txt"), "")
        write(s.path("master.txt"), ARCHIVE)
        xvfb, display = start_xvfb()
        s.procs.append(xvfb)
        env = dict(os.environ, DISPLAY=display)
        app = s.start(env=env)
        # No notification area on this display: the windows are open.
        config = wait_for(lambda: visible_window("Quillane Configuration", env),
                          "the configuration window is open")
        type_into_search(config, "graphene", env=env)
        check(not os.path.exists(s.path("config.txt")), "nothing is saved yet")

        xvfb.kill()
        xvfb.wait()
        status = ended(app)
        check(status != 0, "the program ends when its display is gone (status %d)" % status)
        check(read(s.path("config.txt")).startswith("graphene\nupdated\n"),
              "it saved the settings before it ended: " + repr(read(s.path("config.txt"))[:40]))
        check(read(s.path("master.txt")) == ARCHIVE, "and the archive")


def main(binary):
    for number in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
        quit_signal(binary, number)
    signal_while_a_dialog_waits(binary)
    display_lost(binary)


if __name__ == "__main__":
    sys.exit(run_test(main))
