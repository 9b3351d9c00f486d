#!/usr/bin/env python3
"""Finds a winning run of a level by playing it: a search over the runner's lateral position
along the track, each try a headless run of the game itself.

    tools/solve-level [--assets DIR] [--game BIN] [--out FILE] [--max-runs N] LEVEL

LEVEL is a level number (5) or a template name (LEVEL5). The level is reached from the start
screen with the "=" test key, then tapped; the runner is steered by one drag held for the
whole run. The track is cut into steps of STEP metres; at each step boundary the runner is in
one of the lanes (x = -2, -1, 0, 1, 2: the crowds' columns, where a runner touches only the
member in front of it). A try runs the plan so far and reads the summary line: a death gives
where it happened, and the search changes the lane of the steps before it, depth first, the
nearest lanes first. The first plan that reaches the win panel is printed as an input script
(to standard output or --out). Exit code 0 with a winning script, 1 when the level cannot be won
within --max-runs tries (the furthest point reached is named), 2 for usage errors.
"""
import argparse
import json
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
LANES = [-2.0, -1.0, 0.0, 1.0, 2.0]
STEP = 3.0  # metres of track per search step
SPEED = 12.0  # the runner's pace along the track during the run (the camera's drift)
FPS = 60
KEY_GAP = 3  # frames between "=" presses (a new level stands one physics step later)
INTRO = 164  # frames from the tap to the start of the run
FINGER = 1.0  # the finger's pace, in screen widths a second: an easy drag, well under the speed cap
WIN_FRAMES = 300  # frames after the finish line until the win panel has surely come
WINDOW = 12  # step boundaries before the end of a try whose lanes the search changes


class Game:
    def __init__(self, game, assets, screen=(1080, 1920)):
        self.game, self.assets, self.screen = game, assets, screen
        self.runs = 0
        self.tmp = tempfile.mkdtemp(prefix="solve_level_")
        data = read_tuning(assets)
        # Metres of sideways travel per pixel of finger travel (the runner's own mapping).
        self.metres_per_px = 750.0 / screen[0] * data.get("MoveRadio", 0.77) / FPS
        cap = data.get("MaxMoveSpeed", 30.0) / FPS
        # The largest finger step a frame, in pixels: the finger's pace, kept under the cap.
        self.px = max(1, min(int(round(FINGER * screen[0] / FPS)), int(cap / self.metres_per_px)))

    def play(self, script, frames):
        self.runs += 1
        path = os.path.join(self.tmp, "input.txt")
        with open(path, "w") as f:
            f.write(script)
        # Each try is a first launch: the game opens at the level its record holds, and the
        # level is reached from level 1.
        shutil.rmtree(os.path.join(self.tmp, "data"), ignore_errors=True)
        env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
        cmd = [self.game, "--headless", "--frames", str(frames), "--assets", self.assets,
               "--data-dir", os.path.join(self.tmp, "data"), "--input", path,
               "--screen", f"{self.screen[0]}x{self.screen[1]}"]
        out = subprocess.run(cmd, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                             text=True, check=False)
        if out.returncode != 0:
            raise SystemExit(f"solve-level: the game failed ({out.returncode}): {' '.join(cmd)}")
        last = [l for l in out.stdout.splitlines() if l.startswith("{")]
        if not last:
            raise SystemExit("solve-level: the game printed no summary line")
        return json.loads(last[-1])


def read_tuning(assets):
    try:
        with open(os.path.join(assets, "scenes", "Main.json")) as f:
            text = f.read()
        m = re.search(r'"PublicDATA"\s*:\s*(\{[^{}]*\})', text)
        return json.loads(m.group(1)) if m else {}
    except (OSError, ValueError):
        return {}


def finish_z(assets, n):
    path = os.path.join(assets, "levels", f"LEVEL{n}.json")
    try:
        with open(path) as f:
            level = json.load(f)
    except (OSError, ValueError) as e:
        raise SystemExit(f"solve-level: {path}: {e}")

    def walk(node):
        if node.get("template") == "FinishLine":
            return node.get("position", [0, 0, 0])[2]
        for c in node.get("children", []):
            z = walk(c)
            if z is not None:
                return z
        return None

    z = walk(level)
    if z is None:
        raise SystemExit(f"solve-level: {path}: no FinishLine in the level")
    return z


