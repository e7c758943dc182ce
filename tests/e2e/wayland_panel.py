#!/usr/bin/env python3
"""Quillane on Wayland with no X at all: a headless sway with waybar's tray
(run under tests/with-session.sh, or as root, which sway refuses: then the
script runs itself again as the unprivileged user "nobody" in a session bus of
its own).

  Quillane starts before any panel: its windows open, named by their
  app_id org.quillane.Quillane -> waybar starts 3 s later: the item is
  registered within 2 s of waybar's watcher, and the untouched windows are put
  away -> waybar restarts: the item comes back.

Exits 77 (skipped) only where the compositor cannot start.
Usage: wayland_panel.py PATH_TO_QUILLANE
"""
import json
import os
import pwd
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(SOURCE, "tests", "support"))
from desktop_session import *  # noqa: E402,F403

WAYBAR_CONFIG = {"layer": "top", "position": "top", "height": 30,
                 "modules-right": ["tray"], "tray": {"spacing": 4}}


def as_unprivileged_user(binary):
    """Runs this script again as "nobody" in a fresh home and session bus."""
    user = pwd.getpwnam("nobody")
    home = tempfile.mkdtemp(prefix="quillane-wayland-home-")
    try:
        os.chown(home, user.pw_uid, user.pw_gid)
        env = {"PATH": "/usr/local/bin:/usr/bin:/bin", "HOME": home,
               "XDG_CONFIG_HOME": home + "/.config", "XDG_DATA_HOME": home + "/.local/share",
               "XDG_CACHE_HOME": home + "/.cache", "NO_AT_BRIDGE": "1", "LANG": "C.UTF-8"}
        return subprocess.run(["setpriv", "--reuid", str(user.pw_uid), "--regid",
                               str(user.pw_gid), "--clear-groups", "dbus-run-session", "--",
                               "/usr/bin/python3", os.path.abspath(__file__), binary],
                              env=env).returncode
    finally:
        shutil.rmtree(home, ignore_errors=True)


def sway_tree_app_ids(env):
    out = subprocess.run(["swaymsg", "-t", "get_tree", "-r"], env=env, capture_output=True,
                         text=True, timeout=10).stdout
    ids = []

    def walk(node):
        if node.get("app_id") and node.get("visible", True):
            ids.append((node.get("app_id"), node.get("name")))
        for child in node.get("nodes", []) + node.get("floating_nodes", []):
            walk(child)
    try:
        walk(json.loads(out))
    except ValueError:
        pass
    return ids


def run(binary):
    home = os.environ["HOME"]
    runtime = os.path.join(home, "run")
    os.makedirs(runtime, mode=0o700, exist_ok=True)
    work = tempfile.mkdtemp(prefix="quillane-wayland-", dir=home)
    procs = []
    waybar = None
    logs = open(os.path.join(work, "logs.txt"), "w")
    env = dict(os.environ, XDG_RUNTIME_DIR=runtime, WLR_BACKENDS="headless",
               WLR_LIBINPUT_NO_DEVICES="1", WLR_RENDERER="pixman")
    env.pop("DISPLAY", None)
    try:
        config = os.path.join(work, "sway.conf")
        with open(config, "w") as f:
            f.write("output HEADLESS-1 resolution 1280x800\nxwayland disable\n")
        sway = subprocess.Popen(["sway", "-c", config], env=env, stdout=logs, stderr=logs)
        procs.append(sway)
        end = time.monotonic() + 20
        sockets = []
        while time.monotonic() < end and sway.poll() is None and not sockets:
            sockets = [n for n in os.listdir(runtime)
                       if n.startswith("wayland-") and not n.endswith(".lock")]
            time.sleep(0.1)
        if not sockets:
            print("SKIPPED: the headless sway compositor could not start here:")
            print(read(os.path.join(work, "logs.txt"))[-1500:])
            return 77
        env["WAYLAND_DISPLAY"] = sockets[0]
        env["SWAYSOCK"] = next(os.path.join(runtime, n) for n in os.listdir(runtime)
                               if n.startswith("sway-ipc."))
        env["GDK_BACKEND"] = "wayland"
        log("ok: headless sway runs on", sockets[0])
        check(not has_owner(WATCHER), "no StatusNotifier watcher yet")

        shutil.copytree(os.path.join(SOURCE, "Images"), os.path.join(work, "Images"))
        os.makedirs(os.path.join(work, "User"))
        open(os.path.join(work, "User", "feeds.txt"), "w").close()  # no network
        app = subprocess.Popen([binary], cwd=work, env=env, stdout=logs, stderr=logs)
        procs.append(app)
        service = "org.kde.StatusNotifierItem-%d-1" % app.pid
        wait_for(lambda: len([a for a in sway_tree_app_ids(env)
                              if a[0] == "org.quillane.Quillane"]) == 2,
                 "without a panel both windows open, with the app_id org.quillane.Quillane")
        time.sleep(3)  # the panel's late start at login

        waybar_config = os.path.join(work, "waybar.json")
        with open(waybar_config, "w") as f:
            json.dump(WAYBAR_CONFIG, f)
        waybar = subprocess.Popen(["waybar", "-c", waybar_config], env=env, stdout=logs,
                                  stderr=logs)
        wait_for(lambda: has_owner(WATCHER), "waybar's StatusNotifier watcher is on the bus",
                 timeout=30)
        wait_for(lambda: any(i.startswith(service) for i in registered_items()),
                 "the item is registered with waybar", timeout=2)
        wait_for(lambda: not any(a[0] == "org.quillane.Quillane"
                                 for a in sway_tree_app_ids(env)),
                 "the untouched windows are put away")

        stop(waybar)
        wait_for(lambda: not has_owner(WATCHER), "waybar is gone")
        waybar = subprocess.Popen(["waybar", "-c", waybar_config], env=env, stdout=logs,
                                  stderr=logs)
        wait_for(lambda: has_owner(WATCHER), "the restarted waybar's watcher is on the bus",
                 timeout=30)
        wait_for(lambda: any(i.startswith(service) for i in registered_items()),
                 "the item comes back to the restarted waybar", timeout=2)
        check(app.poll() is None, "the program runs on")
        return 0
    except Failure as failure:
        print("FAILED:", failure, flush=True)
        print(read(os.path.join(work, "logs.txt"))[-4000:])
        return 1
    finally:
        stop(waybar)
        for proc in reversed(procs):
            stop(proc, timeout=5)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    binary = os.path.abspath(sys.argv[1])
    if os.geteuid() == 0:
        sys.exit(as_unprivileged_user(binary))
    sys.exit(run(binary))
