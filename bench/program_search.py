#!/usr/bin/env python3
"""A new search in the whole program as a user makes it: the built program
starts in a scratch folder on an archive of COUNT generated articles, both
windows are opened from the tray and set side by side, and a new include
expression (the NewSearch rows' two, in turn) is typed into the
configuration window and entered with xdotool. Meanwhile a small client
sends each window a _NET_WM_PING every 10 ms, as a window manager does to
tell a window that hangs, and notes when the answer comes back.

Rows: ProgramSearchPing, the longest time a ping went unanswered from the
Enter to the page showing the result (limit 100 ms); ProgramSearchWall, the
time from the Enter to the page's rows changing to the result's (the rows
region of the page window read from the X server every 10 ms), against the
floor of the same search: the NewSearch rows' baseline, the in-place SSE2
pass on one thread by the wall clock, run on the same archive by
`quillane_bench --child=search-floor` before the program starts.

Run under an X server with a tray (tests/with-x.sh --tray); writes the rows
in the results table's tab-separated form to --rows-to.

Usage: program_search.py --program P --bench B --rows-to FILE [--count N]
"""
import ctypes
import os
import select
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(SOURCE, "tests", "e2e"))
from e2e_support import click, click_tray, geometry, key, sh, type_text, visible_window, wait_for  # noqa: E402
from program_run import run, size_text, user_folder, wait_idle  # noqa: E402

PING_LIMIT_MS = 100.0
PING_EVERY = 0.010
SEARCHES = 4
# Shows about 1% of the generated archive before the first new search.
SETTINGS = "spin waves+quantum|magnetization+quantum\nupdated\nyou@example.org\n1\n1\n1\n0\n10000"

ClientMessage = 33
SubstructureNotifyMask = 1 << 19
ZPixmap = 2
AllPlanes = ctypes.c_ulong(0xFFFFFFFFFFFFFFFF)


class XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("l", ctypes.c_long * 5)]


class XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("xclient", XClientMessageEvent),
                ("pad", ctypes.c_long * 24)]


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
                ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
                ("bytes_per_line", ctypes.c_int)]


class X:
    """The few Xlib calls a window manager's ping and a look at a window need."""

    def __init__(self):
        x = ctypes.cdll.LoadLibrary("libX11.so.6")
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XInternAtom.restype = ctypes.c_ulong
        x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                 ctypes.POINTER(XEvent)]
        x.XFlush.argtypes = [ctypes.c_void_p]
        x.XPending.argtypes = [ctypes.c_void_p]
        x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(XEvent)]
        x.XConnectionNumber.argtypes = [ctypes.c_void_p]
        x.XGetImage.restype = ctypes.POINTER(XImage)
        x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x.XDestroyImage.argtypes = [ctypes.POINTER(XImage)]
        self.x = x
        self.display = x.XOpenDisplay(None)
        if not self.display:
            raise RuntimeError("no X display")
        self.root = x.XDefaultRootWindow(self.display)
        self.protocols = x.XInternAtom(self.display, b"WM_PROTOCOLS", 0)
        self.ping = x.XInternAtom(self.display, b"_NET_WM_PING", 0)
        # Answers go to the root window, to whoever watches its children.
        x.XSelectInput(self.display, self.root, SubstructureNotifyMask)
        self.fd = x.XConnectionNumber(self.display)

    def send_ping(self, window, stamp):
        event = XEvent()
        event.xclient.type = ClientMessage
        event.xclient.window = window
        event.xclient.message_type = self.protocols
        event.xclient.format = 32
        event.xclient.l[0] = self.ping
        event.xclient.l[1] = stamp
        event.xclient.l[2] = window
        self.x.XSendEvent(self.display, window, 0, 0, ctypes.byref(event))
        self.x.XFlush(self.display)

    def answers(self):
        """The stamps of the pings answered since the last call."""
        stamps = []
        event = XEvent()
        while self.x.XPending(self.display):
            self.x.XNextEvent(self.display, ctypes.byref(event))
            if (event.type == ClientMessage and event.xclient.message_type == self.protocols
                    and event.xclient.l[0] == self.ping):
                stamps.append(event.xclient.l[1])
        return stamps

    def pixels(self, window, x, y, w, h):
        image = self.x.XGetImage(self.display, window, x, y, w, h, AllPlanes, ZPixmap)
        if not image:
            return b""
        data = ctypes.string_at(image.contents.data,
                                image.contents.bytes_per_line * image.contents.height)
        self.x.XDestroyImage(image)
        return data


