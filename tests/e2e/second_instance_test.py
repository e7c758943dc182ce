#!/usr/bin/env python3
"""Two instances in one folder, as real processes on a real X server with a
tray host (run under tests/with-x.sh --tray), and no session bus to ask the
running one to show itself: the second start, whether it comes later or at
the same moment, tells the user in a dialog that Quillane already runs there,
changes no file and ends; the first runs on.

Usage: second_instance_test.py PATH_TO_QUILLANE
"""
import os
import signal
import subprocess
import sys

from e2e_support import (Session, check, click, ended, geometry, read, run_test, running, sh,
                         snapshot, tray_icons, wait_for, windows_of, write)

ARCHIVE = "".join("http://127.0.0.1/%d|(x) article %d|d|c|enabled\n" % (i, i) for i in range(50))


def dialog_of(proc):
    """The dialog the process shows, if any: a visible window of its own
    called "Quillane" (its tray icon is a visible window too)."""
    for window in windows_of(proc.pid):
        if sh("xdotool", "getwindowname", window).strip() == "Quillane":
            return window
    return None


def dismiss(proc):
    """Clicks the OK button of the dialog of proc, again if the first click
    came before the dialog was ready for it."""
    for _ in range(10):
        dialog = wait_for(lambda: dialog_of(proc), "the second start shows a dialog")
        x, y, w, h = geometry(dialog)
        click(x + w // 2, y + h - 16)
        try:
            proc.wait(timeout=2)
            return
        except subprocess.TimeoutExpired:
            pass


def without_a_bus(s):
    """The environment of a session without a bus: an address where none listens."""
    return dict(os.environ, DBUS_SESSION_BUS_ADDRESS="unix:path=" + os.path.join(s.work, "no-bus"))


def one_after_the_other(binary):
    with Session(binary) as s:
        write(s.path("feeds.txt"), "")
        write(s.path("master.txt"), ARCHIVE)
        first = s.start(without_a_bus(s), name="first")
        wait_for(lambda: len(tray_icons()) == 1, "the first instance is in the tray")
        before = snapshot(s.user)

        second = s.start(without_a_bus(s), name="second")
        wait_for(lambda: dialog_of(second), "the second start shows a dialog")
        check(len(tray_icons()) == 1, "the second start puts no icon in the tray")
        check(snapshot(s.user) == before, "while it asks, no file in 'User' has changed")
        dismiss(second)
        status = ended(second)
        check(status != 0, "the second start ends with a failure status (%d)" % status)
        check(snapshot(s.user) == before, "after it ended, no file in 'User' has changed")
        check(running(first), "the first instance runs on")

        first.send_signal(signal.SIGTERM)
        check(ended(first) == 0, "the first instance quits cleanly")
        check(read(s.path("master.txt")) == ARCHIVE, "the archive is the first instance's")


def at_the_same_moment(binary):
    with Session(binary) as s:
        write(s.path("feeds.txt"), "")
        a = s.start(without_a_bus(s), name="a")
        b = s.start(without_a_bus(s), name="b")
        asking = wait_for(lambda: [p for p in (a, b) if dialog_of(p)],
                          "one of two starts at the same moment shows the dialog")
        other = b if asking[0] is a else a
        wait_for(lambda: len(tray_icons()) == 1, "the other one is in the tray")
        check(len(asking) == 1 and not dialog_of(other), "only one of them asks")
        dismiss(asking[0])
        check(ended(asking[0]) != 0, "the one that asked ends")
        check(running(other), "the other one runs on")
        other.send_signal(signal.SIGTERM)
        check(ended(other) == 0, "and quits cleanly")


def main(binary):
    one_after_the_other(binary)
    at_the_same_moment(binary)


if __name__ == "__main__":
    sys.exit(run_test(main))
