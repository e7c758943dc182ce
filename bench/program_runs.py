"""What the benchmarks that run the built program share: their command line
(--program, --bench, --rows-to and their own options), a scratch folder
removed at the end, and the rows written in the results table's
tab-separated form (an error becomes the row's result)."""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile


def run(measure, name, own_options=lambda parser: None):
    """Calls measure(args, scratch) for its rows; name heads an error's row."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--bench", required=True)
    parser.add_argument("--rows-to", required=True)
    own_options(parser)
    args = parser.parse_args()
    args.program = os.path.abspath(args.program)
    args.bench = os.path.abspath(args.bench)
    scratch = tempfile.mkdtemp(prefix="quillane-%s-" % name.lower())
    try:
        rows = measure(args, scratch)
    except (RuntimeError, subprocess.CalledProcessError, OSError) as e:
        rows = ["\t".join([name, "", "", "", "", "", "error: %s" % e])]
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    with open(args.rows_to, "w") as f:
        f.write("\n".join(rows) + "\n")
    for r in rows:
        print(r.replace("\t", "  "), file=sys.stderr)
