#!/usr/bin/env python3
"""A user's first session with Quillane, end to end, on a real X server with a
real tray host (run under tests/with-x.sh --tray):

  feeds served on 127.0.0.1 (one over HTTPS, one address that refuses) ->
  first pass fills the archive, tray shows the failure -> left click opens the
  page, a disable cross removes its row -> closing the page saves the state ->
  right click opens the configuration window -> "[quit]" ends the program.

Usage: user_run.py PATH_TO_QUILLANE [--screenshots DIR]
"""
import ctypes
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
FEEDSERVER = os.path.join(SOURCE, "tests", "support", "feedserver.py")

ALPHA = """<?xml version="1.0" encoding="UTF-8"?>
<rss version="2.0" xmlns:dc="http://purl.org/dc/elements/1.1/"><channel>
<title>Alpha</title><link>http://127.0.0.1/</link><description>alpha</description>
<item><title>Quantum dots in nanowires</title><link>http://127.0.0.1/alpha/1</link>
<description>Coherent control of a quantum dot.</description><dc:creator>A. Author</dc:creator></item>
<item><title>Spin waves in magnets</title><link>http://127.0.0.1/alpha/2</link>
<description>Magnons &amp; more.</description><dc:creator>B. Author</dc:creator></item>
<item><title>Granular flow</title><link>http://127.0.0.1/alpha/3</link>
<description>Sand.</description><dc:creator>C. Author</dc:creator></item>
<item><title>Quantum gravity (updated)</title><link>http://127.0.0.1/alpha/4</link>
<description>Revised.</description><dc:creator>D. Author</dc:creator></item>
</channel></rss>
"""

BETA = """<?xml version="1.0" encoding="UTF-8"?>
<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#" xmlns="http://purl.org/rss/1.0/"
 xmlns:dc="http://purl.org/dc/elements/1.1/">
<channel rdf:about="http://127.0.0.1/beta"><title>Beta</title></channel>
<item rdf:about="http://127.0.0.1/beta/1"><title>Quantum Hall plateaus in graphene</title>
<link>http://127.0.0.1/beta/1</link><description>Über alles: plateaus.</description>
<dc:creator>E. Autorin</dc:creator></item>
</rdf:RDF>
"""

MATCHING = ["http://127.0.0.1/alpha/1", "http://127.0.0.1/alpha/2", "http://127.0.0.1/beta/1"]
DEADLINE = time.monotonic() + 240


class Failure(Exception):
    pass


def check(condition, what):
    if not condition:
        raise Failure(what)
    print("ok:", what, flush=True)


def wait_for(condition, what, timeout=30.0):
    end = min(time.monotonic() + timeout, DEADLINE)
    while time.monotonic() < end:
        value = condition()
        if value:
            print("ok:", what, flush=True)
            return value
        time.sleep(0.1)
    raise Failure("timed out waiting for: " + what)


def sh(*args):
    return subprocess.run(args, capture_output=True, text=True, timeout=30).stdout


# --- X helpers -----------------------------------------------------------

def visible_window(name):
    ids = sh("xdotool", "search", "--onlyvisible", "--name", "^" + name + "$").split()
    return ids[0] if ids else None


def geometry(window):
    out = sh("xdotool", "getwindowgeometry", "--shell", window)
    values = dict(line.split("=", 1) for line in out.split() if "=" in line)
    return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])


def tray_icons():
    """Screen rectangles of the icons embedded in the tray host."""
    icons = []
    for host in sh("xdotool", "search", "--class", "trayer").split():
        for line in sh("xwininfo", "-children", "-id", host).splitlines():
            if "()" not in line:
                continue
            parts = line.split("()")[1].split()
            if len(parts) < 2:
                continue
            size, absolute = parts[0], parts[1]
            w, rest = size.split("x")
            h = rest.split("+")[0]
            ax, ay = absolute.lstrip("+").split("+")[:2]
            if int(w) > 1 and int(h) > 1:
                icons.append((int(ax), int(ay), int(w), int(h)))
    return icons


def click(x, y, button=1):
    sh("xdotool", "mousemove", str(x), str(y), "click", str(button))


def screenshot(path):
    subprocess.run(["import", "-window", "root", path], check=True, timeout=30)


def pixels(png, box):
    """RGB rows of a region of a screenshot, via ImageMagick's PPM output."""
    x, y, w, h = box
    data = subprocess.run(["convert", png, "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage",
                           "ppm:-"], capture_output=True, check=True, timeout=30).stdout
    fields, pos = [], 0
    while len(fields) < 4:  # P6, width, height, maxval
        while data[pos:pos + 1].isspace():
            pos += 1
        start = pos
        while not data[pos:pos + 1].isspace():
            pos += 1
        fields.append(data[start:pos])
    pos += 1
    width, height = int(fields[1]), int(fields[2])
    body = data[pos:]
    return [[tuple(body[(r * width + c) * 3:(r * width + c) * 3 + 3]) for c in range(width)]
            for r in range(height)]


