"""Helpers of the desktop tests (run under tests/with-x.sh and
tests/with-session.sh): a real xfce4-panel whose notification-area plugin
hosts StatusNotifier items and XEmbed icons, the items on the session bus,
a real notification server (dunst) and a recording of what it is sent,
screenshots and clicks, and the folder a test runs the program in.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

PANEL_CONFIG = """<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="32"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
"""

WATCHER = "org.kde.StatusNotifierWatcher"
PANEL_HEIGHT = 32


class Failure(Exception):
    pass


def sh(*args, timeout=30):
    return subprocess.run(args, capture_output=True, text=True, timeout=timeout).stdout


def log(*words):
    print(*words, flush=True)


def check(condition, what):
    if not condition:
        raise Failure(what)
    log("ok:", what)


def wait_for(condition, what, timeout=30.0):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        value = condition()
        if value:
            log("ok:", what)
            return value
        time.sleep(0.1)
    raise Failure("timed out waiting for: " + what)


# --- the session bus -----------------------------------------------------

def gdbus_call(dest, path, method, *args, timeout=10):
    result = subprocess.run(["gdbus", "call", "--session", "--timeout", str(timeout),
                             "--dest", dest, "--object-path", path, "--method", method,
                             *args], capture_output=True, text=True, timeout=timeout + 10)
    return result.stdout if result.returncode == 0 else None


def has_owner(name):
    out = gdbus_call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                     "org.freedesktop.DBus.NameHasOwner", name)
    return out is not None and "true" in out


def registered_items():
    out = gdbus_call(WATCHER, "/StatusNotifierWatcher", "org.freedesktop.DBus.Properties.Get",
                     WATCHER, "RegisteredStatusNotifierItems")
    return re.findall(r"'([^']+)'", out or "")


def item_property(service, name):
    return gdbus_call(service, "/StatusNotifierItem", "org.freedesktop.DBus.Properties.Get",
                      "org.kde.StatusNotifierItem", name)


def icon_pixmap(service):
    """(width, height, bytes) of the item's first IconPixmap, or None."""
    out = item_property(service, "IconPixmap")
    if not out:
        return None
    m = re.search(r"\((\d+), (\d+), \[(.*?)\]\)", out, re.S)
    if not m:
        return None
    data = bytes(int(b, 16) for b in re.findall(r"0x([0-9a-f]{2})", m.group(3)))
    return int(m.group(1)), int(m.group(2)), data


def icon_name(service):
    m = re.search(r"'([^']*)'", item_property(service, "IconName") or "")
    return m.group(1) if m else None


def pixmap_sizes(service):
    """The (width, height) of every IconPixmap the item sends."""
    out = item_property(service, "IconPixmap") or ""
    return [(int(w), int(h)) for w, h in re.findall(r"\((\d+), (\d+), \[", out)]


def tooltip(service):
    out = item_property(service, "ToolTip") or ""
    texts = re.findall(r"'((?:[^'\\]|\\.)*)'", out)
    return texts[-1] if texts else None


def picture_argb(path):
    """The picture file as ARGB bytes, the way a pixmap carries it."""
    rgba = subprocess.run(["convert", path, "rgba:-"], capture_output=True, check=True,
                          timeout=30).stdout
    out = bytearray()
    for i in range(0, len(rgba), 4):
        r, g, b, a = rgba[i:i + 4]
        out += bytes((a, r, g, b))
    return bytes(out)


def same_picture(pixmap, argb):
    """Equal where the picture is opaque, and transparent where it is."""
    if pixmap is None or len(pixmap[2]) != len(argb):
        return False
    data = pixmap[2]
    for i in range(0, len(argb), 4):
        if argb[i] == 0:
            if data[i] != 0:
                return False
        elif data[i:i + 4] != argb[i:i + 4]:
            return False
    return True


# --- the panel -----------------------------------------------------------

def start_panel(logfile):
    """Starts xfce4-panel with one notification-area plugin; returns it once
    the StatusNotifier watcher is on the bus."""
    config = os.path.join(os.environ["XDG_CONFIG_HOME"], "xfce4", "xfconf",
                          "xfce-perchannel-xml")
    os.makedirs(config, exist_ok=True)
    with open(os.path.join(config, "xfce4-panel.xml"), "w") as f:
        f.write(PANEL_CONFIG)
    panel = subprocess.Popen(["xfce4-panel", "--disable-wm-check"], stdout=logfile,
                             stderr=logfile)
    wait_for(lambda: has_owner(WATCHER), "the panel's StatusNotifier watcher is on the bus",
             timeout=60)
    return panel


