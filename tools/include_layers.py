#!/usr/bin/env python3
"""The include graph of src/ by layer, and the includes that climb a layer.

    python3 tools/include_layers.py [SRC] [--dot FILE] [--old]

Each file of src/ belongs to the layer of its first folder: platform (0), state (1), rules (2),
screens (3), program (4). An include from a file to a file of a higher layer climbs. The program
prints the count of includes between each pair of layers and every include that climbs, and
exits with status 1 when there is any, or when a file above the machine includes a header of the
host (SDL, CUPS, libpng, zlib, POSIX files). --dot writes the graph of folders for Graphviz.

--old reads a tree of the earlier layout (src/frame, board, cats, graphics, menus, scores), in
which folders mixed layers: each file is put in the layer its content belongs to (the table
below), so the two layouts can be compared.
"""
import collections
import pathlib
import re
import sys

LAYERS = ["platform", "state", "rules", "screens", "program"]

# The earlier layout, file by file (stem without extension) -> layer.
OLD = {
    "frame/game": "state", "frame/move_queue": "state", "frame/status": "state",
    "frame/program": "program", "frame/end_game": "program", "frame/session": "program",
    "frame/main": "program",
    "board/board": "state", "board/mouse": "rules", "board/captures": "rules",
    "board/level": "program",
    "cats/cat_turn": "rules", "cats/move_choice": "rules", "cats/timing": "rules",
    "graphics/sprites": "state", "graphics/setup_file": "state",
    "graphics/delivered_setup": "state", "graphics/colour_menu": "screens",
    "graphics/pixel_editor": "screens",
    "menus/options": "screens", "menus/rules": "screens",
    "scores/tunes": "rules", "scores/high_scores": "screens",
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
HOST = re.compile(r'^\s*#\s*include\s+<((?:SDL|cups/|png|zlib|fcntl|unistd|dirent|sys/)[^>]*)>',
                  re.M)


def layer_of(relative, old):
    stem = str(relative.with_suffix(""))
    if old and stem in OLD:
        return OLD[stem]
    top = relative.parts[0]
    return top if top in LAYERS else None


def main():
    args = sys.argv[1:]
    old = "--old" in args
    dot = args[args.index("--dot") + 1] if "--dot" in args else None
    rest = [a for i, a in enumerate(args) if not a.startswith("--") and
            (i == 0 or args[i - 1] != "--dot")]
    src = pathlib.Path(rest[0] if rest else "src")

    pairs = collections.Counter()
    folders = collections.Counter()
    climbing = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp"):
            continue
        relative = path.relative_to(src)
        here = layer_of(relative, old)
        text = path.read_text(errors="replace")
        if here not in (None, "platform"):
            climbing += [f"{relative} ({here}) -> <{h}> (host)" for h in HOST.findall(text)]
        for target in INCLUDE.findall(text):
            target_path = pathlib.Path(target)
            if not (src / target_path).exists():
                continue
            there = layer_of(target_path, old)
            if here is None or there is None:
                continue
            pairs[(here, there)] += 1
            folders[(str(relative.parent), str(target_path.parent))] += 1
            if LAYERS.index(there) > LAYERS.index(here):
                climbing.append(f"{relative} ({here}) -> {target} ({there})")

    print("includes between layers (from -> to: count)")
    for (a, b), n in sorted(pairs.items(), key=lambda p: (LAYERS.index(p[0][0]),
                                                          LAYERS.index(p[0][1]))):
        print(f"  {a:8} -> {b:8} {n:4}")
    print(f"includes that climb a layer or reach the host above the machine: {len(climbing)}")
    for line in climbing:
        print("  " + line)
    if dot:
        with open(dot, "w") as out:
            out.write("digraph includes {\n  rankdir=BT;\n")
            for (a, b), n in sorted(folders.items()):
                if a != b:
                    out.write(f'  "{a}" -> "{b}" [label={n}];\n')
            out.write("}\n")
    return 1 if climbing else 0


if __name__ == "__main__":
    sys.exit(main())