def clusters(rows, match):
    """Bounding boxes of 8-connected groups of pixels for which match(rgb) holds."""
    h, w = len(rows), len(rows[0]) if rows else 0
    seen = [[False] * w for _ in range(h)]
    boxes = []
    for r in range(h):
        for c in range(w):
            if seen[r][c] or not match(rows[r][c]):
                continue
            stack, box = [(r, c)], [c, r, c, r]
            seen[r][c] = True
            while stack:
                y, x = stack.pop()
                box = [min(box[0], x), min(box[1], y), max(box[2], x), max(box[3], y)]
                for dy in (-1, 0, 1):
                    for dx in (-1, 0, 1):
                        ny, nx = y + dy, x + dx
                        if 0 <= ny < h and 0 <= nx < w and not seen[ny][nx] and match(rows[ny][nx]):
                            seen[ny][nx] = True
                            stack.append((ny, nx))
            boxes.append(box)
    return boxes


def is_cross_red(p):
    return p[0] > 150 and p[1] < 90 and p[2] < 90


def crosses(shot, box):
    """The centres of the disable crosses drawn in box of the screen, top to
    bottom, in the pixels of box, from a screenshot taken now at shot."""
    screenshot(shot)
    return sorted((b[1] + b[3]) // 2 for b in clusters(pixels(shot, box), is_cross_red)
                  if b[2] - b[0] >= 5)


def steady(look, test):
    """A condition to wait for: look()'s value, once two calls in a row give
    the same value and test passes on it."""
    last = [None]

    def same():
        now = look()
        held = now == last[0] and test(now)
        last[0] = now
        return held and now
    return same


def is_link_blue(p):
    return p[2] > 150 and p[0] < 90 and p[1] < 90


def send_close(window):
    """Sends WM_DELETE_WINDOW, as a window manager's close box does."""
    x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                    ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                    ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

    class Event(ctypes.Union):
        _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]

    display = x11.XOpenDisplay(None)
    event = Event()
    event.xclient.type = 33  # ClientMessage
    event.xclient.window = int(window)
    event.xclient.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
    event.xclient.format = 32
    event.xclient.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                               ctypes.c_void_p]
    x11.XSendEvent(display, int(window), 0, 0, ctypes.byref(event))
    x11.XFlush(display)
    x11.XCloseDisplay(display)


# --- the run -------------------------------------------------------------

def start_server(root, log, tls=None):
    args = [sys.executable, FEEDSERVER, "--root", root, "--lifetime", "240",
            "--max-requests", "200"]
    if tls:
        args += ["--tls", tls]
    proc = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=log, text=True)
    line = proc.stdout.readline()
    if not line.startswith("PORT "):
        raise Failure("feed server did not start: " + line)
    return proc, int(line.split()[1])


def refused_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def read(path):
    try:
        with open(path, encoding="utf-8") as f:
            return f.read()
    except OSError:
        return ""


