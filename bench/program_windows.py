"""What the measurements of the program's windows (program_search.py,
program_load.py) share: a small window manager's ping in Python (ctypes on
libX11) that sends each window a _NET_WM_PING every 10 ms and notes when its
answer comes back, the pixels of a window read from the X server, and both
windows opened from the tray and set side by side.
"""
import ctypes
import os
import select
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests", "e2e"))
from e2e_support import click_tray, geometry, sh, visible_window, wait_for  # noqa: E402

PING_LIMIT_MS = 100.0
PING_EVERY = 0.010
PAGE_WIDTH = 1270
# Below the page's header line: where its rows are drawn.
HEADER_HEIGHT = 40
ROWS_HEIGHT = 200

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


ErrorHandler = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)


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
        x.XSetErrorHandler.argtypes = [ErrorHandler]
        # A region read while its window is still smaller than asked for is
        # an error (BadMatch) that Xlib's own handler would end the process
        # for: the read then gives nothing.
        self.ignore_errors = ErrorHandler(lambda display, event: 0)
        x.XSetErrorHandler(self.ignore_errors)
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


class Pings:
    """Pings windows every PING_EVERY, as a window manager does to tell a
    window that hangs, and keeps when each ping went and its answer came."""

    def __init__(self, x, windows):
        self.x = x
        self.windows = windows
        self.sent = {}
        self.answered = {}
        self.stamp = 0
        x.answers()
        self.next = time.monotonic()

    def step(self):
        """Sends the pings that are due, then takes the answers that come
        within 2 ms (or until the next ping is due). Returns whether it
        sent pings: a caller that looks at the windows then does so every
        PING_EVERY, not more often, which would keep the X server busy."""
        due = time.monotonic() >= self.next
        if due:
            for window in self.windows:
                self.stamp += 1
                self.sent[self.stamp] = time.monotonic()
                self.x.send_ping(window, self.stamp)
            self.next += PING_EVERY
        select.select([self.x.fd], [], [], max(0.0, min(0.002, self.next - time.monotonic())))
        arrived = time.monotonic()
        for s in self.x.answers():
            self.answered.setdefault(s, arrived)
        return due

    def waits(self, until, end):
        """How long each ping sent up to until went unanswered, with when
        it was sent, longest first; one still unanswered counts up to end."""
        return sorted(((self.answered.get(s, end) - sent, sent)
                       for s, sent in self.sent.items() if sent <= until), reverse=True)

    def longest(self, until, end):
        """The longest wait of waits(until, end), in milliseconds."""
        waits = self.waits(until, end)
        return waits[0][0] * 1000.0 if waits else 0.0


def open_windows():
    """The page and the configuration window opened from the tray's icon,
    as soon as it is there, and set side by side with nothing over either
    (the X server keeps no pixels of a covered window); the page is wide
    enough that its header never wraps. Returns the windows' ids, the
    configuration window's box and the page's rows region (x, y, w, h in
    the page)."""
    click_tray(1)
    page_id = wait_for(lambda: visible_window("Filtered Article List"), "the page is shown")
    click_tray(3)
    config_id = wait_for(lambda: visible_window("Quillane Configuration"),
                         "the configuration window is shown")
    sh("xdotool", "windowmove", config_id, "0", "0")
    config_box = geometry(config_id)
    page_height = 760 - config_box[3] - 40
    sh("xdotool", "windowmove", page_id, "0", str(config_box[3] + 40))
    sh("xdotool", "windowsize", page_id, str(PAGE_WIDTH), str(page_height))
    wait_for(lambda: geometry(page_id)[2:] == (PAGE_WIDTH, page_height), "the page's new size")
    rows_box = (0, HEADER_HEIGHT, PAGE_WIDTH, min(ROWS_HEIGHT, page_height - HEADER_HEIGHT))
    return int(config_id), int(page_id), config_box, rows_box

