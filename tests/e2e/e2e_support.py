"""Helpers of the end-to-end tests that run the built program as a user's
session would: a working folder with the pictures, the program as a child
process, the tray host and windows on the X server, clicks with xdotool, and
the files the program leaves in "User".
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
FEEDSERVER = os.path.join(SOURCE, "tests", "support", "feedserver.py")

# ctest reports a test that exits with this status as skipped.
SKIPPED = 77


class Failure(Exception):
    pass


class Skip(Exception):
    pass


def check(condition, what):
    if not condition:
        raise Failure(what)
    print("ok:", what, flush=True)


def wait_for(condition, what, timeout=30.0):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        value = condition()
        if value:
            print("ok:", what, flush=True)
            return value
        time.sleep(0.05)
    raise Failure("timed out waiting for: " + what)


def sh(*args, env=None):
    return subprocess.run(args, capture_output=True, text=True, timeout=30, env=env).stdout


def read(path, mode="r"):
    try:
        if "b" in mode:
            with open(path, "rb") as f:
                return f.read()
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read()
    except OSError:
        return b"" if "b" in mode else ""


def write(path, data):
    with open(path, "wb" if isinstance(data, bytes) else "w") as f:
        f.write(data)


def snapshot(folder):
    """Every entry of folder with what a change of it would alter."""
    entries = {}
    for name in sorted(os.listdir(folder)):
        st = os.lstat(os.path.join(folder, name))
        entries[name] = (st.st_size, st.st_mtime_ns, st.st_ctime_ns, st.st_ino)
    return entries


# --- X -----------------------------------------------------------------------

def windows_of(pid, env=None):
    """The visible windows of a process."""
    return sh("xdotool", "search", "--onlyvisible", "--pid", str(pid), env=env).split()


def visible_window(name, env=None):
    ids = sh("xdotool", "search", "--onlyvisible", "--name", "^" + name + "$", env=env).split()
    return ids[0] if ids else None


def geometry(window, env=None):
    out = sh("xdotool", "getwindowgeometry", "--shell", window, env=env)
    values = dict(line.split("=", 1) for line in out.split() if "=" in line)
    return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])


def click(x, y, button=1, env=None):
    sh("xdotool", "mousemove", str(x), str(y), "click", str(button), env=env)


def key(*keys, env=None):
    sh("xdotool", "key", *keys, env=env)


def type_text(text, env=None):
    sh("xdotool", "type", "--delay", "20", "--", text, env=env)


def tray_icons():
    """Screen rectangles of the icons embedded in the tray host (trayer)."""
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


def click_tray(button):
    x, y, w, h = wait_for(lambda: (tray_icons() or [None])[0], "the tray icon is there")
    click(x + w // 2, y + h // 2, button)


def start_xvfb():
    """A private X server; returns (process, display name)."""
    r, w = os.pipe()
    proc = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1024x768x24", "-noreset",
                             "-nolisten", "tcp"], pass_fds=(w,), stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    os.close(w)
    number = b""
    end = time.monotonic() + 10
    while not number.endswith(b"\n") and time.monotonic() < end:
        chunk = os.read(r, 16)
        if not chunk:
            break
        number += chunk
    os.close(r)
    if not number.strip():
        proc.kill()
        raise Failure("Xvfb did not start")
    return proc, ":" + number.decode().strip()


# --- the program ---------------------------------------------------------------

class Session:
    """A working folder with the pictures and a "User" folder, and the
    program started in it; everything is removed at the end."""

    def __init__(self, binary):
        self.binary = binary
        self.work = tempfile.mkdtemp(prefix="quillane-e2e-")
        shutil.copytree(os.path.join(SOURCE, "Images"), os.path.join(self.work, "Images"))
        self.user = os.path.join(self.work, "User")
        os.makedirs(self.user)
        self.procs = []
        self.logs = []
        self.cleanups = []

    def path(self, name):
        return os.path.join(self.user, name)

    def start(self, env=None, name="quillane"):
        log_path = os.path.join(self.work, "%s-%d.log" % (name, len(self.logs)))
        log = open(log_path, "w")
        self.logs.append(log_path)
        proc = subprocess.Popen([self.binary], cwd=self.work, stdout=log, stderr=log,
                                env=env or os.environ.copy())
        self.procs.append(proc)
        return proc

    def serve(self, folder):
        """A feed server on 127.0.0.1 for the files of folder; returns its port."""
        log = open(os.path.join(self.work, "server.log"), "a")
        proc = subprocess.Popen([sys.executable, FEEDSERVER, "--root", folder, "--lifetime",
                                 "300", "--max-requests", "100000"],
                                stdout=subprocess.PIPE, stderr=log, text=True)
        self.procs.append(proc)
        line = proc.stdout.readline()
        if not line.startswith("PORT "):
            raise Failure("feed server did not start: " + line)
        return int(line.split()[1])

    def __enter__(self):
        return self

    def __exit__(self, kind, value, trace):
        if kind is Failure:
            self.dump_logs()
        self.close()
        return False

    def dump_logs(self):
        for path in self.logs:
            print("--- " + os.path.basename(path))
            print(read(path)[-3000:])

    def close(self):
        for proc in reversed(self.procs):
            if proc.poll() is None:
                proc.kill()
                proc.wait()
        for cleanup in reversed(self.cleanups):
            cleanup()
        shutil.rmtree(self.work, ignore_errors=True)


def feed_requests(port, path):
    """How many requests the feed server on port has had for path ("/file/a.xml")."""
    with urllib.request.urlopen("http://127.0.0.1:%d/stats?path=%s" % (port, path), timeout=10) as r:
        return int(r.read().split()[0])


def ended(proc, timeout=20):
    """The exit status once proc has ended; fails if it does not."""
    try:
        return proc.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        raise Failure("the program did not end within %d seconds" % timeout)


def running(proc):
    return proc.poll() is None


def run_test(body):
    """Runs body(binary) and turns its outcome into the exit status."""
    binary = os.path.abspath(sys.argv[1])
    try:
        body(binary)
        return 0
    except Skip as skip:
        print("SKIPPED:", skip, flush=True)
        return SKIPPED
    except Failure as failure:
        print("FAILED:", failure, flush=True)
        return 1
