#!/usr/bin/env python3
"""Crash consistency of the setup file: kills the game with SIGKILL at random moments while it
saves, hundreds of times, and checks after each kill that nothing was lost or torn.

    torture.py DRIVER [--rounds N] [--seed S] [--folder DIR]

DRIVER is the qvz_torture program (tests/torture/driver.cpp): the game on the headless machine
with its setup file on disk. Three kinds of round take turns:

  first start  the folder is empty; the game starts and makes the delivered setup file
  colour       the game saves colours one after the other (4 bytes of the file)
  scores       the game saves high-score tables one after the other (135 bytes)

A round runs the driver and kills it after a random delay between 0 and a little more than an
unkilled run takes. Then:

  - the setup file must be the old one or the new one, whole: no other length, no other content
    in the field being saved than a value some save wrote, and (first start) either no file or
    the delivered one;
  - every byte the save does not own (the unused words, the rest of the file and a long tail of
    random bytes after the game's 2453) must be as before;
  - a save the driver said had succeeded must be in the file (else it was lost), and no save may
    fail;
  - the next start of the game (run to its end) must leave nothing but the setup file in the
    folder: no temporary file of a killed save may stay.

Where the system allows it (root, or user namespaces), every run of the game is process 1 of a
PID namespace of its own, as a game in a container is: every run has the same process id, so a
temporary name made from it meets the one a killed run left behind.

It prints the figures and exits with status 1 when any check failed.
"""

import argparse
import os
import random
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

SETUP = "QVZSETUP.DAT"
GAME_SIZE = 2453
COLOUR_OFFSET = 1939 + 4 * 9  # attribute 9
SCORES_OFFSET = 1802
UNUSED_WORDS = (1800, 1937)
TAIL_SIZE = 256 * 1024
SAVES_PER_RUN = 4


def colour_field(k):
    return k.to_bytes(4, "little")


def scores_field(k):
    """The bytes of the driver's table for save k (ScoresFor in driver.cpp)."""
    out = b""
    for i in range(1, 6):
        name = f"torture {k}.{i}".ljust(15)[:15]
        comment = f"save {i}".ljust(10)[:10]
        out += name.encode() + comment.encode() + ((k + i) % 30000).to_bytes(2, "little")
    return out


MODES = {
    "colour": (COLOUR_OFFSET, colour_field),
    "scores": (SCORES_OFFSET, scores_field),
}


class Figures:
    def __init__(self):
        self.rounds = {"first start": 0, "colour": 0, "scores": 0}
        self.kills = {"first start": 0, "colour": 0, "scores": 0}
        self.kills_in_save = 0
        self.torn = 0
        self.foreign = 0
        self.leftovers = 0
        self.left_by_kills = 0
        self.lost = 0
        self.failed = 0
        self.faults = []

    def fault(self, what):
        self.faults.append(what)
        if len(self.faults) <= 20:
            print("  FAULT: " + what, flush=True)
        elif len(self.faults) == 21:
            print("  (further faults are counted, not shown)", flush=True)


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return None


# The command that runs the game as process 1 of a PID namespace of its own (killed with it),
# where the system allows it.
PID1 = ["unshare", "--pid", "--fork", "--kill-child"]
in_namespace = []


def run(args):
    args = in_namespace + args
    done = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False)
    return done.returncode, done.stdout.decode(errors="replace")


