#!/usr/bin/env python3
"""The end of a session, as it reaches the running program (run under
tests/with-x.sh --tray): SIGTERM, SIGHUP and SIGINT from another process
quit it as its Quit button does, saving the settings changed in the open
configuration window and the article disabled on the page; a signal that
comes while a dialog waits saves at once and quits once it is answered; and
when the X server it runs on goes away, it saves before the toolkit ends it.

Usage: session_end_test.py PATH_TO_QUILLANE
"""
import os
import signal
import sys
import time

from e2e_support import (Session, check, click, click_tray, ended, geometry, key, read, run_test,
                         running, sh, start_xvfb, tray_icons, type_text, visible_window, wait_for,
                         write)
from user_run import clusters, is_cross_red, pixels, screenshot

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


def signal_while_a_dialog_waits(binary):
    with Session(binary) as s:
        write(s.path("feeds.txt"), "")
        write(s.path("master.txt"), ARCHIVE)
        app = s.start()
        click_tray(3)
        config = wait_for(lambda: visible_window("Quillane Configuration"),
                          "a right click shows the configuration window")
        type_into_search(config, "graphene")
        x, y, _, _ = geometry(config)
        click(x + 384 + 40, y + 366 + 16)  # "Add"
        prompt = wait_for(lambda: visible_window("Feed URL"), "Add asks for the feed's URL")

        app.send_signal(signal.SIGTERM)
        wait_for(lambda: read(s.path("config.txt")).startswith("graphene\n"),
                 "SIGTERM saves the settings at once")
        time.sleep(0.5)
        check(running(app) and visible_window("Feed URL"),
              "the question stays until it is answered")
        px, py, pw, ph = geometry(prompt)
        click(px + pw // 2, py + 10)
        key("Escape")
        check(ended(app) == 0, "once it is answered, the program quits cleanly")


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