class Plan:
    """A lane for each step boundary; the script steers the finger from lane to lane."""

    def __init__(self, level, game):
        self.level, self.game = level, game
        self.tap = KEY_GAP * (level - 1) + 10
        self.start = self.tap + 1 + INTRO  # first frame of the run
        self.down = self.start + 2

    def frame_at(self, z):
        return self.start + int(math.ceil(z / SPEED * FPS))

    def script(self, lanes, note=""):
        lines = [f"# {note}".rstrip()] if note else []
        for i in range(self.level - 1):
            lines.append(f"{1 + KEY_GAP * i} key =")
        lines.append(f"{self.tap} click TapToStart")
        x_px, y = 540, 900
        lines.append(f"{self.down} down {x_px} {y}")
        px_now = 0  # finger travel so far, in pixels
        end = self.frame_at(len(lanes) * STEP)
        m = self.game.metres_per_px
        for f in range(self.down + 1, end + 1):
            z = (f - self.start) * SPEED / FPS
            # Aim at the next boundary's lane early enough to be there when it is reached.
            k = min(len(lanes) - 1, int(z / STEP) + 1)
            want = int(round(lanes[k] / m))
            d = max(-self.game.px, min(self.game.px, want - px_now))
            if d:
                px_now += d
                lines.append(f"{f} move {x_px + px_now} {y}")
        lines.append(f"{end + 1} up")
        return "\n".join(lines) + "\n"


def solve(level, game, max_runs, log):
    """Depth first over improvements: from a plan that ends at z, try plans that change one
    step boundary's lane at or before the place it ended (latest first, nearest lanes first),
    every later boundary following it; a try that gets further becomes the new plan. A plan
    whose changes all end no further is given up for the one before it."""
    goal = finish_z(game.assets, level)
    plan = Plan(level, game)
    steps = int(math.ceil((goal + 4.0) / STEP))
    frames = plan.frame_at(goal) + WIN_FRAMES
    seen = set()

    def run(lanes):
        seen.add(tuple(lanes))
        s = game.play(plan.script(lanes), frames)
        won = (s.get("game_state") == "Win" and "WinUI" in s.get("visible", [])
               and s.get("level") == level)
        runner = s.get("runner") or {}
        z = (runner.get("position") or [0, 0, 0])[2]
        return won, z, s.get("game_state")

    def changes(lanes, z):
        # The lane the runner was heading for when the run ended is the next boundary's.
        k = min(steps - 1, max(0, int(z / STEP) + 1))
        for j in range(k, max(-1, k - WINDOW), -1):
            prev = lanes[j - 1] if j > 0 else 0.0
            for lane in sorted(LANES, key=lambda l: (abs(l - prev), l)):
                if lane == lanes[j]:
                    continue
                cand = lanes[:j] + [lane] * (steps - j)
                if tuple(cand) not in seen:
                    yield cand

    lanes = [0.0] * steps
    won, z, state = run(lanes)
    if won:
        return lanes, None
    best = z
    stack = [(lanes, z, changes(lanes, z))]
    while stack and game.runs < max_runs:
        lanes, z, todo = stack[-1]
        cand = next(todo, None)
        if cand is None:
            stack.pop()
            continue
        won, cz, state = run(cand)
        if won:
            return cand, None
        if cz > z + 0.3:
            log(f"try {game.runs}: got to z {cz:.1f} ({state})")
            best = max(best, cz)
            stack.append((cand, cz, changes(cand, cz)))
    return None, best


def main(argv):
    p = argparse.ArgumentParser(prog="tools/solve-level", description=__doc__.split("\n\n")[0])
    p.add_argument("level", help="a level number or template name (5, LEVEL5)")
    p.add_argument("--assets", default=os.path.join(ROOT, "assets"))
    p.add_argument("--game", default=os.path.join(ROOT, "build", "bin", "tintsprint"))
    p.add_argument("--out", help="write the winning script here instead of standard output")
    p.add_argument("--max-runs", type=int, default=400)
    p.add_argument("--quiet", action="store_true")
    a = p.parse_args(argv)
    m = re.fullmatch(r"(?:LEVEL)?([1-9][0-9]*)", a.level)
    if not m:
        p.error(f"'{a.level}' is neither a level number nor LEVEL<n>")
    level = int(m.group(1))
    assets = os.path.abspath(a.assets)
    if not os.path.isfile(os.path.join(assets, "levels", f"LEVEL{level}.json")):
        p.error(f"{assets}: there is no levels/LEVEL{level}.json")
    if not os.access(a.game, os.X_OK):
        p.error(f"{a.game}: no game to play (build it first: cmake --build build --target tintsprint)")
    game = Game(a.game, assets)
    log = (lambda s: None) if a.quiet else (lambda s: print(s, file=sys.stderr))
    try:
        lanes, best = solve(level, game, a.max_runs, log)
    finally:
        shutil.rmtree(game.tmp, ignore_errors=True)
    if lanes is None:
        print(f"solve-level: LEVEL{level} cannot be won: no path found in {game.runs} runs "
              f"(furthest: z {best:.1f} of {finish_z(assets, level):g})", file=sys.stderr)
        return 1
    text = Plan(level, game).script(
        lanes, f"LEVEL{level}: a winning run found by tools/solve-level in {game.runs} runs; lanes every "
        f"{STEP:g} m: " + " ".join(f"{l:+.0f}" for l in lanes))
    if a.out:
        with open(a.out, "w") as f:
            f.write(text)
    else:
        sys.stdout.write(text)
    log(f"solve-level: LEVEL{level} won in {game.runs} runs")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