def run(binary, shots):
    work = tempfile.mkdtemp(prefix="quillane-e2e-")
    procs = []
    try:
        shutil.copytree(os.path.join(SOURCE, "Images"), os.path.join(work, "Images"))
        feeds_dir = os.path.join(work, "served")
        os.makedirs(feeds_dir)
        with open(os.path.join(feeds_dir, "alpha.xml"), "w", encoding="utf-8") as f:
            f.write(ALPHA)
        with open(os.path.join(feeds_dir, "beta.xml"), "w", encoding="utf-8") as f:
            f.write(BETA)
        server_log = open(os.path.join(work, "servers.log"), "w")
        http, http_port = start_server(feeds_dir, server_log)
        procs.append(http)
        tls_dir = os.path.join(work, "tls")
        https, https_port = start_server(feeds_dir, server_log, tls=tls_dir)
        procs.append(https)

        os.makedirs(os.path.join(work, "User"))
        with open(os.path.join(work, "User", "feeds.txt"), "w") as f:
            f.write("http://127.0.0.1:%d/file/alpha.xml|alpha\n" % http_port)
            f.write("https://127.0.0.1:%d/file/beta.xml|beta\n" % https_port)
            f.write("http://127.0.0.1:%d/feed.xml|gone\n" % refused_port())

        env = dict(os.environ, SSL_CERT_FILE=os.path.join(tls_dir, "ca.pem"))
        app_log = open(os.path.join(work, "quillane.log"), "w")
        app = subprocess.Popen([binary], cwd=work, env=env, stdout=app_log, stderr=app_log)
        procs.append(app)
        master = os.path.join(work, "User", "master.txt")

        # 1. The first pass archives both feeds' items, tagged by feed name.
        wait_for(lambda: all(link in read(master) for link in
                             MATCHING + ["http://127.0.0.1/alpha/3"]),
                 "first pass archived the items of both feeds", timeout=60)
        archive = read(master)
        check("|(alpha) Quantum dots in nanowires|" in archive, "titles carry '(alpha) '")
        check("|(beta) Quantum Hall plateaus in graphene|" in archive,
              "the HTTPS feed was read and tagged '(beta) '")

        # 2. The tray shows the failed feed (red picture) once the pass ends.
        icons = wait_for(tray_icons, "the icon sits in the notification area")
        shot = os.path.join(work, "shot.png")

        def tray_is_red():
            screenshot(shot)
            rows = pixels(shot, tray_icons()[0])
            return sum(is_cross_red(p) for row in rows for p in row) > 40

        wait_for(tray_is_red, "tray shows the failure picture", timeout=30)
        if shots:
            x, y, w, h = icons[0]
            subprocess.run(["convert", shot, "-crop", "160x%d+%d+0" % (y + h + 4, x + w - 160),
                            "+repage", os.path.join(shots, "tray.png")], check=True)

        # 3. Left click: the page with the three matching rows.
        x, y, w, h = tray_icons()[0]
        click(x + w // 2, y + h // 2, 1)
        page = wait_for(lambda: visible_window("Filtered Article List"), "left click shows the page")
        time.sleep(0.5)

        def crosses():
            screenshot(shot)
            box = geometry(page)
            rows = pixels(shot, box)
            return [(box[0] + (b[0] + b[2]) // 2, box[1] + (b[1] + b[3]) // 2)
                    for b in clusters(rows, is_cross_red) if (b[2] - b[0]) >= 5]

        check(len(crosses()) == len(MATCHING), "the page has one disable cross per matching article")
        if shots:
            bx, by, bw, bh = geometry(page)
            subprocess.run(["convert", shot, "-crop", "%dx%d+%d+%d" % (bw, bh, bx, by), "+repage",
                            os.path.join(shots, "article-window.png")], check=True)

        # 4. Disable the first row; it leaves the page; closing saves the state.
        first = crosses()[0]
        click(first[0], first[1], 1)
        wait_for(lambda: len(crosses()) == len(MATCHING) - 1, "the disabled row leaves the page")
        send_close(page)
        wait_for(lambda: not visible_window("Filtered Article List"), "the close box hides the page")
        wait_for(lambda: "http://127.0.0.1/alpha/1|(alpha) Quantum dots in nanowires|"
                 "Coherent control of a quantum dot.|A. Author|disabled" in read(master),
                 "closing the page wrote the disabled state to the archive")

        # 5. Right click: the configuration window.
        x, y, w, h = tray_icons()[0]
        click(x + w // 2, y + h // 2, 3)
        config = wait_for(lambda: visible_window("Quillane Configuration"),
                          "right click shows the configuration window")
        if shots:
            time.sleep(0.5)
            screenshot(shot)
            bx, by, bw, bh = geometry(config)
            subprocess.run(["convert", shot, "-crop", "%dx%d+%d+%d" % (bw, bh, bx, by), "+repage",
                            os.path.join(shots, "configuration-window.png")], check=True)

        # 6. "[quit]" on the page ends the program and takes the icon away.
        x, y, w, h = tray_icons()[0]
        click(x + w // 2, y + h // 2, 1)
        page = wait_for(lambda: visible_window("Filtered Article List"), "the page opens again")
        time.sleep(0.5)
        screenshot(shot)
        bx, by, bw, bh = geometry(page)
        header = pixels(shot, (bx, by, bw, 40))
        links = sorted(clusters(header, is_link_blue))
        check(links, "the page header has links")
        quit_link = links[0]  # "[quit]" is the first link of the header
        click(bx + quit_link[0] + 6, by + (quit_link[1] + quit_link[3]) // 2, 1)
        try:
            app.wait(timeout=20)
        except subprocess.TimeoutExpired:
            raise Failure("the program did not end after [quit]")
        check(app.returncode == 0, "the program exited cleanly")
        wait_for(lambda: not tray_icons(), "no icon is left in the notification area", timeout=10)

        config_text = read(os.path.join(work, "User", "config.txt"))
        check(config_text == "quantum|magnet+spin\nupdated\nyou@example.org\n1\n1\n1\n0\n10000",
              "the settings file is complete")
        archive = read(master)
        lines = archive.splitlines()
        check(archive.endswith("\n") and len(lines) == 5 and all(l.count("|") == 4 for l in lines),
              "the archive is complete: five articles, five fields each")
        check(sum(l.endswith("|disabled") for l in lines) == 1, "exactly one article is disabled")
        return 0
    except Failure as failure:
        print("FAILED:", failure, flush=True)
        for name in ("quillane.log", "servers.log"):
            print("--- " + name)
            print(read(os.path.join(work, name))[-3000:])
        return 1
    finally:
        for proc in reversed(procs):
            if proc.poll() is None:
                proc.kill()
                proc.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    shots = None
    if "--screenshots" in sys.argv:
        shots = os.path.abspath(sys.argv[sys.argv.index("--screenshots") + 1])
        os.makedirs(shots, exist_ok=True)
    sys.exit(run(os.path.abspath(sys.argv[1]), shots))
