#!/usr/bin/env python3
"""Where no StatusNotifier watcher runs (under tests/with-x.sh and
tests/with-session.sh): with an XEmbed tray (trayer) Quillane embeds its icon
there and leaves both windows hidden; with no tray at all it shows both.

Usage: tray_fallbacks.py PATH_TO_QUILLANE
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(SOURCE, "tests", "support"))
from desktop_session import *  # noqa: E402,F403


def start_app(binary, work):
    app = work.start([binary])
    return app, "org.kde.StatusNotifierItem-%d-1" % app.pid


def test(work, binary):
    check(not has_owner(WATCHER), "the session bus has no StatusNotifier watcher")

    # No tray at all: both windows stay on screen.
    app, service = start_app(binary, work)
    wait_for(lambda: visible_window("Quillane Configuration"),
             "without any tray the configuration window is shown")
    wait_for(lambda: visible_window("Filtered Article List"),
             "without any tray the page is shown")
    check(not has_owner(service), "no StatusNotifier item was made")
    stop(app)

    # An XEmbed tray only: the icon is embedded, the windows stay hidden.
    work.track(start_trayer(work.logs, 28, width=120))
    app, service = start_app(binary, work)
    wait_for(trayer_icons, "the icon is embedded in the XEmbed tray")
    check(not has_owner(service), "no StatusNotifier item was made")
    check(not visible_window("Quillane Configuration") and
          not visible_window("Filtered Article List"), "both windows stay hidden")


if __name__ == "__main__":
    main("quillane-fallback-", test, screenshots=False)
