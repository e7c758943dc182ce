#!/usr/bin/env python3
"""A second start in the folder of a running Quillane (under tests/with-x.sh
--tray and tests/with-session.sh): the running one shows its configuration
window, the second exits 0 without touching "User/"; a start in another
folder is an instance of its own.

Usage: second_start.py PATH_TO_QUILLANE
"""
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(SOURCE, "tests", "support"))
from desktop_session import *  # noqa: E402,F403


def snapshot(folder):
    """Every entry under folder with its size, modification time and bytes."""
    state = {}
    for root, dirs, files in os.walk(folder):
        for name in dirs + files:
            path = os.path.join(root, name)
            info = os.lstat(path)
            body = open(path, "rb").read() if os.path.isfile(path) else b""
            state[os.path.relpath(path, folder)] = (info.st_size, info.st_mtime_ns, body)
    return state


def instance_name(folder):
    digest = hashlib.sha256(os.path.realpath(folder).encode()).hexdigest()
    return "org.quillane.Quillane.Folder_" + digest[:32]


def make_folder(prefix):
    work = tempfile.mkdtemp(prefix=prefix)
    shutil.copytree(os.path.join(SOURCE, "Images"), os.path.join(work, "Images"))
    os.makedirs(os.path.join(work, "User"))
    open(os.path.join(work, "User", "feeds.txt"), "w").close()  # no network
    return work


def run(binary):
    work = make_folder("quillane-first-")
    other = make_folder("quillane-other-")
    procs = []
    try:
        logs = open(os.path.join(other, "logs.txt"), "w")
        first = subprocess.Popen([binary], cwd=work, stdout=logs, stderr=logs)
        procs.append(first)
        wait_for(lambda: has_owner(instance_name(work)), "the first instance owns its folder's name")
        check(not visible_window("Quillane Configuration"), "its configuration window is hidden")
        before = snapshot(os.path.join(work, "User"))

        second = subprocess.run([binary], cwd=work, capture_output=True, text=True, timeout=60)
        check(second.returncode == 0, "the second start exits 0")
        check("already runs" in second.stdout, "and says why: " + second.stdout.strip())
        wait_for(lambda: visible_window("Quillane Configuration"),
                 "the first instance shows its configuration window")
        check(snapshot(os.path.join(work, "User")) == before,
              "the second start left 'User/' untouched")
        check(first.poll() is None, "the first instance still runs")

        # Another folder has its own instance: it starts and keeps running.
        third = subprocess.Popen([binary], cwd=other, stdout=logs, stderr=logs)
        procs.append(third)
        wait_for(lambda: has_owner(instance_name(other)),
                 "an instance starts in another folder and owns that folder's name")
        check(third.poll() is None and first.poll() is None, "both instances run")
        return 0
    except Failure as failure:
        print("FAILED:", failure, flush=True)
        print(read(os.path.join(other, "logs.txt"))[-3000:])
        return 1
    finally:
        for proc in reversed(procs):
            stop(proc, timeout=5)
        shutil.rmtree(work, ignore_errors=True)
        shutil.rmtree(other, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(run(os.path.abspath(sys.argv[1])))
