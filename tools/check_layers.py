#!/usr/bin/env python3
"""Checks that every source folder includes only its own floor's folder and the floors below it.

The layer picture of docs/ARCHITECTURE.md, as data: FLOORS lists the floors from the ground up;
a folder may include headers of its own folder and of any folder on a lower floor, never of a
folder beside it on its floor or above it. Run by CTest (layers_check); prints every include that
runs the wrong way with its file and line, and exits 1 when there is one.

Usage: check_layers.py [SOURCE_ROOT]
       check_layers.py --self-test   (the check on a small made-up tree, in a temporary folder)
"""
import os
import re
import sys

FLOORS = [
    ["engine/platform"],  # input, files, log, haptics: the ground floor
    ["engine/time"],  # clock, routine types
    ["engine/core"],  # scene, components, templates' registry, routines and delayed calls
    ["engine/app"],  # the app loop (a window or headless), the command line
    ["engine/tween", "engine/physics", "engine/audio", "engine/assets"],
    ["engine/anim", "engine/render"],
    ["engine/ui"],
    ["kit"],
    ["levelflow"],  # the game's model: state, levels, settings, colours, run events
    ["actors", "camera", "ui"],  # the game's pieces: they hear run events, not each other
    ["game"],  # the composition root: start sequence, main scene, summary, registration
    ["app"],  # main
]

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def folder_of(path):
    """The layer folder a repository path belongs to (None outside the layers)."""
    parts = path.split("/")
    if parts[0] == "engine" and len(parts) > 2:
        return "engine/" + parts[1]
    for floor in FLOORS:
        if parts[0] in floor:
            return parts[0]
    return None


def check(root):
    level = {f: i for i, floor in enumerate(FLOORS) for f in floor}
    wrong = []
    for top in sorted({f.split("/")[0] for f in level}):
        for dirpath, _, names in os.walk(os.path.join(root, top)):
            for name in sorted(names):
                if not name.endswith((".h", ".cpp")):
                    continue
                path = os.path.relpath(os.path.join(dirpath, name), root)
                src = folder_of(path)
                if src is None:
                    continue
                with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
                    for n, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m or "/" not in m.group(1):
                            continue
                        dst = folder_of(m.group(1))
                        if dst is None or dst == src:
                            continue
                        if level[dst] >= level[src]:
                            wrong.append(f"{path}:{n}: {src} includes {m.group(1)} ({dst} is "
                                         f"{'beside' if level[dst] == level[src] else 'above'} it)")
    return wrong


def self_test():
    """A tree with one include of each kind: only the wrong ones are reported."""
    import tempfile

    files = {
        "actors/runner.cpp": ['#include "levelflow/game_manager.h"', '#include "camera/rig.h"'],
        "levelflow/model.cpp": ['#include "kit/pool.h"', '#include "ui/panel.h"'],
        "engine/core/scene.cpp": ['#include "engine/platform/log.h"', '#include <vector>'],
        "engine/platform/log.cpp": ['#include "engine/core/engine.h"'],
        "game/start.cpp": ['#include "actors/runner.h"', '#include "ui/panel.h"'],
    }
    with tempfile.TemporaryDirectory() as root:
        for path, lines in files.items():
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), "w", encoding="utf-8") as f:
                f.write("\n".join(lines) + "\n")
        got = sorted(w.split(": ")[0] for w in check(root))
    want = ["actors/runner.cpp:2", "engine/platform/log.cpp:1", "levelflow/model.cpp:2"]
    if got != want:
        print(f"self-test: reported {got}, expected {want}")
        return 1
    print("self-test: the wrong includes, and only they, are reported")
    return 0


def main():
    if sys.argv[1:] == ["--self-test"]:
        return self_test()
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.dirname(__file__))
    wrong = check(root)
    for w in wrong:
        print(w)
    if wrong:
        print(f"{len(wrong)} includes run against the layers (tools/check_layers.py)")
        return 1
    print("the includes follow the layers")
    return 0


if __name__ == "__main__":
    sys.exit(main())
