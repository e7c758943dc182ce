#!/usr/bin/env bash
# Builds the benchmarks (Release, in build-bench/) and runs them, printing the
# machine and one results table. Extra arguments go to the benchmark program,
# e.g. --benchmark_filter=Load or --bench_keep (reuse the generated archives).
# The article window's rows come from a second program run under Xvfb.
# Exits 3 when a benchmark misses its target.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DQUILLANE_BENCH=ON -DQUILLANE_TESTS=OFF >/dev/null
cmake --build build-bench --target quillane quillane_bench quillane_window_bench -- -j"$(nproc)" >/dev/null

data=build-bench/bench-data
keep=no
for arg in "$@"; do [ "$arg" = --bench_keep ] && keep=yes; done
# The generated archives take gigabytes: never leave them behind, not even
# after an interrupted run, unless asked to.
[ "$keep" = yes ] || trap 'rm -rf "$data"' EXIT

cpu=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')
mem=$(awk '/MemTotal/ {printf "%.0f GB", $2 / 1048576}' /proc/meminfo)
echo "Machine: ${cpu}, $(nproc) cores, ${mem} RAM; load average $(cut -d' ' -f1-3 /proc/loadavg) at start"
echo "Commit: $(git rev-parse --short HEAD 2>/dev/null || echo unknown)$(git diff --quiet HEAD -- src 2>/dev/null || echo ' (src modified)')"
echo
status=0
# The article window's rows need a display: they run first under a private
# Xvfb, and their rows join the main table. A --benchmark_filter given here
# applies to both programs.
window_args=()
for arg in "$@"; do case "$arg" in --benchmark_filter=*) window_args+=("$arg") ;; esac; done
rows=build-bench/window-rows.tsv
rm -f "$rows"
tests/with-x.sh --tray build-bench/bench/quillane_window_bench --bench_rows_to="$rows" \
  "${window_args[@]}" >/dev/null 2>build-bench/window-bench.log || status=$?
# Rows measured on the whole program by a script under Xvfb with a tray:
# run unless a filter given here leaves out the rows named ROW.
filter=""
for arg in "$@"; do case "$arg" in --benchmark_filter=*) filter="${arg#*=}" ;; esac; done
program_rows() {  # ROW SCRIPT NAME
  if [ -z "$filter" ] || echo "$1" | grep -Eq -- "$filter"; then
    tests/with-x.sh --tray python3 "bench/$2" --program build-bench/quillane \
      --bench build-bench/bench/quillane_bench --rows-to "build-bench/$3-rows.tsv" \
      2>"build-bench/$3.log" || status=$?
    cat "build-bench/$3-rows.tsv" >>"$rows" 2>/dev/null || true
  fi
}
# The whole program's memory, with a real pass over feeds on 127.0.0.1.
program_rows ProgramMemory program_memory.py program-memory
# A new search in the whole program: how long its windows go without
# answering, and how long the page takes to show the result.
program_rows ProgramSearch program_search.py program-search
# Start-up on a large archive with a pass over feeds on 127.0.0.1: how long
# the windows go without answering until the load, the first search and the
# pass's saves are over.
program_rows ProgramLoad program_load.py program-load
# The time to the icon at start-up, on archives of 0, 100,000 and 1,000,000
# articles, from the page cache and from disk.
program_rows StartUpIcon startup_icon.py startup-icon
build-bench/bench/quillane_bench --bench_dir="$data" --bench_rows_from="$rows" \
  --benchmark_out=build-bench/bench-results.json --benchmark_out_format=json "$@" || status=$?
exit "$status"
