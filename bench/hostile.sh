#!/bin/bash
# Benchmark of hostile shapes: builds the release preset, generates each shape at three sizes
# under bench/data/hostile/ (tables nested in tables, sibling tables beside them for scale,
# nested lists, deep unknown blocks, one huge table row, one huge cell, long file names), and
# times Brevant's conversion beside links2 -dump, w3m -dump and lynx -dump on the same files,
# in interleaved rounds (medians), with the peak resident size of each run. A peer that takes
# longer than the limit is stopped and shown as such. Writes the table to
# docs/benchmarks-hostile.md and prints it, with the checks that the costs grow with the size
# and no faster. The peers are installed when missing (as root). Usage:
#   bench/hostile.sh [OTHER_BREVANT [LABEL]]
# OTHER_BREVANT: another build, timed beside this one; LABEL says in the table what it is.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
other=${1:+$(readlink -f "$1")}
label=${2:-another build}

source "$root/bench/tools.bash"
need_tools links2:links2 w3m:w3m lynx:lynx /usr/bin/time:time
build_release
exe=$root/build/release/driver/brevant
data=$root/bench/data/hostile
mkdir -p "$data"
cd "$data"

python3 - "$exe" "$root/docs/benchmarks-hostile.md" "$other" "$label" << 'EOF'
import os
import statistics
import subprocess
import sys
import time

exe, doc, other, label = sys.argv[1:5]
ROUNDS = 21        # interleaved rounds; a command slower than SLOW seconds runs once
SLOW = 1.0
LIMIT = 30         # seconds before a run is stopped

# Each shape: a name, how its size is counted, the three sizes, and the maker of its file
# (or, for names, of the argument).
def nested_tables(n): return "<TABLE><TR><TD>" * n + "x"
def sibling_tables(n): return "<TABLE><TR><TD>x</TD></TR></TABLE>" * n
def nested_lists(n): return "<UL><LI>" * n + "x"
def unknown_blocks(n): return "<X>" * n + "deep"
def huge_row(n): return "<TABLE><TR>" + "<TD>c</TD>" * n + "</TR></TABLE>"
def huge_cell(n): return "<TABLE><TR><TD>" + "".join("w%d " % (i % 1000) for i in range(n)) + "</TD></TR></TABLE>"
def long_name(n): return "a/" * n + "x.htm"

shapes = [
    ("nested tables", "levels", (100_000, 200_000, 400_000), nested_tables),
    ("sibling tables", "tables", (100_000, 200_000, 400_000), sibling_tables),
    ("nested lists", "levels", (100_000, 200_000, 400_000), nested_lists),
    ("deep unknown blocks", "levels", (250_000, 500_000, 1_000_000), unknown_blocks),
    ("one huge row", "cells", (250_000, 500_000, 1_000_000), huge_row),
    ("one huge cell", "words", (500_000, 1_000_000, 2_000_000), huge_cell),
    ("long names", "components", (16_000, 32_000, 64_000), long_name),
]

def run(argv):
    """Wall seconds and peak resident KB of one run, or None for the time when stopped. The
    peak comes from /usr/bin/time: a child forked from this script would start out with the
    script's own resident size as its peak."""
    start = time.perf_counter()
    done = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", "peak.txt", "timeout", str(LIMIT)] + argv,
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    elapsed = time.perf_counter() - start
    with open("peak.txt") as f:
        kb = int(f.read().split()[-1])
    return (None if done.returncode == 124 else elapsed), kb

def measure(commands):
    """Interleaved rounds of (key, argv, output) commands: per key, the median time (None:
    stopped) and the largest peak. Each run starts without its output file."""
    times = {key: [] for key, _, _ in commands}
    peaks = {key: 0 for key, _, _ in commands}
    done = set()
    for r in range(ROUNDS):
        shift = r % len(commands)
        for key, argv, output in commands[shift:] + commands[:shift]:
            if key in done:
                continue
            if os.path.exists(output):
                os.remove(output)
            t, kb = run(argv)
            peaks[key] = max(peaks[key], kb)
            if t is None or t > SLOW:
                done.add(key)
            times[key].append(t)
    return {key: (None if None in times[key] else statistics.median(times[key]), peaks[key] / 1024.0)
            for key in times}