def run_killed(args, delay):
    """Runs args and kills it after `delay` seconds; answers (killed, its output)."""
    p = subprocess.Popen(in_namespace + args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    time.sleep(delay)
    p.send_signal(signal.SIGKILL)
    out, _ = p.communicate()
    return p.returncode == -signal.SIGKILL, out.decode(errors="replace")


def told(out):
    """The saves the driver said succeeded, failed, and the one it was in when it died."""
    ok, failed, saving = [], [], None
    for line in out.splitlines():
        word, _, rest = line.partition(" ")
        if word == "ok":
            ok.append(int(rest))
            saving = None
        elif word == "failed":
            failed.append(rest)
            saving = None
        elif word == "saving":
            saving = int(rest)
    return ok, failed, saving


def timed(args, times=5):
    spans = []
    for _ in range(times):
        start = time.monotonic()
        status, out = run(args)
        spans.append(time.monotonic() - start)
        if status != 0:
            sys.exit(f"torture: {' '.join(args)} failed (status {status}): {out}")
    return statistics.median(spans)


def next_start(driver, folder, figures, expected, what, seen):
    """The next start, run to its end: the file as expected and nothing else in the folder.
    What a killed run left is not cleared away: a later save has to live with it, as a player's
    would. A round counts as leaving something when anything but the setup file is there after
    its next start; each name is told once."""
    figures.left_by_kills += sum(1 for n in os.listdir(folder) if n != SETUP and n not in seen)
    status, out = run([driver, "start", folder])
    now = read(os.path.join(folder, SETUP))
    if status != 0:
        figures.failed += 1
        figures.fault(f"{what}: the next start failed: {out.strip()}")
    elif now != expected:
        figures.torn += 1
        figures.fault(f"{what}: after the next start, not the setup file there was")
    others = set(n for n in os.listdir(folder) if n != SETUP)
    if others:
        figures.leftovers += 1
        new = sorted(others - seen)
        if new:
            figures.fault(f"{what}: left after the next start: {' '.join(new)}")
    seen |= others


def first_start_round(driver, folder, delivered, span, figures, n, seen):
    figures.rounds["first start"] += 1
    if os.path.exists(os.path.join(folder, SETUP)):
        os.remove(os.path.join(folder, SETUP))
    killed, _ = run_killed([driver, "start", folder], random.uniform(0, span))
    figures.kills["first start"] += killed
    now = read(os.path.join(folder, SETUP))
    if now is not None and now != delivered:
        figures.torn += 1
        figures.fault(f"round {n} (first start): a setup file of {len(now)} bytes, not the delivered one")
        os.remove(os.path.join(folder, SETUP))
    next_start(driver, folder, figures, delivered, f"round {n} (first start)", seen)


def save_round(driver, folder, mode, first, span, figures, n, seen):
    figures.rounds[mode] += 1
    offset, field = MODES[mode]
    size = len(field(first))
    path = os.path.join(folder, SETUP)
    before = read(path)
    killed, out = run_killed([driver, mode, folder, str(first), str(SAVES_PER_RUN)],
                             random.uniform(0, span))
    figures.kills[mode] += killed
    ok, failed, saving = told(out)
    if killed and saving is not None:
        figures.kills_in_save += 1
    what = f"round {n} ({mode})"
    for problem in failed:
        figures.failed += 1
        figures.fault(f"{what}: a save failed: {problem}")
    after = read(path)
    if after is None or len(after) != len(before):
        figures.torn += 1
        figures.fault(f"{what}: the setup file is {'gone' if after is None else f'{len(after)} bytes long'}")
        with open(path, "wb") as f:
            f.write(before)
        after = before
    else:
        if after[:offset] != before[:offset] or after[offset + size:] != before[offset + size:]:
            figures.foreign += 1
            figures.fault(f"{what}: bytes the save does not own changed")
        written = {field(k): k for k in range(first, first + SAVES_PER_RUN)}
        now = after[offset:offset + size]
        if now == before[offset:offset + size]:
            landed = first - 1
        elif now in written:
            landed = written[now]
        else:
            figures.torn += 1
            figures.fault(f"{what}: the field holds what no save wrote")
            landed = None
        if landed is not None and ok and landed < max(ok):
            figures.lost += 1
            figures.fault(f"{what}: save {max(ok)} succeeded, the file holds save {landed}")
    next_start(driver, folder, figures, after, what, seen)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("driver")
    parser.add_argument("--rounds", type=int, default=600)
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--folder", default=None, help="where to run (a fresh folder by default)")
    args = parser.parse_args()
    seed = args.seed if args.seed is not None else int(time.time())
    random.seed(seed)
    driver = os.path.abspath(args.driver)
    base = args.folder or tempfile.mkdtemp(prefix="qvz-torture-")
    folder = os.path.join(base, "game")
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    if subprocess.run(PID1 + ["true"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                      check=False).returncode == 0:
        in_namespace.extend(PID1)
    print(f"torture: {args.rounds} rounds in {base}, seed {seed}, each run "
          + ("as process 1 of its own PID namespace" if in_namespace else "as an ordinary process"),
          flush=True)

    # An unkilled first start gives the delivered file and how long a start takes.
    start_span = timed([driver, "start", folder])
    delivered = read(os.path.join(folder, SETUP))
    if delivered is None or len(delivered) != GAME_SIZE:
        sys.exit("torture: the first start made no setup file")
    # The player's file: the delivered one with the unused words set and a long tail of random
    # bytes, none of which a save may change.
    player = bytearray(delivered)
    for at in UNUSED_WORDS:
        player[at:at + 2] = b"\xA5\x5A"
    player += random.randbytes(TAIL_SIZE)
    with open(os.path.join(folder, SETUP), "wb") as f:
        f.write(player)
    spans = {m: timed([driver, m, folder, "1000000", str(SAVES_PER_RUN)]) for m in MODES}
    print("torture: an unkilled run takes " +
          ", ".join([f"{start_span * 1000:.1f} ms (first start)"] +
                    [f"{s * 1000:.1f} ms ({m}, {SAVES_PER_RUN} saves)" for m, s in spans.items()]),
          flush=True)
    player_now = read(os.path.join(folder, SETUP))

    figures = Figures()
    seen = set()
    first = 1
    for n in range(1, args.rounds + 1):
        kind = ("first start", "colour", "scores")[n % 3]
        if kind == "first start":
            first_start_round(driver, folder, delivered, start_span * 1.2, figures, n, seen)
            # Back to the player's file for the saves.
            with open(os.path.join(folder, SETUP), "wb") as f:
                f.write(player_now)
        else:
            save_round(driver, folder, kind, first, spans[kind] * 1.2, figures, n, seen)
            first += SAVES_PER_RUN
            player_now = read(os.path.join(folder, SETUP))

    kills = sum(figures.kills.values())
    print(f"torture: {args.rounds} rounds ({', '.join(f'{v} {k}' for k, v in figures.rounds.items())})")
    print(f"  kills: {kills} ({', '.join(f'{v} {k}' for k, v in figures.kills.items())}; "
          f"{figures.kills_in_save} of the save rounds' kills inside a save; "
          f"{figures.left_by_kills} temporary files left by them for the next start)")
    print(f"  torn files: {figures.torn}, foreign bytes changed: {figures.foreign}, "
          f"rounds with a leftover after the next start: {figures.leftovers} "
          f"({len(seen)} names), lost saves: {figures.lost}, "
          f"failed saves: {figures.failed}")
    if args.folder is None:
        shutil.rmtree(base, ignore_errors=True)
    if figures.faults:
        print(f"torture: FAILED ({len(figures.faults)} faults; seed {seed})")
        return 1
    print("torture: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
