#!/usr/bin/env python3
"""Time to the icon: how long the built program takes from its start until
its icon is in the notification area, on an archive of 0, 100,000 and
1,000,000 generated articles, with the archive's file in the page cache
(warm) and dropped from it (cold: synced, then posix_fadvise(DONTNEED)).
The icon is there when the host sees it: for the XEmbed tray that
tests/with-x.sh --tray starts (trayer), when a window of the program is
embedded in one of trayer's sockets. Each row's ratio is against the start
on an empty archive (no file), measured in the same run, interleaved with
the others; every time is the median of its rounds (a cold read's time
depends on what the virtual machine's host still caches, so the fastest
round says little there), and all rounds are printed to stderr.

Run under an X server with trayer (tests/with-x.sh --tray); writes the rows
in the results table's tab-separated form to --rows-to.

Usage: startup_icon.py --program P --bench B --rows-to FILE [--rounds N]
"""
import ctypes
import os
import shutil
import signal
import subprocess
import sys
import time

from program_run import run

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
SIZES = [100000, 1000000]
TARGET = 1.5
TIMEOUT = 120


class Tray:
    """trayer's windows and the icons embedded in them, read with Xlib."""

    def __init__(self):
        x = ctypes.cdll.LoadLibrary("libX11.so.6")
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                 ctypes.POINTER(ctypes.c_ulong),
                                 ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                                 ctypes.POINTER(ctypes.c_uint)]
        x.XGetGeometry.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                   ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int),
                                   ctypes.POINTER(ctypes.c_uint), ctypes.POINTER(ctypes.c_uint),
                                   ctypes.POINTER(ctypes.c_uint), ctypes.POINTER(ctypes.c_uint)]
        x.XFree.argtypes = [ctypes.c_void_p]
        x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        # A window can go between listing it and asking its size (trayer
        # drops a socket whose icon left): that error is no reason to end.
        handler = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
        self.ignore_errors = handler(lambda display, event: 0)
        x.XSetErrorHandler.argtypes = [handler]
        x.XSetErrorHandler(self.ignore_errors)
        self.x = x
        self.display = x.XOpenDisplay(None)
        if not self.display:
            raise RuntimeError("no X display")
        found = subprocess.run(["xdotool", "search", "--class", "trayer"], capture_output=True,
                               text=True).stdout.split()
        self.windows = [int(w) for w in found]
        if not self.windows:
            raise RuntimeError("no trayer on this display (run under tests/with-x.sh --tray)")

    def children(self, window):
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        kids, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        if not self.x.XQueryTree(self.display, window, ctypes.byref(root), ctypes.byref(parent),
                                 ctypes.byref(kids), ctypes.byref(count)):
            return []
        found = [kids[i] for i in range(count.value)]
        if kids:
            self.x.XFree(kids)
        return found

    def size(self, window):
        root = ctypes.c_ulong()
        x, y = ctypes.c_int(), ctypes.c_int()
        w, h, border, depth = ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint()
        if not self.x.XGetGeometry(self.display, window, ctypes.byref(root), ctypes.byref(x),
                                   ctypes.byref(y), ctypes.byref(w), ctypes.byref(h),
                                   ctypes.byref(border), ctypes.byref(depth)):
            return (0, 0)
        return (w.value, h.value)

    def icons(self):
        """trayer's sockets (its children larger than 1x1) that hold an embedded window."""
        self.x.XSync(self.display, 0)
        count = 0
        for window in self.windows:
            for socket in self.children(window):
                w, h = self.size(socket)
                if w > 1 and h > 1 and self.children(socket):
                    count += 1
        return count


def wait(condition, what, timeout=TIMEOUT):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if condition():
            return
        time.sleep(0.002)
    raise RuntimeError("timed out waiting for " + what)


def drop_from_cache(path):
    os.sync()
    fd = os.open(path, os.O_RDONLY)
    try:
        os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
    finally:
        os.close(fd)
    resident = subprocess.run(["fincore", "--bytes", "--noheadings", "--output", "RES", path],
                              capture_output=True, text=True).stdout.strip()
    if resident not in ("", "0"):
        raise RuntimeError("%s bytes of %s stayed in the page cache" % (resident, path))


def warm(path):
    with open(path, "rb") as f:
        while f.read(1 << 24):
            pass


def time_to_icon(program, work, tray):
    """Seconds from the program's start until its icon is embedded."""
    if tray.icons():
        raise RuntimeError("an icon is in the tray before the program started")
    log = open(os.path.join(work, "program.log"), "ab")
    started = time.monotonic()
    proc = subprocess.Popen([program], cwd=work, stdout=log, stderr=log)
    try:
        wait(lambda: tray.icons() > 0 or proc.poll() is not None, "the icon")
        seconds = time.monotonic() - started
        if proc.poll() is not None:
            raise RuntimeError("the program ended with status %d" % proc.returncode)
    finally:
        # Nothing of the run is kept: the archive is never written.
        if proc.poll() is None:
            proc.send_signal(signal.SIGKILL)
        proc.wait()
        log.close()
    wait(lambda: tray.icons() == 0, "the icon to leave the tray")
    return seconds


def seconds_text(seconds):
    return "%.0f ms" % (seconds * 1000) if seconds < 1 else "%.2f s" % seconds


def size_name(count):
    return "%dM" % (count // 1000000) if count % 1000000 == 0 else "%dk" % (count // 1000)


def measure(args, scratch):
    tray = Tray()
    archives = {}
    for count in SIZES:
        path = os.path.join(scratch, "archive-%d.txt" % count)
        subprocess.run([args.bench, "--child=write-archive", path, str(count)], check=True)
        archives[count] = path
    work = os.path.join(scratch, "run")
    user = os.path.join(work, "User")
    os.makedirs(user)
    shutil.copytree(os.path.join(SOURCE, "Images"), os.path.join(work, "Images"))
    # No feeds: nothing but the start is timed.
    open(os.path.join(user, "feeds.txt"), "w").close()
    master = os.path.join(user, "master.txt")
    kinds = [(0, "warm")] + [(count, kind) for count in SIZES for kind in ("warm", "cold")]
    samples = {}
    for _ in range(args.rounds):
        for count, kind in kinds:
            if os.path.lexists(master):
                os.remove(master)
            if count:
                os.link(archives[count], master)
                if kind == "cold":
                    drop_from_cache(master)
                else:
                    warm(master)
            seconds = time_to_icon(args.program, work, tray)
            print("%s %s: %s" % (size_name(count) if count else "0", kind, seconds_text(seconds)),
                  file=sys.stderr)
            samples.setdefault((count, kind), []).append(seconds)
    best = {key: sorted(times)[len(times) // 2] for key, times in samples.items()}
    for (count, kind), times in sorted(samples.items()):
        print("%s %s, every round: %s" % (size_name(count) if count else "0", kind,
                                          ", ".join(seconds_text(t) for t in times)), file=sys.stderr)
    empty = best[(0, "warm")]
    rows = ["\t".join(["StartUpIcon", "0", seconds_text(empty), "-", "-", "-", "info"])]
    for count in SIZES:
        for kind in ("warm", "cold"):
            seconds = best[(count, kind)]
            ratio = seconds / empty
            rows.append("\t".join(["StartUpIcon" + ("Cold" if kind == "cold" else ""),
                                   size_name(count), seconds_text(seconds), seconds_text(empty),
                                   "%.2fx" % ratio, "<= %gx" % TARGET,
                                   "pass" if ratio <= TARGET else "FAIL"]))
    return rows


if __name__ == "__main__":
    run(measure, "StartUpIcon",
        lambda parser: parser.add_argument("--rounds", type=int, default=5))
