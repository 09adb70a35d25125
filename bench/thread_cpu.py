#!/usr/bin/env python3
"""CPU use of a running program per thread, and of a second process (the sound server), over a
stretch of wall time, read from /proc.

Usage: thread_cpu.py PREFIX GAME-PID SERVER-PID SECONDS

Prints "name value" lines, each value in percent of one core:
  PREFIX_game            the whole program (all its threads, also those that ended meanwhile)
  PREFIX_thread_main     its main thread
  PREFIX_thread_audio    SDL's audio threads (named SDLAudio...), however many came and went
  PREFIX_thread_other    the rest (the sound library's own threads, threads that ended unseen)
  PREFIX_server          the sound server
Threads are sampled every 0.1 s, so one that lives shorter than that is counted in "other".
"""
import os
import sys
import time

HZ = os.sysconf("SC_CLK_TCK")


def ticks(stat_path):
    """User plus system ticks from a /proc stat file, or None when it is gone."""
    try:
        with open(stat_path) as f:
            text = f.read()
    except OSError:
        return None
    fields = text[text.rindex(")") + 2 :].split()
    return int(fields[11]) + int(fields[12])  # utime, stime (fields 14 and 15)


def name(pid, tid):
    try:
        with open(f"/proc/{pid}/task/{tid}/comm") as f:
            return f.read().strip()
    except OSError:
        return ""


def threads(pid):
    try:
        return os.listdir(f"/proc/{pid}/task")
    except OSError:
        return []


def kind(pid, tid, comm):
    if tid == str(pid):
        return "main"
    if comm.startswith("SDLAudio"):
        return "audio"
    return "other"


def main():
    prefix, pid, server, seconds = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), float(sys.argv[4])
    first = {}  # tid -> ticks at the start (0 for threads born during the stretch)
    last = {}
    kinds = {}

    def sample(initial):
        for tid in threads(pid):
            t = ticks(f"/proc/{pid}/task/{tid}/stat")
            if t is None:
                continue
            if tid not in first:
                first[tid] = t if initial else 0
                kinds[tid] = kind(pid, tid, name(pid, tid))
            last[tid] = t

    game0 = ticks(f"/proc/{pid}/stat")
    server0 = ticks(f"/proc/{server}/stat") if server > 0 else None
    t0 = time.monotonic()
    sample(True)
    end = t0 + seconds
    while time.monotonic() < end:
        time.sleep(min(0.1, max(0.0, end - time.monotonic())))
        sample(False)
    game1 = ticks(f"/proc/{pid}/stat")
    server1 = ticks(f"/proc/{server}/stat") if server > 0 else None
    wall = time.monotonic() - t0
    if game0 is None or game1 is None:
        sys.exit(f"process {pid} ended during the measurement")

    def percent(t):
        return 100.0 * t / HZ / wall

    per = {"main": 0, "audio": 0, "other": 0}
    for tid, t in last.items():
        per[kinds[tid]] += t - first[tid]
    total = game1 - game0
    per["other"] = max(0, total - per["main"] - per["audio"])
    print(f"{prefix}_game {percent(total):.3f}")
    for k in ("main", "audio", "other"):
        print(f"{prefix}_thread_{k} {percent(per[k]):.3f}")
    if server0 is not None and server1 is not None:
        print(f"{prefix}_server {percent(server1 - server0):.3f}")


if __name__ == "__main__":
    main()
