#!/usr/bin/env python3
"""Quillane installed like any program (under tests/with-x.sh and
tests/with-session.sh, which give a fresh temporary home):

  cmake --install into a temporary prefix puts the program, its pictures, a
  desktop entry, an application icon and AppStream metadata in place, which
  the validators accept -> the Debian package built by CPack holds the same
  files and computed dependencies, and lintian finds no error and no warning -> the installed program, moved to another
  prefix and started in the home folder, runs in $XDG_DATA_HOME/quillane with
  the installed pictures and shows its item in the panel.

Usage: install_test.py BUILD_DIR
"""
import glob
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(SOURCE, "tests", "support"))
from desktop_session import *  # noqa: E402,F403

EXPECTED = {
    "bin/quillane",
    "share/quillane/Images/some.gif",
    "share/quillane/Images/none.gif",
    "share/quillane/Images/updating.gif",
    "share/quillane/Images/error.gif",
    "share/quillane/Images/x.gif",
    "share/applications/org.quillane.Quillane.desktop",
    "share/metainfo/org.quillane.Quillane.metainfo.xml",
    "share/icons/hicolor/scalable/apps/org.quillane.Quillane.svg",
    "share/doc/quillane/copyright",
    "share/doc/quillane/changelog.gz",
    "share/man/man1/quillane.1.gz",
}
# The tray's four pictures in the icon theme, scalable and drawn for each size.
for state in ("some", "none", "updating", "error"):
    EXPECTED.add("share/icons/hicolor/scalable/status/org.quillane.Quillane-%s.svg" % state)
    for size in (16, 22, 24, 32, 48, 64):
        EXPECTED.add("share/icons/hicolor/%dx%d/status/org.quillane.Quillane-%s.png"
                     % (size, size, state))


def files_under(root):
    found = set()
    for folder, _, files in os.walk(root):
        for name in files:
            found.add(os.path.relpath(os.path.join(folder, name), root))
    return found


def run(build):
    tmp = tempfile.mkdtemp(prefix="quillane-install-")
    procs = []
    panel = None
    home = os.environ["HOME"]
    try:
        check(home.startswith(tempfile.gettempdir()), "the home folder is a temporary one")
        prefix = os.path.join(tmp, "prefix")
        subprocess.run(["cmake", "--install", build, "--prefix", prefix], check=True,
                       stdout=subprocess.DEVNULL, timeout=120)
        installed = files_under(prefix)
        check(installed == EXPECTED, "cmake --install puts exactly the expected files: %s"
              % sorted(installed ^ EXPECTED))
        share = os.path.join(prefix, "share")
        check(subprocess.run(["desktop-file-validate", os.path.join(
            share, "applications", "org.quillane.Quillane.desktop")]).returncode == 0,
              "desktop-file-validate accepts the desktop entry")
        check(subprocess.run(["appstreamcli", "validate", "--no-net", os.path.join(
            share, "metainfo", "org.quillane.Quillane.metainfo.xml")]).returncode == 0,
              "appstreamcli validate accepts the metadata")

        package_dir = os.path.join(tmp, "package")
        subprocess.run(["cpack", "-G", "DEB", "--config", os.path.join(build, "CPackConfig.cmake"),
                        "-B", package_dir], check=True, stdout=subprocess.DEVNULL, timeout=300)
        debs = glob.glob(os.path.join(package_dir, "*.deb"))
        check(len(debs) == 1, "CPack built one Debian package")
        listing = sh("dpkg-deb", "-c", debs[0]).splitlines()
        packaged = {line.split()[-1][len("./usr/"):] for line in listing if not line.startswith("d")}
        check(packaged == installed, "dpkg-deb -c lists what cmake --install installs: %s"
              % sorted(packaged ^ installed))
        lint = subprocess.run(["lintian", "--fail-on", "none", debs[0]], capture_output=True,
                              text=True, timeout=600)
        complaints = [line for line in lint.stdout.splitlines() if line[:2] in ("E:", "W:")]
        check(lint.returncode == 0 and not complaints,
              "lintian reports no error and no warning: %s" % (complaints or lint.stderr[-500:]))
        depends = sh("dpkg-deb", "-f", debs[0], "Depends")
        check("libwxgtk3.2" in depends and "libdbusmenu-glib4" in depends and
              "libcurl" in depends, "the package's dependencies are computed: " + depends.strip())

        # A relocated prefix still finds its pictures.
        moved = os.path.join(tmp, "elsewhere", "prefix")
        os.makedirs(os.path.dirname(moved))
        shutil.move(prefix, moved)
        program = os.path.join(moved, "bin", "quillane")
        version = subprocess.run([program, "--version"], capture_output=True, text=True,
                                 env=dict(os.environ, DISPLAY=""), timeout=30)
        check(version.returncode == 0 and version.stdout.startswith("quillane "),
              "the installed program answers --version without a display")

        logs = open(os.path.join(tmp, "logs.txt"), "w")
        panel = start_panel(logs)
        data_home = os.path.join(home, "data-home")
        # The example feeds of a first start go to a dead proxy on loopback,
        # never to the network.
        dead = "http://127.0.0.1:9"
        env = dict(os.environ, XDG_DATA_HOME=data_home, http_proxy=dead, https_proxy=dead,
                   HTTPS_PROXY=dead, ALL_PROXY=dead)
        env.pop("no_proxy", None)
        env.pop("NO_PROXY", None)
        app = subprocess.Popen([program], cwd=home, env=env, stdout=logs, stderr=logs)
        procs.append(app)
        service = "org.kde.StatusNotifierItem-%d-1" % app.pid
        folder = os.path.join(data_home, "quillane")
        wait_for(lambda: "|cond-mat" in read(os.path.join(folder, "User", "feeds.txt")),
                 "the first start made its folder and files under $XDG_DATA_HOME/quillane")
        check(not os.path.exists(os.path.join(home, "User")), "no 'User/' in the home folder")
        wait_for(lambda: any(i.startswith(service) for i in registered_items()),
                 "the installed program's item is in the panel")
        theme = item_property(service, "IconThemePath") or ""
        check("'%s'" % os.path.join(moved, "share", "icons") in theme,
              "the item names the relocated prefix's icon theme folder: " + theme.strip())
        error = picture_argb(os.path.join(moved, "share", "quillane", "Images", "error.gif"))
        wait_for(lambda: same_picture(icon_pixmap(service), error),
                 "it shows the installed failure picture after the example feeds failed",
                 timeout=60)
        shot = os.path.join(tmp, "shot.png")
        box = wait_for(lambda: (screenshot(shot), panel_icon_box(shot))[1], "the item is drawn")
        choose_from_menu(box[0] + box[2] // 2, box[1] + box[3] // 2, 6, shot)
        app.wait(timeout=20)
        check(app.returncode == 0, "Quit ends the installed program cleanly")
        check(os.path.exists(os.path.join(folder, "User", "config.txt")),
              "its settings were saved in the data folder")
        return 0
    except (Failure, subprocess.SubprocessError) as failure:
        print("FAILED:", failure, flush=True)
        print(read(os.path.join(tmp, "logs.txt"))[-3000:])
        return 1
    finally:
        for proc in reversed(procs):
            stop(proc, timeout=5)
        stop(panel)
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(run(os.path.abspath(sys.argv[1])))
