#!/usr/bin/env python3
"""Quitting when the disk refuses the save, with the real program and its
real dialog (run under tests/with-x.sh --tray): "User" becomes a read-only
bind mount while the program runs; the tray turns to the failure picture,
Quit asks, Enter (the default) keeps the program running, and "Yes" ends it
with a failure status and the files as they were. Needs root to mount; skipped
where mounting is not allowed.

Usage: save_failure_test.py PATH_TO_QUILLANE
"""
import os
import subprocess
import sys
import time

from e2e_support import (Session, Skip, check, click, click_tray, ended, geometry, key, read,
                         run_test, running, tray_icons, visible_window, wait_for, write)
from user_run import is_cross_red, pixels, screenshot

ARCHIVE = "http://127.0.0.1/1|(x) Quantum one|d|c|enabled\n"
CONFIG = "quantum\nupdated\nyou@example.org\n1\n1\n1\n0\n10000"


def make_read_only(s):
    def mount(*args):
        return subprocess.run(["mount", *args], capture_output=True, text=True)
    bind = mount("--bind", s.user, s.user)
    if bind.returncode != 0:
        raise Skip("cannot bind-mount the folder 'User' here (%s); needs root with the right "
                   "to mount" % bind.stderr.strip())
    s.cleanups.append(lambda: subprocess.run(["umount", "-l", s.user], capture_output=True))
    ro = mount("-o", "remount,ro,bind", s.user)
    if ro.returncode != 0:
        raise Skip("cannot make the bind mount read-only (%s)" % ro.stderr.strip())


def press_quit():
    click_tray(3)
    config = wait_for(lambda: visible_window("Quillane Configuration"),
                      "a right click shows the configuration window")
    x, y, _, _ = geometry(config)
    click(x + 468 + 43, y + 402 + 16)  # "Quit"
    return wait_for(lambda: visible_window("Quillane could not save"),
                    "Quit asks whether to quit although the files could not be saved")


def main(binary):
    with Session(binary) as s:
        write(s.path("feeds.txt"), "")
        write(s.path("master.txt"), ARCHIVE)
        write(s.path("config.txt"), CONFIG)
        app = s.start()
        wait_for(lambda: tray_icons(), "the icon is in the tray")
        make_read_only(s)

        dialog = press_quit()
        shot = os.path.join(s.work, "shot.png")

        def tray_is_red():
            screenshot(shot)
            return sum(is_cross_red(p) for row in pixels(shot, tray_icons()[0]) for p in row) > 40

        wait_for(tray_is_red, "the tray shows the failure picture")
        x, y, w, h = geometry(dialog)
        click(x + w // 2, y + 10)  # the pointer's window gets the keys
        key("Return")
        wait_for(lambda: not visible_window("Quillane could not save"),
                 "Enter answers the question")
        time.sleep(0.5)
        check(running(app) and tray_icons(), "the default answer keeps the program running")

        dialog = press_quit()
        x, y, w, h = geometry(dialog)
        click(x + w // 2, y + 10)
        key("alt+y")
        status = ended(app)
        check(status == 1, "quitting anyway ends with status 1 (got %d)" % status)
        check(read(s.path("master.txt")) == ARCHIVE and read(s.path("config.txt")) == CONFIG,
              "the files are as they were")


if __name__ == "__main__":
    sys.exit(run_test(main))
