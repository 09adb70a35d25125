#!/usr/bin/env python3
"""Summarises timing traces of the real program (QVZ_TRACE=FILE, see src/hosts/sdl/sdl_trace.h).

Prints figures as "name value" lines:
  key_to_handler_ms_median / _p99   a key's arrival to the start of its handler
  key_to_moved_ms_median / _p99     a key's arrival to the present of the frame that shows the
                                    mouse moved, all told
  processing_ms_median / _p99       the same less the time the program slept in between: its
                                    own work (the game holds a move until the running pacing
                                    wait of the cats has ended, and that wait is sleep)
  turn_error_ticks_max              the largest difference of a cats' turn from the tick rule
  drift_ticks_max                   the largest distance of any turn's start from where the tick
                                    rule puts it, counted from the first turn measured
  drift_ticks_end                   that distance after the last turn measured
  turn_ticks_rule                   the rule: 5 ticks below speed 5, 10 up to speed 9, 20 at 10
  present_cpu_ms_median             CPU time of a present (all sizes)
Latencies are pooled over all the traces given; the turns are timed in the first.
With --startup LAUNCH-EPOCH it prints only startup_ms: from the launch to the first present after
the options menu was drawn.
With --onsets it prints only the onsets of sound ("onset QUEUED STARTED" lines: a tone queued
while the speaker was silent, and the moment its first sample was handed to the device):
  onset_ms_median, onset_ms_max, onsets
"""
import argparse
import statistics
import sys

TICK = 1 / 18.2


def percentile(values, p):
    ordered = sorted(values)
    k = max(0, min(len(ordered) - 1, int(round(p / 100 * len(ordered) + 0.5)) - 1))
    return ordered[k]


def read(path):
    events = []
    with open(path) as f:
        for line in f:
            parts = line.split()
            if len(parts) >= 2:
                events.append(parts)
    return events


def startup(events, launch):
    start = next(float(e[1]) for e in events if e[0] == "start")
    menu = None
    for e in events:
        if e[0] == "menu" and menu is None:
            menu = float(e[1])
        elif e[0] == "present" and menu is not None:
            return (start + float(e[1]) - launch) * 1000
    return None


def slept(waits, a, b):
    """Seconds of sleep between a and b."""
    return sum(max(0.0, min(b, w1) - max(a, w0)) for w0, w1 in waits)


def latencies(events):
    """For each arrow key: (to handler, to moved present, sleep in between), in seconds."""
    waits = [(float(e[1]), float(e[2])) for e in events if e[0] == "wait"]
    keys = []  # [arrival, handler, moved, present]
    for e in events:
        kind, t = e[0], float(e[1]) if e[0] != "start" else 0.0
        if kind == "key":
            keys.append([t, None, None, None])
        elif kind == "trap":
            # A handler belongs to the latest key that has none yet.
            for k in reversed(keys):
                if k[1] is None:
                    k[1] = t
                    break
        elif kind == "move":
            for k in keys:
                if k[1] is not None and k[2] is None:
                    k[2] = t
                    break
        elif kind == "present":
            for k in keys:
                if k[2] is not None and k[3] is None:
                    k[3] = t
    out = []
    for arrival, handler, moved, present in keys:
        if handler is None or present is None or present - arrival > 1:
            continue
        total = present - arrival
        out.append((handler - arrival, total, total - slept(waits, arrival, present)))
    return out


def pace(events, speed, turns):
    rule = 5 if speed < 5 else (10 if speed < 10 else 20)
    starts = [float(e[1]) for e in events if e[0] == "turn"]
    # The first turn begins part-way through a tick; from the second on they keep the beat.
    starts = starts[1 : turns + 2]
    if len(starts) < 2:
        return rule, None, None, None, 0
    lengths = [(b - a) / TICK for a, b in zip(starts, starts[1:])]
    error = max(abs(n - rule) for n in lengths)
    drift = [(t - starts[0]) / TICK - i * rule for i, t in enumerate(starts)]
    return rule, error, max(abs(d) for d in drift), drift[-1], len(lengths)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("traces", nargs="+", help="latencies are pooled over all of them")
    parser.add_argument("--speed", type=int, default=0, help="the speed played: times the turns")
    parser.add_argument("--turns", type=int, default=100)
    parser.add_argument("--startup", type=float, help="the launch time, seconds since 1970")
    parser.add_argument("--onsets", action="store_true", help="only the onsets of sound")
    args = parser.parse_args()
    traces = [read(path) for path in args.traces]
    events = traces[0]

    if args.startup is not None:
        ms = startup(events, args.startup)
        if ms is None:
            sys.exit("no present after the options menu in " + args.traces[0])
        print(f"startup_ms {ms:.1f}")
        return

    if args.onsets:
        onsets = [
            (float(e[2]) - float(e[1])) * 1000 for t in traces for e in t if e[0] == "onset" and len(e) >= 3
        ]
        if onsets:
            print(f"onset_ms_median {statistics.median(onsets):.2f}")
            print(f"onset_ms_max {max(onsets):.2f}")
        print(f"onsets {len(onsets)}")
        return

    lat = [x for trace in traces for x in latencies(trace)]
    if lat:
        for name, i in (("key_to_handler", 0), ("key_to_moved", 1), ("processing", 2)):
            values = [x[i] * 1000 for x in lat]
            print(f"{name}_ms_median {statistics.median(values):.3f}")
            print(f"{name}_ms_p99 {percentile(values, 99):.3f}")
        print(f"keys {len(lat)}")
    presents = [float(e[2]) for t in traces for e in t if e[0] == "present" and len(e) >= 3]
    if presents:
        print(f"present_cpu_ms_median {statistics.median(presents):.3f}")
    if args.speed:
        rule, error, drift_max, drift_end, count = pace(events, args.speed, args.turns)
        print(f"turn_ticks_rule {rule}")
        print(f"turns {count}")
        if error is not None:
            print(f"turn_error_ticks_max {error:.3f}")
            print(f"drift_ticks_max {drift_max:.3f}")
            print(f"drift_ticks_end {drift_end:.3f}")


if __name__ == "__main__":
    main()
