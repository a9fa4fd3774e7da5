#!/usr/bin/env python3
"""Times commands in shuffled rounds: median wall time, median CPU time, largest peak.

usage: interleave.py [--warmup N] [--runs N] [--seed N] [--pretouch MB|auto] [--helper PATH]
                     [--before SHELL] [--may-fail] -- CMD [CMD ...]

Each round runs every command once, in an order drawn afresh for the round from a generator
seeded with --seed (the same seed gives the same orders), so that a machine whose speed drifts
(a shared or virtual machine) slows every command alike and no command always follows the
same one. Before every run, untimed: --before (a shell command; the benchmark removes the
last output file with it) and the pre-touch helper, which allocates, touches and frees
--pretouch megabytes so that the pages the timed command gets are warm ("auto": 1.5 times the
largest peak seen in the warm-up rounds, which run without it). Standard output goes to
/dev/null. The warm-up rounds (at least one) run each command under /usr/bin/time for its
peak resident size; the timed runs are started directly, their wall time measured around the
start and the wait, their user+system time the kernel's for the child. A command that fails
stops the script unless --may-fail; its runs are timed all the same and counted.

Prints one line per command: median wall seconds, median user+system seconds, the largest
peak resident size in KB, the number of timed runs that failed, then the command.
bench/measure.py imports it and calls measure().
"""
import argparse
import math
import os
import random
import shlex
import statistics
import subprocess
import sys
import tempfile
import time

DEVNULL = [(os.POSIX_SPAWN_OPEN, 1, os.devnull, os.O_WRONLY, 0)]


def peak_of(argv):
    """Runs argv under /usr/bin/time: (status, peak KB). The peak of a process that Python starts
    itself would count Python's own pages (the child shares them until it starts the command),
    so the small commands would all show at least Python's size."""
    with tempfile.NamedTemporaryFile("r") as report:
        done = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report.name] + argv,
                              stdout=subprocess.DEVNULL)
        return done.returncode, int(report.read().split()[-1])


def spawn(argv):
    """Runs argv with standard output to /dev/null: (status, wall s, user+sys s, sys s)."""
    start = time.perf_counter()
    pid = os.posix_spawnp(argv[0], argv, os.environ, file_actions=DEVNULL)
    _, status, usage = os.wait4(pid, 0)
    wall = time.perf_counter() - start
    return os.waitstatus_to_exitcode(status), wall, usage.ru_utime + usage.ru_stime, usage.ru_stime


def quartiles(values):
    return statistics.quantiles(values, n=4) if len(values) > 1 else [values[0]] * 3


class Command:
    """One command: its words, the files to remove before each run, whether it may fail."""

    def __init__(self, argv, remove=(), may_fail=False, label=None):
        self.argv = list(argv)
        self.remove = list(remove)
        self.may_fail = may_fail
        self.label = label or " ".join(argv)
        self.wall, self.cpu, self.sys, self.peak, self.statuses = [], [], [], [], []

    def result(self):
        return {
            "wall": statistics.median(self.wall),
            # The middle half of the runs: how much the machine moved the figure.
            "wall_q1": quartiles(self.wall)[0],
            "wall_q3": quartiles(self.wall)[2],
            "cpu": statistics.median(self.cpu),
            "sys": statistics.median(self.sys),
            "peak_kb": max(self.peak),
            "failed": sum(1 for s in self.statuses if s != 0),
            "statuses": sorted(set(self.statuses)),
            "walls": [round(w, 4) for w in self.wall],
        }


def measure(commands, runs, warmup=1, seed=1, pretouch="auto", helper=None, before=None,
            progress=None):
    """Times the commands in shuffled rounds; returns the pre-touch size in MB (and fills each
    command's wall, cpu, peak and statuses lists with its timed runs)."""
    rng = random.Random(seed)
    touch_mb = 0

    def once(command, timed):
        if before:
            subprocess.run(before, shell=True, check=True)
        for path in command.remove:
            try:
                os.unlink(path)
            except FileNotFoundError:
                pass
        if touch_mb and helper:
            status = spawn([helper, str(touch_mb)])[0]
            if status != 0:
                sys.exit("the pre-touch helper failed (status %d)" % status)
        if timed:
            status, wall, cpu, system = spawn(command.argv)
            command.wall.append(wall)
            command.cpu.append(cpu)
            command.sys.append(system)
            command.statuses.append(status)
        else:
            status, peak = peak_of(command.argv)
            command.peak.append(peak)
        if status != 0 and not command.may_fail:
            sys.exit("failed (status %d): %s" % (status, command.label))

    for _ in range(max(1, warmup)):
        for command in commands:
            once(command, False)
    if pretouch == "auto":
        largest = max((max(c.peak) for c in commands if c.peak), default=0)
        touch_mb = math.ceil(1.5 * largest / 1024) if helper else 0
    else:
        touch_mb = int(pretouch) if helper else 0
    for round_number in range(runs):
        order = list(commands)
        rng.shuffle(order)
        for command in order:
            once(command, True)
        if progress:
            progress(round_number + 1, runs)
    return touch_mb


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--warmup", type=int, default=1)
    parser.add_argument("--runs", type=int, default=15)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--pretouch", default="auto")
    parser.add_argument("--helper", default=None)
    parser.add_argument("--before", default=None)
    parser.add_argument("--may-fail", action="store_true")
    parser.add_argument("commands", nargs="+")
    args = parser.parse_args()
    commands = [Command(shlex.split(c), may_fail=args.may_fail, label=c) for c in args.commands]
    touch_mb = measure(commands, args.runs, args.warmup, args.seed, args.pretouch, args.helper,
                       args.before)
    print("pre-touch %d MB" % touch_mb, file=sys.stderr)
    for command in commands:
        r = command.result()
        print("%.4f %.4f %d %d %s" % (r["wall"], r["cpu"], r["peak_kb"], r["failed"], command.label))


if __name__ == "__main__":
    main()
