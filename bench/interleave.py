#!/usr/bin/env python3
"""Times several commands in interleaved rounds and prints the median wall time of each.

usage: interleave.py [--warmup N] [--runs N] [--before SHELL] -- CMD [CMD ...]

Each round runs every command once, starting with a different one each round, so that a
machine whose speed drifts (a shared or virtual machine) slows every command alike and their
ratios stay fair; timing one command's runs in a block and then the next one's does not.
--before runs (untimed) before every run: the benchmark removes the last run's output file
with it, so that every conversion starts from the same state. Output is discarded. Prints one
line per command: the median in seconds, then the command.
"""
import argparse
import shlex
import statistics
import subprocess
import sys
import time


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--warmup", type=int, default=1)
    parser.add_argument("--runs", type=int, default=15)
    parser.add_argument("--before", default=None)
    parser.add_argument("commands", nargs="+")
    args = parser.parse_args()

    def run(command):
        if args.before:
            subprocess.run(args.before, shell=True, check=True)
        start = time.perf_counter()
        done = subprocess.run(shlex.split(command), stdout=subprocess.DEVNULL)
        elapsed = time.perf_counter() - start
        if done.returncode != 0:
            sys.exit("failed (status %d): %s" % (done.returncode, command))
        return elapsed

    commands = args.commands
    for _ in range(args.warmup):
        for command in commands:
            run(command)
    times = {command: [] for command in commands}
    for round_number in range(args.runs):
        shift = round_number % len(commands)
        for command in commands[shift:] + commands[:shift]:
            times[command].append(run(command))
    for command in commands:
        print("%.4f %s" % (statistics.median(times[command]), command))


if __name__ == "__main__":
    main()