def seconds(value):
    return "%.2f s" % value if value >= 1 else "%.1f ms" % (value * 1000)


def search_once(x, windows, page, rows_box, expression, config_box):
    """Types expression, enters it and pings until the page's rows change;
    returns (seconds from the Enter to the new rows, longest unanswered
    ping in milliseconds)."""
    sh("xdotool", "windowraise", str(windows[0]))
    click(config_box[0] + 200, config_box[1] + 54)
    key("ctrl+a")
    type_text(expression)
    x.answers()
    before = x.pixels(page, *rows_box)
    sent = {}
    answered = {}
    stamp = 0
    landed = None
    entered = time.monotonic()
    enter = subprocess.Popen(["xdotool", "key", "Return"])
    next_ping = entered
    # A while after the result, for the answers to pings sent before it.
    while landed is None or time.monotonic() < landed + 0.3:
        now = time.monotonic()
        if now >= next_ping:
            for window in windows:
                stamp += 1
                sent[stamp] = time.monotonic()
                x.send_ping(window, stamp)
            next_ping += PING_EVERY
        select.select([x.fd], [], [], max(0.0, min(0.002, next_ping - time.monotonic())))
        arrived = time.monotonic()
        for s in x.answers():
            answered.setdefault(s, arrived)
        if landed is None and x.pixels(page, *rows_box) != before:
            landed = time.monotonic()
        if now > entered + 120:
            raise RuntimeError("the page did not change within 120 s of the Enter")
    enter.wait()
    end = time.monotonic()
    longest = 0.0
    for s, at in sent.items():
        if at > landed:
            continue
        longest = max(longest, answered.get(s, end) - at)
    return landed - entered, longest * 1000.0


def measure(args, work):
    user, master = user_folder(args, work)
    floors = {}
    out = subprocess.run([args.bench, "--child=search-floor", master], check=True,
                         capture_output=True, text=True).stdout
    for line in out.splitlines():
        expression, floor = line.rsplit("\t", 1)
        floors[expression] = float(floor)
    if len(floors) != 2:
        raise RuntimeError("the floor child printed: " + out)
    with open(os.path.join(user, "feeds.txt"), "w") as f:
        f.write("")
    with open(os.path.join(user, "config.txt"), "w") as f:
        f.write(SETTINGS)

    log = open(os.path.join(work, "program.log"), "w")
    program = subprocess.Popen([args.program], cwd=work, stdout=log, stderr=log)
    try:
        x = X()
        wait_idle(program.pid)
        click_tray(1)
        page_id = wait_for(lambda: visible_window("Filtered Article List"), "the page is shown")
        click_tray(3)
        config_id = wait_for(lambda: visible_window("Quillane Configuration"),
                             "the configuration window is shown")
        # Side by side, nothing over either: the X server keeps no pixels of a
        # covered window. The page is wide enough that its header never wraps.
        sh("xdotool", "windowmove", config_id, "0", "0")
        config_box = geometry(config_id)
        sh("xdotool", "windowmove", page_id, "0", str(config_box[3] + 40))
        sh("xdotool", "windowsize", page_id, "1270", str(760 - config_box[3] - 40))
        wait_idle(program.pid)
        page_box = geometry(page_id)
        # Below the header line: what changes when new rows are shown.
        rows_box = (0, 40, page_box[2], min(200, page_box[3] - 40))
        windows = [int(config_id), int(page_id)]
        results = []
        for turn in range(SEARCHES):
            expression = list(floors)[turn % 2]
            wall, longest = search_once(x, windows, int(page_id), rows_box, expression, config_box)
            print("search %d (%s): %.3f s, longest ping %.1f ms" % (turn, expression, wall, longest),
                  file=sys.stderr)
            results.append((wall, longest, floors[expression]))
            wait_idle(program.pid)
    finally:
        if program.poll() is None:
            program.kill()
            program.wait()
    size = size_text(args.count)
    longest = max(r[1] for r in results)
    wall, _, floor = min(results)
    return ["\t".join(["ProgramSearchPing", size, "%.1f ms" % longest, "-", "-",
                       "<= %.1f ms" % PING_LIMIT_MS,
                       "pass" if longest <= PING_LIMIT_MS else "FAIL"]),
            "\t".join(["ProgramSearchWall", size, seconds(wall), seconds(floor),
                       "%.2fx" % (wall / floor), "-", "info"])]


if __name__ == "__main__":
    run(measure, "ProgramSearchPing")