def stop(proc, timeout=10):
    if proc and proc.poll() is None:
        proc.terminate()
        try:
            proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


# --- the screen ----------------------------------------------------------

def screenshot(path):
    subprocess.run(["import", "-window", "root", path], check=True, timeout=30)


def pixels(png, box):
    """RGB rows of a region of a screenshot."""
    x, y, w, h = box
    data = subprocess.run(["convert", png, "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage",
                           "-depth", "8", "rgb:-"], capture_output=True, check=True,
                          timeout=30).stdout
    return [[tuple(data[(r * w + c) * 3:(r * w + c) * 3 + 3]) for c in range(w)]
            for r in range(h)]


def panel_icon_box(png, width=1280):
    """Bounding box (x, y, w, h) of what is drawn on the panel, which holds
    only the notification area; None when the panel is empty."""
    rows = pixels(png, (0, 0, width, PANEL_HEIGHT - 2))
    background = rows[1][width - 2]
    xs, ys = [], []
    for y, row in enumerate(rows):
        for x, p in enumerate(row):
            if sum(abs(a - b) for a, b in zip(p, background)) > 60:
                xs.append(x)
                ys.append(y)
    if len(xs) < 20:
        return None
    return min(xs), min(ys), max(xs) - min(xs) + 1, max(ys) - min(ys) + 1


