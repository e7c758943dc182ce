#!/usr/bin/env python3
"""The end of a Wayland session, as it reaches the running program (run
under tests/with-session.sh): the program runs on a real headless sway, and
"swaymsg exit" ends the compositor under it. GDK then ends the process at
once; the program must have saved its settings and archive first, as it does
when an X server goes away. sway refuses to run as root, so as root it runs
as the user "nobody". Skipped, with the reason, where sway cannot start.

Usage: wayland_session_end.py PATH_TO_QUILLANE
"""
import os
import pwd
import shutil
import subprocess
import sys
import tempfile
import time

from e2e_support import Session, Skip, check, ended, read, run_test, wait_for, write

ARCHIVE = ("http://127.0.0.1/1|(x) Quantum one|d|c|enabled\n"
           "http://127.0.0.1/2|(x) Quantum two|d|c|enabled\n")


def start_sway(runtime, log_path):
    """A headless sway on runtime/wayland-*; returns (process, socket name, run-as prefix)."""
    if not shutil.which("sway") or not shutil.which("swaymsg"):
        raise Skip("sway is not installed (scripts/deps.sh installs it)")
    prefix = []
    if os.getuid() == 0:
        nobody = pwd.getpwnam("nobody")
        os.chown(runtime, nobody.pw_uid, nobody.pw_gid)
        prefix = ["setpriv", "--reuid=%d" % nobody.pw_uid, "--regid=%d" % nobody.pw_gid,
                  "--clear-groups"]
    config = os.path.join(runtime, "sway.conf")
    write(config, "xwayland disable\noutput HEADLESS-1 resolution 1024x768\n")
    os.chmod(config, 0o644)
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env.update(XDG_RUNTIME_DIR=runtime, HOME=runtime, WLR_BACKENDS="headless",
               WLR_LIBINPUT_NO_DEVICES="1", WLR_RENDERER="pixman")
    log = open(log_path, "w")
    sway = subprocess.Popen(prefix + ["sway", "-c", config], env=env, stdout=log, stderr=log)
    end = time.monotonic() + 20
    while time.monotonic() < end and sway.poll() is None:
        sockets = [n for n in os.listdir(runtime) if n.startswith("wayland-") and
                   not n.endswith(".lock")]
        ipc = [n for n in os.listdir(runtime) if n.startswith("sway-ipc.")]
        if sockets and ipc:
            return sway, sockets[0], os.path.join(runtime, ipc[0])
        time.sleep(0.05)
    sway.kill()
    sway.wait()
    raise Skip("the headless compositor did not start: " + read(log_path)[-600:])


def main(binary):
    runtime = tempfile.mkdtemp(prefix="quillane-wayland-")
    os.chmod(runtime, 0o700)
    try:
        with Session(binary) as s:
            sway, socket, ipc = start_sway(runtime, os.path.join(s.work, "sway.log"))
            s.procs.append(sway)
            s.logs.append(os.path.join(s.work, "sway.log"))

            def windows():
                return subprocess.run(["swaymsg", "-s", ipc, "-t", "get_tree"],
                                      capture_output=True, text=True, timeout=10).stdout

            write(s.path("feeds.txt"), "")
            write(s.path("master.txt"), ARCHIVE)
            env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
            env.update(GDK_BACKEND="wayland", WAYLAND_DISPLAY=socket, XDG_RUNTIME_DIR=runtime)
            app = s.start(env=env)
            wait_for(lambda: "Quillane Configuration" in windows(),
                     "the configuration window is on the Wayland display", timeout=60)
            check(not os.path.exists(s.path("config.txt")), "nothing is saved yet")

            subprocess.run(["swaymsg", "-s", ipc, "exit"], capture_output=True, timeout=10)
            status = ended(app, timeout=30)
            check(status != 0, "the program ends when its compositor is gone (status %d)" % status)
            check(read(s.path("config.txt")).count("\n") == 7,
                  "it saved the settings before it ended: " + repr(read(s.path("config.txt"))[:40]))
            check(read(s.path("master.txt")) == ARCHIVE, "and the archive is whole")
    finally:
        shutil.rmtree(runtime, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(run_test(main))
