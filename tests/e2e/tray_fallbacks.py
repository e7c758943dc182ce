#!/usr/bin/env python3
"""Where no StatusNotifier watcher runs (under tests/with-x.sh and
tests/with-session.sh): with an XEmbed tray (trayer) Quillane embeds its icon
there and leaves both windows hidden; with no tray at all it shows both.

Usage: tray_fallbacks.py PATH_TO_QUILLANE
"""
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(SOURCE, "tests", "support"))
from desktop_session import *  # noqa: E402,F403


def start_app(binary, work, logs):
    app = subprocess.Popen([binary], cwd=work, stdout=logs, stderr=logs)
    return app, "org.kde.StatusNotifierItem-%d-1" % app.pid


def run(binary):
    work = tempfile.mkdtemp(prefix="quillane-fallback-")
    procs = []
    try:
        shutil.copytree(os.path.join(SOURCE, "Images"), os.path.join(work, "Images"))
        os.makedirs(os.path.join(work, "User"))
        open(os.path.join(work, "User", "feeds.txt"), "w").close()  # no network
        logs = open(os.path.join(work, "logs.txt"), "w")
        check(not has_owner(WATCHER), "the session bus has no StatusNotifier watcher")

        # No tray at all: both windows stay on screen.
        app, service = start_app(binary, work, logs)
        procs.append(app)
        wait_for(lambda: visible_window("Quillane Configuration"),
                 "without any tray the configuration window is shown")
        wait_for(lambda: visible_window("Filtered Article List"),
                 "without any tray the page is shown")
        check(not has_owner(service), "no StatusNotifier item was made")
        stop(app)

        # An XEmbed tray only: the icon is embedded, the windows stay hidden.
        trayer = subprocess.Popen(["trayer", "--edge", "top", "--align", "right", "--widthtype",
                                   "pixel", "--width", "120", "--height", "28", "--SetDockType",
                                   "true", "--transparent", "false"], stdout=logs, stderr=logs)
        procs.append(trayer)
        wait_for(xembed_tray_owned, "trayer owns the notification area")
        app, service = start_app(binary, work, logs)
        procs.append(app)
        wait_for(trayer_icons, "the icon is embedded in the XEmbed tray")
        check(not has_owner(service), "no StatusNotifier item was made")
        check(not visible_window("Quillane Configuration") and
              not visible_window("Filtered Article List"), "both windows stay hidden")
        return 0
    except Failure as failure:
        print("FAILED:", failure, flush=True)
        print(read(os.path.join(work, "logs.txt"))[-3000:])
        return 1
    finally:
        for proc in reversed(procs):
            stop(proc, timeout=5)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(run(os.path.abspath(sys.argv[1])))
