#!/usr/bin/env python3
"""The include graph of src/ by room, and the includes that break the wall.

    python3 tools/include_layers.py [SRC] [--dot FILE]

Each file of src/ belongs to a room: the machine (layer 0) and the game's layers above it, state
(1), rules (2), screens (3) and program (4), which are the same on every host; each host of
src/hosts (hosts/sdl, hosts/web, ...), beside the game, seeing only the machine and the other
hosts; each start of src/apps (apps/desktop, apps/web, apps/session), which sees everything.

An include is a fault when it climbs: from a layer of the machine or the game to a higher layer;
from a host to the game; from anything but a start to a start. Reaching a host from the machine or
the game is a fault too: a "hosts/..." include, or a header of the host's system (SDL, CUPS,
libpng, zlib, emscripten, POSIX files, threads and shared libraries). The program prints the count
of includes between each pair of rooms and every fault, and exits with status 1 when there is any.
--dot writes the graph of folders for Graphviz.
"""
import collections
import pathlib
import re
import sys

LAYERS = ["machine", "state", "rules", "screens", "program"]

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
SYSTEM_OF_HOST = re.compile(
    r'^\s*#\s*include\s+<((?:SDL|cups/|png|zlib|emscripten|fcntl|unistd|dirent|pthread|dlfcn|'
    r'sys/)[^>]*)>', re.M)


def room_of(relative):
    """The room of a path relative to src/: a layer, "hosts/NAME", "apps/NAME", or None."""
    parts = pathlib.PurePosixPath(relative).parts
    if not parts:
        return None
    if parts[0] in LAYERS:
        return parts[0]
    if parts[0] in ("hosts", "apps") and len(parts) > 2:
        return f"{parts[0]}/{parts[1]}"
    return None


def order(room):
    """Rooms in print order: the layers bottom to top, then the hosts, then the starts."""
    if room in LAYERS:
        return (LAYERS.index(room), room)
    return (len(LAYERS) + (room.startswith("apps/")), room)


def fault(here, there):
    """Why an include from room `here` to room `there` breaks the wall, or None."""
    if here.startswith("apps/"):
        return None
    if there.startswith("apps/"):
        return "reaches a start"
    if there.startswith("hosts/"):
        return None if here.startswith("hosts/") else "reaches a host"
    if here.startswith("hosts/"):
        return None if there == "machine" else "a host reaches the game"
    return "climbs" if LAYERS.index(there) > LAYERS.index(here) else None


def main():
    args = sys.argv[1:]
    dot = args[args.index("--dot") + 1] if "--dot" in args else None
    rest = [a for i, a in enumerate(args) if not a.startswith("--") and
            (i == 0 or args[i - 1] != "--dot")]
    src = pathlib.Path(rest[0] if rest else "src")

    pairs = collections.Counter()
    folders = collections.Counter()
    faults = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp"):
            continue
        relative = path.relative_to(src)
        here = room_of(relative)
        if here is None:
            continue
        text = path.read_text(errors="replace")
        if here in LAYERS:
            faults += [f"{relative} ({here}) -> <{h}>: a header of the host's system"
                       for h in SYSTEM_OF_HOST.findall(text)]
        for target in INCLUDE.findall(text):
            there = room_of(target)
            # A host is named even where the header is missing: the include itself is the fault.
            if there is None or not (there.startswith("hosts/") or (src / target).exists()):
                continue
            pairs[(here, there)] += 1
            folders[(str(relative.parent), str(pathlib.PurePosixPath(target).parent))] += 1
            why = fault(here, there)
            if why:
                faults.append(f"{relative} ({here}) -> {target} ({there}): {why}")

    print("includes between rooms (from -> to: count)")
    for (a, b), n in sorted(pairs.items(), key=lambda p: (order(p[0][0]), order(p[0][1]))):
        print(f"  {a:14} -> {b:14} {n:4}")
    print(f"includes that climb or reach a host from the machine or the game: {len(faults)}")
    for line in faults:
        print("  " + line)
    if dot:
        with open(dot, "w") as out:
            out.write("digraph includes {\n  rankdir=BT;\n")
            for (a, b), n in sorted(folders.items()):
                if a != b:
                    out.write(f'  "{a}" -> "{b}" [label={n}];\n')
            out.write("}\n")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
