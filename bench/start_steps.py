#!/usr/bin/env python3
"""Summarises the start steps written by bench/start_steps.c, one file per start.

Usage: start_steps.py LABEL FILE... [-- LABEL FILE...]

For each label, prints a table: each step in the order of the starts, the median time since
exec at which it was reached (wall clock and the process's CPU time, ms), and the median time
since the step before it (the median of each start's own difference, so that the column does not
add up exactly to the first). "libraries" is the count of shared objects loaded at main.
"""
import statistics
import sys


def read(path):
    steps = []
    with open(path) as f:
        for line in f:
            parts = line.split()
            if len(parts) == 3:
                steps.append((parts[0], float(parts[1]), float(parts[2])))
    return steps


def table(label, paths):
    starts = [s for s in (read(p) for p in paths) if s]
    if not starts:
        print(f"{label}: no steps recorded")
        return
    order = []
    for start in starts:
        for name, _, _ in start:
            if name not in order:
                order.append(name)
    print(f"{label}: {len(starts)} starts, medians in ms")
    print()
    print("| step | at (wall) | since the step before | at (CPU) |")
    print("|---|---|---|---|")
    previous = None
    for name in order:
        if name == "libraries":
            counts = [dict((n, w) for n, w, _ in s).get(name) for s in starts]
            counts = [c for c in counts if c is not None]
            print(f"| shared libraries loaded at main | {statistics.median(counts):.0f} | | |")
            continue
        at, cpu, took = [], [], []
        for start in starts:
            seen = {n: (w, c) for n, w, c in reversed(start)}  # the first time each step came
            if name not in seen:
                continue
            at.append(seen[name][0])
            cpu.append(seen[name][1])
            if previous in seen:
                took.append(seen[name][0] - seen[previous][0])
        since = f"{statistics.median(took):.2f}" if took else ""
        print(f"| {name} | {statistics.median(at):.2f} | {since} | {statistics.median(cpu):.2f} |")
        previous = name
    print()


def main(args):
    groups, current = [], None
    for arg in args:
        if arg == "--":
            current = None
        elif current is None:
            current = (arg, [])
            groups.append(current)
        else:
            current[1].append(arg)
    for label, paths in groups:
        table(label, paths)


if __name__ == "__main__":
    main(sys.argv[1:])
