#!/usr/bin/env python3
"""Quillane's notification of new matching articles, on a real notification
server (dunst) on the test's private session bus, with dbus-monitor recording
the bus and a real xfce4-panel hosting the item (run under tests/with-x.sh and
tests/with-session.sh, which starts no server on demand):

  without a server: one start-up log line, nothing more after passes that
  bring new matches -> with dunst: a pass that brings new matches notifies
  (summary, escaped body, name, icon, image, desktop entry, actions); passes
  that bring only articles that match nothing, only rejected ones, or nothing
  notify nothing; the next pass with a new match replaces the notification
  (replaces_id) -> a click on the notification's window opens the page ->
  "Notify on New Matches" in the menu turns it off, and it stays off after a
  restart until it is turned on again.

Usage: notifications.py PATH_TO_QUILLANE [--screenshots DIR]
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(SOURCE, "tests", "support"))
from desktop_session import *  # noqa: E402,F403

HOSTILE = "(alpha) x &amp; &lt;a href='http://127.0.0.1/evil'&gt; quantum"


def item(link, title):
    return "<item><title>%s</title><link>%s</link></item>" % (title, link)


# The feed's items, as the passes add them. The hostile title holds markup,
# an entity and a link, which the page shows as text.
A1 = item("http://127.0.0.1/a/1", "Quantum dots one")
H = item("http://127.0.0.1/a/h",
         "&lt;b&gt;x&lt;/b&gt; &amp;amp; &lt;a href='http://127.0.0.1/evil'&gt; quantum")
A2 = item("http://127.0.0.1/a/2", "Quantum dots two")
A3 = item("http://127.0.0.1/a/3", "Quantum dots three")
B1 = item("http://127.0.0.1/b/1", "Cooking with pasta")
R1 = item("http://127.0.0.1/r/1", "Quantum dots (updated)")
A4 = item("http://127.0.0.1/a/4", "Quantum dots four")
A5 = item("http://127.0.0.1/a/5", "Quantum dots five")
A6 = item("http://127.0.0.1/a/6", "Quantum dots six")
A7 = item("http://127.0.0.1/a/7", "Quantum dots seven")


def notify_menu_tick(service):
    """The toggle-state of the menu's "Notify on New Matches", as the menu's
    server sends it to the panel."""
    out = gdbus_call(service, "/MenuBar", "com.canonical.dbusmenu.GetLayout", "--", "0",
                     "-1", "@as []") or ""
    m = re.search(r"\{([^{}]*'label': <'Notify on New Matches'>[^{}]*)\}", out)
    if not m:
        raise Failure("the menu has no item \"Notify on New Matches\": " + out)
    tick = re.search(r"'toggle-state': <(\d+)>", m.group(1))
    check("'toggle-type': <'checkmark'>" in m.group(1), "\"Notify on New Matches\" is a check item")
    return int(tick.group(1)) if tick else None


def run(binary, shots):
    work = tempfile.mkdtemp(prefix="quillane-notify-")
    procs = []
    panel = dunst = monitor = None
    try:
        shutil.copytree(os.path.join(SOURCE, "Images"), os.path.join(work, "Images"))
        served = os.path.join(work, "served")
        os.makedirs(served)
        logs = open(os.path.join(work, "logs.txt"), "w")
        feed = os.path.join(served, "alpha.xml")

        def serve(*items):
            with open(feed + ".new", "w") as f:
                f.write('<?xml version="1.0"?><rss version="2.0"><channel><title>alpha</title>'
                        + "".join(items) + "</channel></rss>\n")
            os.replace(feed + ".new", feed)

        serve(A1, H)
        server, port = start_feed_server(os.path.join(SOURCE, "tests", "support", "feedserver.py"),
                                         served, logs, lifetime=500)
        procs.append(server)
        path = "/file/alpha.xml"

        def requests():
            with urllib.request.urlopen("http://127.0.0.1:%d/stats?path=%s" % (port, path),
                                        timeout=10) as answer:
                return int(answer.read().split()[0])

        os.makedirs(os.path.join(work, "User"))
        with open(os.path.join(work, "User", "feeds.txt"), "w") as f:
            f.write("http://127.0.0.1:%d%s|alpha\n" % (port, path))
        monitor = Recording(os.path.join(work, "bus.txt"), logs)
        panel = start_panel(logs)
        shot = os.path.join(work, "shot.png")

        def start():
            before = requests()
            app = subprocess.Popen([binary], cwd=work, stdout=logs, stderr=logs)
            procs.append(app)
            service = "org.kde.StatusNotifierItem-%d-1" % app.pid
            wait_for(lambda: any(i.startswith(service) for i in registered_items()),
                     "the item is registered with the panel's watcher")
            box = wait_for(lambda: (screenshot(shot), panel_icon_box(shot))[1],
                           "the item is drawn in the panel")
            return app, service, before, (box[0] + box[2] // 2, box[1] + box[3] // 2)

        def pass_ended(service, before, resting):
            """The server answered the pass, and the tooltip rests again."""
            wait_for(lambda: requests() > before, "the pass asked the feed server")
            return wait_for(lambda: re.fullmatch(resting, tooltip(service) or ""),
                            "the pass ended: " + resting)

        def fetch(centre, service, resting):
            before = requests()
            click(*centre, 2)  # middle click: fetch now
            pass_ended(service, before, resting)

        def quit_from_menu(app, centre):
            choose_from_menu(*centre, 6, shot)
            app.wait(timeout=20)
            check(app.returncode == 0, "Quit in the menu ended the program")

        # --- without a notification server -------------------------------
        check(not has_owner(NOTIFICATIONS), "no notification server is on the bus")
        app, service, before, centre = start()
        pass_ended(service, before, r"2 new of 2 matching articles")
        serve(A1, H, A2)
        fetch(centre, service, r"3 new of 3 matching articles")
        choose_from_menu(*centre, 2, shot)
        config = wait_for(lambda: visible_window("Quillane Configuration"),
                          "the menu shows the configuration window")
        x, y, _, _ = window_box(config)

        def log_text():
            click(x + 180, y + 300)  # in the log
            sh("xdotool", "key", "ctrl+a")
            return sh("xclip", "-o", "-selection", "primary")

        log = wait_for(lambda: (lambda t: "Welcome to Quillane!" in t and t)(log_text()),
                       "the log can be read through the selection")
        line = ("No notification service is on the session bus: new matching articles are told "
                "only by the tray icon. A service that starts later is used.")
        check(log.count(line) == 1, "the log says once that there is no notification service")
        check(log.count("otification") - log.count("notification area") == 1,
              "and nothing else of notifications after two passes with new matches")
        monitor.caught_up()
        check(not monitor.notifications(), "nothing was sent to a notification server")
        quit_from_menu(app, centre)

        # --- with dunst ----------------------------------------------------
        dunst = start_dunst(work, logs)

        serve(A1, H, A2, A3)
        app, service, before, centre = start()
        first = wait_for(monitor.answered, "a pass with a new match notifies")[0]
        # Nothing was looked at: the three of the first run are new too.
        pass_ended(service, before, r"4 new of 4 matching articles")
        check(first["summary"] == "4 new articles match", "the summary: " + first["summary"])
        check(first["body"] == "(alpha) Quantum dots one\n%s\n(alpha) Quantum dots two" % HOSTILE,
              "the body names the first three new rows, the hostile title escaped: " +
              first["body"])
        check(first["app"] == "Quillane" and first["icon"] == "org.quillane.Quillane",
              "the application's name and icon name")
        check(re.search(r'string "desktop-entry"\s+variant\s+string "org.quillane.Quillane"',
                        first["hints"]) is not None, "the desktop-entry hint")
        check(re.search(r'string "image-data"\s+variant\s+struct \{\s+int32 64\s+int32 64',
                        first["hints"]) is not None, "the picture as 64 px image data")
        check(first["actions"] == ["default", "Show Articles", "show", "Show Articles"] or
              first["actions"] == ["show", "Show Articles", "default", "Show Articles"],
              "a default action and a \"Show Articles\" button: %s" % first["actions"])
        check(first["replaces"] == "0" and first["id"], "the first notification is new")

        serve(A1, H, A2, A3, B1)
        fetch(centre, service, r"4 new of 4 matching articles")  # matches nothing
        serve(A1, H, A2, A3, B1, R1)
        fetch(centre, service, r"4 new of 4 matching articles")  # rejected
        fetch(centre, service, r"4 new of 4 matching articles")  # nothing new
        serve(A1, H, A2, A3, B1, R1, A4)
        fetch(centre, service, r"5 new of 5 matching articles")
        calls = wait_for(lambda: (lambda c: len(c) >= 2 and c)(monitor.answered()),
                         "the pass with a new match notifies again")
        check(len(calls) == 2, "the passes in between notified nothing")
        second = calls[1]
        check(second["summary"] == "5 new articles match", "the summary: " + second["summary"])
        check(second["replaces"] == first["id"],
              "it replaces the first notification (replaces_id %s)" % second["replaces"])

        px, py, pw, ph = window_box(notification_popup())
        if shots:
            screenshot(shot)
            subprocess.run(["convert", shot, "-crop", "%dx%d+%d+%d" % (pw + 8, ph + 8, px - 4,
                                                                        py - 4),
                            "+repage", os.path.join(shots, "notification.png")], check=True)
        check(not visible_window("Filtered Article List"), "the page is not open")
        click_notification(monitor, second, shot)
        wait_for(lambda: visible_window("Filtered Article List"), "the default action opens the page")

        # "Notify on New Matches" off: a pass with a new match is quiet,
        # before and after a restart.
        notify = os.path.join(work, "User", "notify.txt")
        check(notify_menu_tick(service) == 1, "the menu's item is ticked")
        choose_from_menu(*centre, 5, shot)
        wait_for(lambda: read(notify) == "off\n", "the menu's item turns notifications off")
        check(notify_menu_tick(service) == 0, "the menu's item is no longer ticked")
        serve(A1, H, A2, A3, B1, R1, A4, A5)
        fetch(centre, service, r"\d new of 6 matching articles")
        quit_from_menu(app, centre)
        serve(A1, H, A2, A3, B1, R1, A4, A5, A6)
        app, service, before, centre = start()
        pass_ended(service, before, r"\d new of 7 matching articles")
        check(notify_menu_tick(service) == 0, "after a restart the item is still off")
        monitor.caught_up()
        check(len(monitor.notifications()) == 2, "no notification while it is off")
        choose_from_menu(*centre, 5, shot)
        wait_for(lambda: read(notify) == "on\n", "the menu's item turns notifications on again")
        serve(A1, H, A2, A3, B1, R1, A4, A5, A6, A7)
        fetch(centre, service, r"\d new of 8 matching articles")
        calls = wait_for(lambda: (lambda c: len(c) >= 3 and c)(monitor.answered()),
                         "turned on again, a pass with a new match notifies")
        check(len(calls) == 3 and calls[2]["replaces"] == "0",
              "the new run's first notification is new")
        # What the user saw before the restart is old now.
        click_notification(monitor, calls[2], shot)
        page = wait_for(lambda: visible_window("Filtered Article List"),
                        "the default action opens the page")
        x, y, w, h = window_box(page)

        def marks_drawn():
            screenshot(shot)
            return sum(1 for row in pixels(shot, (x, y, w, h)) for p in row
                       if abs(p[0] - 0x6A) < 30 and p[1] < 70 and abs(p[2] - 0x9A) < 30) > 40

        wait_for(marks_drawn, "the page shows its new marks")
        quit_from_menu(app, centre)
        return 0
    except Failure as failure:
        print("FAILED:", failure, flush=True)
        print(read(os.path.join(work, "logs.txt"))[-4000:])
        return 1
    finally:
        for proc in reversed(procs):
            stop(proc, timeout=5)
        if monitor:
            monitor.stop()
        stop(dunst)
        stop(panel)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    shots = None
    if "--screenshots" in sys.argv:
        shots = os.path.abspath(sys.argv[sys.argv.index("--screenshots") + 1])
        os.makedirs(shots, exist_ok=True)
    sys.exit(run(os.path.abspath(sys.argv[1]), shots))