def xembed_tray_owned():
    """Whether an XEmbed tray owns the notification-area selection."""
    import ctypes
    x = ctypes.cdll.LoadLibrary("libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x.XGetSelectionOwner.restype = ctypes.c_ulong
    x.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x.XOpenDisplay(None)
    owned = bool(x.XGetSelectionOwner(display, x.XInternAtom(display, b"_NET_SYSTEM_TRAY_S0", 0)))
    x.XCloseDisplay(display)
    return owned


def visible_window(name):
    ids = sh("xdotool", "search", "--onlyvisible", "--name", "^" + name + "$").split()
    return ids[0] if ids else None


def click(x, y, button=1):
    sh("xdotool", "mousemove", str(x), str(y), "click", str(button))


def read(path):
    try:
        with open(path, encoding="utf-8") as f:
            return f.read()
    except OSError:
        return ""


def menu_open(png):
    """Whether the item's menu is drawn below the panel (the screen is black
    there otherwise)."""
    rows = pixels(png, (0, PANEL_HEIGHT + 4, 120, 60))
    return sum(1 for row in rows for p in row if sum(p) > 600) > 500


def choose_from_menu(x, y, position, shot):
    """Right-clicks the item at (x, y) and picks the menu's entry at position
    (1 = first) with the keyboard."""
    click(x, y, 3)
    wait_for(lambda: (screenshot(shot), menu_open(shot))[1], "the item's menu opens")
    sh("xdotool", *(["key", "Down"] * position), "key", "Return")
    wait_for(lambda: (screenshot(shot), not menu_open(shot))[1], "the menu closes")


def start_feed_server(feedserver, root, logfile, lifetime=240):
    import sys
    proc = subprocess.Popen([sys.executable, feedserver, "--root", root, "--lifetime",
                             str(lifetime), "--max-requests", "200"],
                            stdout=subprocess.PIPE, stderr=logfile, text=True)
    line = proc.stdout.readline()
    if not line.startswith("PORT "):
        raise Failure("feed server did not start: " + line)
    return proc, int(line.split()[1])


def start_trayer(logfile, height, width=160):
    """Starts trayer, an XEmbed notification area, height px high at the top
    right; returns it once it owns the notification area."""
    trayer = subprocess.Popen(["trayer", "--edge", "top", "--align", "right", "--widthtype",
                               "pixel", "--width", str(width), "--height", str(height),
                               "--SetDockType", "true", "--transparent", "false"],
                              stdout=logfile, stderr=logfile)
    wait_for(xembed_tray_owned, "trayer %d px high owns the notification area" % height)
    return trayer


def trayer_icons():
    """The icons embedded in trayer's notification area (windows wider than 1 px)."""
    icons = []
    for host in sh("xdotool", "search", "--class", "trayer").split():
        for line in sh("xwininfo", "-children", "-id", host).splitlines():
            parts = line.split("()")[1].split() if "()" in line else []
            if parts and int(parts[0].split("x")[0]) > 1:
                icons.append(line)
    return icons


# --- the notification server ---------------------------------------------

NOTIFICATIONS = "org.freedesktop.Notifications"
# Notifications stay until clicked or replaced, away from the panel, and a
# left click invokes the default action.
DUNSTRC = """[global]
    width = 380
    height = 200
    origin = bottom-right
    offset = 20x20
    font = DejaVu Sans 10
    markup = full
    format = "<b>%a</b>\\n<b>%s</b>\\n%b"
    show_indicators = no
    icon_position = left
    max_icon_size = 48
    frame_width = 2
    frame_color = "#6A1B9A"
    mouse_left_click = do_action, close_current
    mouse_middle_click = close_current
    mouse_right_click = close_all
[urgency_low]
    timeout = 0
[urgency_normal]
    background = "#FFFFFF"
    foreground = "#202020"
    timeout = 0
[urgency_critical]
    timeout = 0
"""


def start_dunst(folder, logfile):
    """Starts dunst with the configuration above, written to folder; returns
    it once it serves notifications on the bus."""
    config = os.path.join(folder, "dunstrc")
    with open(config, "w") as f:
        f.write(DUNSTRC)
    dunst = subprocess.Popen(["dunst", "-config", config], stdout=logfile, stderr=logfile)
    wait_for(lambda: has_owner(NOTIFICATIONS), "dunst serves notifications on the bus")
    return dunst


class Recording:
    """What dbus-monitor saw of the notification server's methods, signals
    and replies."""

    # An error names itself where the others give their serial.
    HEADER = re.compile(r"^(method call|method return|signal|error) time=\S+ sender=(\S+) -> "
                        r"destination=(\S+)(?: serial=(\d+))?(?: error_name=\S+)?"
                        r"(?: reply_serial=(\d+))?(?:.*member=(\w+))?", re.M)
    NOTIFY = re.compile(r'\A   string "(?P<app>.*)"\n   uint32 (?P<replaces>\d+)\n'
                        r'   string "(?P<icon>.*)"\n   string "(?P<summary>.*)"\n'
                        r'   string "(?P<body>.*?)"\n   array \[\n(?P<actions>.*?)   \]\n'
                        r'   array \[\n(?P<hints>.*)   \]\n   int32 -?\d+\n?\Z', re.S)

    def __init__(self, path, logs):
        self.path = path
        self.proc = subprocess.Popen(
            ["dbus-monitor", "--session",
             "type='method_call',interface='%s'" % NOTIFICATIONS,
             "type='signal',interface='%s'" % NOTIFICATIONS,
             "type='method_return'", "type='error'"],
            stdout=open(path, "w"), stderr=logs)

    def messages(self):
        text = read(self.path)
        heads = list(self.HEADER.finditer(text))
        out = []
        for i, head in enumerate(heads):
            end = heads[i + 1].start() if i + 1 < len(heads) else len(text)
            out.append({"kind": head.group(1), "sender": head.group(2),
                        "destination": head.group(3), "serial": head.group(4),
                        "reply_serial": head.group(5), "member": head.group(6),
                        "body": text[head.end() + 1:end]})
        return out

    def notifications(self):
        """The Notify calls with their parts and the id the server answered
        (None before it answers). The last message may be being written: a
        call there that does not read whole yet is left for the next look."""
        messages = self.messages()
        calls = []
        for n, m in enumerate(messages):
            if m["kind"] != "method call" or m["member"] != "Notify":
                continue
            parts = self.NOTIFY.match(m["body"])
            if not parts and n + 1 == len(messages):
                break
            if not parts:
                raise Failure("a Notify call dbus-monitor shows unlike the protocol:\n" + m["body"])
            call = parts.groupdict()
            call["actions"] = re.findall(r'string "(.*)"', call["actions"])
            call["id"] = None
            for r in messages:
                if (r["kind"] == "method return" and r["reply_serial"] == m["serial"] and
                        r["destination"] == m["sender"]):
                    call["id"] = re.search(r"uint32 (\d+)", r["body"]).group(1)
            calls.append(call)
        return calls

    def answered(self):
        """The Notify calls the server has answered, with the ids it gave."""
        return [call for call in self.notifications() if call["id"]]

    def signals(self, member):
        return [m["body"] for m in self.messages()
                if m["kind"] == "signal" and m["member"] == member]

    def marks(self):
        return [m for m in self.messages() if m["kind"] == "method call" and m["member"] == "TestMark"]

    def caught_up(self):
        """Makes a call of its own to the notification interface and waits
        until the recording holds it: then it holds all the program sent
        before it last answered the test."""
        before = len(self.marks())
        gdbus_call(NOTIFICATIONS, "/org/freedesktop/Notifications", NOTIFICATIONS + ".TestMark",
                   timeout=5)
        wait_for(lambda: len(self.marks()) > before, "the recording caught up")

    def stop(self):
        stop(self.proc)


def window_box(window):
    out = sh("xdotool", "getwindowgeometry", "--shell", window)
    values = dict(line.split("=", 1) for line in out.split() if "=" in line)
    return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])


