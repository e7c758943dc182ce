"""What the measurements of the whole program (program_memory.py,
program_search.py, startup_icon.py) share: their command line and scratch
folder, the CPU time the program has used, and the rows they write in the
results table's tab-separated form.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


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
    "User" with an archive of args.count generated articles. Returns the
    paths of "User" and of the archive."""
    user = os.path.join(work, "User")
    os.makedirs(user)
    shutil.copytree(os.path.join(SOURCE, "Images"), os.path.join(work, "Images"))
    master = os.path.join(user, "master.txt")
    subprocess.run([args.bench, "--child=write-archive", master, str(args.count)], check=True)
    return user, master


def size_text(count):
    return "%dM" % (count // 1000000) if count % 1000000 == 0 else str(count)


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
