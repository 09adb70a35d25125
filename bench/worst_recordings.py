#!/usr/bin/env python3
"""Memory and time of the worst recordings a file of at most 1 MB can be.

    python3 bench/worst_recordings.py build/qvz

Writes each forged recording (with a checksum to match, so that only its records can refuse it)
into a temporary folder, replays it headless as fast as it goes (QVZ_REPLAY=FILE
QVZ_REPLAY_FAST=1) under /usr/bin/time -v, and prints a table of the file's size, the program's
peak resident memory, its wall-clock time and its one line. The figures are in
docs/robustness.md.
"""

import os
import re
import struct
import subprocess
import sys
import tempfile
import zlib

MIB = 1 << 20


def recording(claim, records, level=9):
    """A recording file: header claiming `claim` bytes of records, the records deflated, an
    ending of status 0, score 0 and hash 0, and the checksum over it all."""
    body = b"QVZREC" + struct.pack("<HI", 1, claim) + zlib.compress(records, level)
    body += struct.pack("<iiI", 0, 0, 0)
    return body + struct.pack("<I", zlib.crc32(body) & 0xFFFFFFFF)


CASES = [
    ("37 bytes claiming 512 MiB of records", lambda: recording(512 * MIB, b"\0")),
    ("deflate bomb: 512 MiB of zeros claimed as such", lambda: recording(512 * MIB, bytes(512 * MIB))),
    ("deflate bomb: 512 MiB of zeros claimed as 36 MiB",
     lambda: recording(36 * MIB, bytes(512 * MIB))),
    ("36 MiB of zero records, the most accepted", lambda: recording(36 * MIB, bytes(36 * MIB))),
    ("1 MiB of random records, stored", lambda: recording(MIB, os.urandom(MIB), 0)),
]


def measure(qvz, path):
    env = dict(os.environ, QVZ_REPLAY=path, QVZ_REPLAY_FAST="1")
    done = subprocess.run(["/usr/bin/time", "-v", qvz], env=env, capture_output=True, text=True,
                          check=False)
    rss = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", done.stderr).group(1))
    wall = re.search(r"Elapsed \(wall clock\) time \(h:mm:ss or m:ss\): (\S+)", done.stderr).group(1)
    said = next((line for line in done.stderr.splitlines() if line.startswith("qvz:")), "")
    return rss, wall, said


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    qvz = os.path.abspath(sys.argv[1])
    print("| recording | file | peak memory | time | outcome |")
    print("|---|---|---|---|---|")
    with tempfile.TemporaryDirectory(prefix="qvz-worst-") as folder:
        for what, make in CASES:
            path = os.path.join(folder, "worst.qvzrec")
            data = make()
            with open(path, "wb") as f:
                f.write(data)
            rss, wall, said = measure(qvz, path)
            said = said.replace(path, "FILE")
            print(f"| {what} | {len(data):,} bytes | {rss / 1024:.1f} MiB | {wall} s | {said} |")


if __name__ == "__main__":
    main()