def notification_popup():
    """The window dunst shows a notification in."""
    return wait_for(lambda: sh("xdotool", "search", "--onlyvisible", "--class", "dunst").split(),
                    "dunst shows the notification")[0]


def click_notification(monitor, told, shot):
    """Clicks the notification told (one of monitor's notifications()) as a
    user does, once the window is drawn where it stays (seen in a screenshot
    saved at shot: its frame's colour at its left edge), and waits until the
    server says its default action ran."""
    def drawn():
        box = window_box(notification_popup())
        x, y, w, h = box
        if w < 40 or h < 20:
            return None
        screenshot(shot)
        edge = pixels(shot, (x, y + h // 2, 1, 1))[0][0]
        framed = all(abs(a - b) < 30 for a, b in zip(edge, (0x6A, 0x1B, 0x9A)))
        return framed and box == window_box(notification_popup()) and box
    x, y, w, h = wait_for(drawn, "dunst has drawn the notification")
    click(x + w // 2, y + h // 2)
    wait_for(lambda: any(re.search(r'uint32 %s\s+string "default"' % told["id"], s)
                         for s in monitor.signals("ActionInvoked")),
             "the click invoked the notification's default action")


# --- the test's folder ---------------------------------------------------

FEED = """<?xml version="1.0" encoding="UTF-8"?>
<rss version="2.0"><channel><title>%s</title>
<item><title>Quantum dots %s</title><link>http://127.0.0.1/%s/1</link>
<description>A quantum dot.</description></item>
</channel></rss>
"""


class WorkFolder:
    """The folder a test runs the program in, as a user's folder would be:
    the pictures, User/ with an empty feed list (no network), and logs.txt for
    every process started through it. Leaving it (a with block) stops those
    processes, the last started first, and removes the folder."""

    def __init__(self, prefix):
        self.path = tempfile.mkdtemp(prefix=prefix)
        self.procs = []
        shutil.copytree(os.path.join(SOURCE, "Images"), self.join("Images"))
        os.makedirs(self.join("User"))
        self.write_feed_list("")
        self.logs = open(self.join("logs.txt"), "w")

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        for proc in reversed(self.procs):
            stop(proc, timeout=5)
        self.logs.close()
        shutil.rmtree(self.path, ignore_errors=True)
        return False

    def join(self, *parts):
        return os.path.join(self.path, *parts)

    def write_feed_list(self, text):
        with open(self.join("User", "feeds.txt"), "w") as f:
            f.write(text)

    def track(self, proc):
        """Has proc stopped when the test ends; gives it back."""
        self.procs.append(proc)
        return proc

    def start(self, args, **options):
        """Starts a process in the folder with its output in the logs (unless
        options say otherwise), stopped when the test ends."""
        options.setdefault("cwd", self.path)
        options.setdefault("stdout", self.logs)
        options.setdefault("stderr", self.logs)
        return self.track(subprocess.Popen(args, **options))

    def serve_two_feeds(self):
        """Serves the feeds alpha and beta, one matching article each, on
        127.0.0.1 and lists them: alpha answers after 6 s, so an update runs
        for a while, and beta fails its first request."""
        served = self.join("served")
        os.makedirs(served)
        for name in ("alpha", "beta"):
            with open(os.path.join(served, name + ".xml"), "w") as f:
                f.write(FEED % (name, name, name))
        server, port = start_feed_server(os.path.join(SOURCE, "tests", "support", "feedserver.py"),
                                         served, self.logs)
        self.track(server)
        self.write_feed_list("http://127.0.0.1:%d/slow/6000/alpha.xml|alpha\n"
                             "http://127.0.0.1:%d/flaky/1/beta.xml|beta\n" % (port, port))


def main(prefix, test, screenshots=True):
    """The command line of a desktop test, PATH_TO_QUILLANE, and with
    screenshots [--screenshots DIR]: runs test(work, binary[, shots]) in a
    new WorkFolder and exits with 0 when it passes, or with 1 after the
    failure and the end of the logs when it raises Failure."""
    binary = os.path.abspath(sys.argv[1])
    arguments = [binary]
    if screenshots:
        shots = None
        if "--screenshots" in sys.argv:
            shots = os.path.abspath(sys.argv[sys.argv.index("--screenshots") + 1])
            os.makedirs(shots, exist_ok=True)
        arguments.append(shots)
    status = 0
    with WorkFolder(prefix) as work:
        try:
            test(work, *arguments)
        except Failure as failure:
            print("FAILED:", failure, flush=True)
            print(read(work.join("logs.txt"))[-4000:])
            status = 1
    sys.exit(status)
