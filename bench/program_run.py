"""What the measurements of the whole program (program_load.py,
program_memory.py, program_search.py, startup_icon.py) share: their command
line and scratch folder, generated feeds served on 127.0.0.1, the CPU time
the program has used, and the rows they write in the results table's
tab-separated form.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FEEDSERVER = os.path.join(SOURCE, "tests", "support", "feedserver.py")
# A search that shows about 1% of the generated archive: 10,000 rows of
# 1,000,000; all three fields searched, the limit off.
SETTINGS = "spin waves+quantum|magnetization+quantum\nupdated\nyou@example.org\n1\n1\n1\n0\n10000"


def cpu_ticks(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def wait_idle(pid):
    """Until the program has used no CPU time for two seconds."""
    before = -1
    while True:
        now = cpu_ticks(pid)
        if now == before:
            return
        before = now
        time.sleep(2)


def user_folder(args, work):
    """The program's folders in work: "Images" from the source tree and
    "User" with an archive of args.count generated articles, synced to
    disk. Returns the paths of "User" and of the archive."""
    user = os.path.join(work, "User")
    os.makedirs(user)
    shutil.copytree(os.path.join(SOURCE, "Images"), os.path.join(work, "Images"))
    master = os.path.join(user, "master.txt")
    subprocess.run([args.bench, "--child=write-archive", master, str(args.count)], check=True)
    # On disk, as a user's archive is: otherwise the program's first sync
    # of the file (after a pass's first append) writes the whole of it.
    fd = os.open(master, os.O_RDONLY)
    try:
        os.fsync(fd)
    finally:
        os.close(fd)
    return user, master


def write_settings(user):
    with open(os.path.join(user, "config.txt"), "w") as f:
        f.write(SETTINGS)


def serve_feeds(args, work, user, feeds, items):
    """feeds generated feeds of items new articles each (the records that
    follow the archive's args.count), served by a feed server on 127.0.0.1
    and listed in "User/feeds.txt" as f0, f1, ... Returns the server's
    process, which the caller ends, and its port."""
    folder = os.path.join(work, "feeds")
    os.makedirs(folder)
    for k in range(feeds):
        subprocess.run([args.bench, "--child=write-feed", os.path.join(folder, "f%d.xml" % k),
                        str(args.count + k * items), str(items)], check=True)
    server = subprocess.Popen([sys.executable, FEEDSERVER, "--root", folder, "--lifetime",
                               "900", "--max-requests", "5000"],
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    port = int(server.stdout.readline().split()[1])
    with open(os.path.join(user, "feeds.txt"), "w") as f:
        for k in range(feeds):
            f.write("http://127.0.0.1:%d/file/f%d.xml|f%d\n" % (port, k, k))
    return server, port


def tail(path, size=1 << 16):
    try:
        with open(path, "rb") as f:
            f.seek(max(0, os.fstat(f.fileno()).st_size - size))
            return f.read()
    except OSError:
        return b""


def pass_saved(master, feeds):
    """Whether the pass has saved its last feed's items: they end the archive."""
    return ("|(f%d) " % (feeds - 1)).encode() in tail(master)


def size_text(count):
    return "%dM" % (count // 1000000) if count % 1000000 == 0 else str(count)


def seconds(value):
    return "%.2f s" % value if value >= 1 else "%.1f ms" % (value * 1000)


def run(measure, name, own_options=lambda parser: None):
    """Parses --program, --bench, --rows-to, --count and the options
    own_options adds, runs measure(args, work) in a scratch folder and
    writes the rows it returns, or one row named name with the error that
    stopped it."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--bench", required=True)
    parser.add_argument("--rows-to", required=True)
    parser.add_argument("--count", type=int, default=1000000)
    own_options(parser)
    args = parser.parse_args()
    args.program = os.path.abspath(args.program)
    args.bench = os.path.abspath(args.bench)
    work = tempfile.mkdtemp(prefix="quillane-%s-" % name.lower())
    try:
        rows = measure(args, work)
    except Exception as e:  # noqa: BLE001 - whatever stopped it is the row's error
        rows = ["\t".join([name, "", "", "", "", "", "error: %s" % e])]
    finally:
        shutil.rmtree(work, ignore_errors=True)
    with open(args.rows_to, "w") as f:
        f.write("\n".join(rows) + "\n")
    for r in rows:
        print(r.replace("\t", "  "), file=sys.stderr)