programs = [("brevant", [exe])]
if other:
    programs.append(("other build", [other]))
programs += [("links2", ["links2", "-dump"]), ("w3m", ["w3m", "-dump"]), ("lynx", ["lynx", "-dump"])]

# The three sizes of a shape are timed in the same rounds, so that their ratios do not depend
# on how the machine's speed drifts between shapes.
rows = []
for shape, unit, sizes, make in shapes:
    targets = []
    for n in sizes:
        if make is long_name:
            target = make(n)  # no such file: the cost is the name's resolution
            size = len(target)
        else:
            target = "%s-%d.htm" % (shape.replace(" ", "-"), n)
            if not os.path.exists(target):
                with open(target, "w") as f:
                    f.write(make(n))
            size = os.path.getsize(target)
        targets.append((n, target, size))
    commands = [((name, n), argv + [target], target.split(".")[0].upper() + ".TXT")
                for n, target, _ in targets for name, argv in programs]
    res = measure(commands)
    for n, target, size in targets:
        mine = {name: res[(name, n)] for name, _ in programs}
        rows.append((shape, unit, n, size, mine))
        sys.stderr.write("%s %d: %s\n" % (shape, n, ", ".join(
            "%s %s" % (k, "stopped" if v[0] is None else "%.3f s" % v[0]) for k, v in mine.items())))

def cell(t, peak):
    if t is None:
        return "> %d s" % LIMIT
    return "%.3f s, %.0f MB" % (t, peak)

names = [name for name, _ in programs]
lines = [
    "# Hostile shapes",
    "",
    "Generated by `bench/hostile.sh` on a virtual machine of %d cores, release preset, %s. "
    "Each cell: median wall time of %d interleaved rounds (a command slower than %.0f s runs "
    "once; one slower than %d s is stopped), and the largest peak resident size; the three "
    "sizes of a shape share their rounds. Brevant converts to its text file; the peers dump to "
    "/dev/null. The input of a long name is the name itself: no such file exists, so each "
    "program resolves it and reports it missing. Runs of a few tens of milliseconds vary by "
    "about a tenth from one run of the benchmark to the next on this shared machine." % (
        os.cpu_count() or 0, time.strftime("%Y-%m-%d"), ROUNDS, SLOW, LIMIT),
    "",
] + (["Other build: %s." % label, ""] if other else []) + [
    "| shape | size | input | brevant s/MB | brevant peak / input | " + " | ".join(names) + " |",
    "|---|---:|---:|---:|---:|" + "---:|" * len(names),
]
for shape, unit, n, size, res in rows:
    mb = size / 1048576.0
    t, peak = res["brevant"]
    per = "-" if t is None else "%.3f" % (t / mb)
    ratio = "%.1f" % (peak / mb)
    lines.append("| %s | %s %s | %s | %s | %s | %s |" % (
        shape, "{:,}".format(n), unit,
        "%.2f MB" % mb if size >= 1048576 else "%d KB" % (size // 1024),
        per, ratio, " | ".join(cell(res[k][0], res[k][1]) for k in names)))
lines.append("")

def t_of(shape, n):
    for s, _, m, _, res in rows:
        if s == shape and m == n:
            return res["brevant"][0]
checks = []
def check(ok, text):
    checks.append("- %s: %s" % ("met" if ok else "NOT met", text))
nt, st = t_of("nested tables", 100_000), t_of("sibling tables", 100_000)
check(nt <= 3 * st, "100,000 nested tables in %.3f s, within 3x the %.3f s of 100,000 sibling tables (%.1fx)"
      % (nt, st, nt / st))
for shape, unit, sizes, _ in shapes:
    ts = [t_of(shape, n) for n in sizes]
    growth = ["%.2fx" % (b / a) for a, b in zip(ts, ts[1:])]
    # Runs of a few milliseconds are all start-up: their ratios say nothing.
    ok = all(b <= 2.0 * a or b < 0.02 for a, b in zip(ts, ts[1:]))
    check(ok, "%s: doubling the %s costs %s the time" % (shape, unit, " and ".join(growth)))
lines += checks
lines.append("")
os.remove("peak.txt")
text = "\n".join(lines)
with open(doc, "w") as f:
    f.write(text)
print(text)
EOF
