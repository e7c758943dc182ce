#!/usr/bin/env python3
"""The windows name the application and fit the font (run under
tests/with-x.sh and tests/with-session.sh, where no notification area runs,
so both windows open): for the default font, a 13 pt font, and a 13 pt font
at GDK_SCALE=2, both windows carry WM_CLASS org.quillane.Quillane and the
application's icon drawn at each usual size from 16 to 256 px (_NET_WM_ICON,
read whole with xprop), and GTK writes no warning while it lays them out.

Usage: window_identity.py PATH_TO_QUILLANE [--screenshots DIR]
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

APP_ID = "org.quillane.Quillane"
TITLES = ("Quillane Configuration", "Filtered Article List")


def set_font(points):
    folder = os.path.join(os.environ["XDG_CONFIG_HOME"], "gtk-3.0")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "settings.ini"), "w") as f:
        f.write("[Settings]\n")
        if points:
            f.write("gtk-font-name=DejaVu Sans %d\n" % points)


def test(work, binary, shots):
    for points, scale in ((None, 1), (13, 1), (13, 2)):
        what = "%s font, scale %d" % ("%d pt" % points if points else "default", scale)
        set_font(points)
        env = dict(os.environ, GDK_SCALE=str(scale))
        errors = work.join("stderr.txt")
        with open(errors, "w") as err:
            app = work.start([binary], stdout=err, stderr=err, env=env)
        try:
            for title in TITLES:
                window = wait_for(lambda: visible_window(title), "%s shown (%s)" % (title, what))
                wm_class = sh("xprop", "-id", window, "WM_CLASS")
                check('"%s", "%s"' % (APP_ID, APP_ID) in wm_class,
                      "%s: WM_CLASS names the application (%s)" % (title, wm_class.strip()))
                icons = set(re.findall(r"Icon \((\d+) x \1\)",
                                       sh("xprop", "-len", str(1 << 26), "-id", window,
                                          "_NET_WM_ICON")))
                check({"16", "22", "24", "32", "48", "64", "128", "256"} <= icons,
                      "%s: the application's icon at %s px" % (title, sorted(icons, key=int)))
            if shots:
                window = visible_window(TITLES[0])
                sh("xdotool", "windowraise", window)
                time.sleep(0.5)  # no event tells when the raised window is drawn
                name = "configuration-%s-x%d.png" % (points or "default", scale)
                subprocess.run(["import", "-window", window, os.path.join(shots, name)],
                               check=True, timeout=30)
        finally:
            stop(app)
        complaints = [line for line in read(errors).splitlines()
                      if "Gtk-WARNING" in line or "Gtk-CRITICAL" in line]
        check(not complaints, "GTK wrote no warning (%s): %s" % (what, complaints[:2]))


if __name__ == "__main__":
    main("quillane-identity-", test)
