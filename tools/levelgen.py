#!/usr/bin/env python3
"""Writes the campaign's level templates, assets/levels/LEVEL<n>.json, from the short
descriptions below.

    tools/levelgen.py              write every level described here
    tools/levelgen.py 4 7          write LEVEL4 and LEVEL7 only
    tools/levelgen.py --check      write nothing; exit 1 if a written file differs
    tools/levelgen.py --out DIR    write into DIR instead of assets/levels

The files it writes are ordinary templates, one object per line where that keeps them readable:
edit one by hand and leave it out of the next run (name the levels you regenerate), or change
its description here and regenerate it. Run tools/check-templates and tools/solve-level after.

A crowd is a grid of rows, nearest row first; each character is one member, columns at
x = -2, -1, 0, 1, 2 (a row of five) or spread over the track for other widths:
    Y yellow   W white   R red   B blue   N none (grey: deadly to every runner)   . nobody
Members are 1 m apart across and 1.2 m along, slightly jittered and turned (the same every run).
`wave` names members (row, column) whose positions spread the group's recolouring wave.
"""
import json
import os
import random
import sys

COLOURS = {"Y": ("Yellow", 0), "W": ("White", 1), "R": ("Red", 2), "B": ("Blue", 3), "N": ("None", 4)}
COLOUR_NUM = {"Yellow": 0, "White": 1, "Red": 2, "Blue": 3, "None": 4}
# The levels' visual themes, one for each ground: the track's tint (its surface material), the
# sky and the light. Every theme keeps the track between the team colours in lightness
# (tests/actors/team_colours_test.cpp checks the tints).
THEMES = {
    "Ground": dict(name="Lagoon", track="TrackLagoon", sky=([0.36, 0.62, 0.97], [0.80, 0.90, 1.0]),
                   sun=dict(Colour=[1.0, 0.97, 0.92], Intensity=0.7, AmbientSky=[0.47, 0.53, 0.68],
                            AmbientGround=[0.36, 0.34, 0.36])),
    "GroundMint": dict(name="Meadow", track="TrackMeadow", sky=([0.30, 0.66, 0.86], [0.86, 0.97, 0.88]),
                       sun=dict(Colour=[1.0, 1.0, 0.9], Intensity=0.72, AmbientSky=[0.46, 0.58, 0.56],
                                AmbientGround=[0.36, 0.40, 0.32])),
    "GroundLilac": dict(name="Dusk", track="TrackDusk", sky=([0.30, 0.27, 0.62], [1.0, 0.70, 0.56]),
                        sun=dict(Colour=[1.0, 0.80, 0.66], Intensity=0.74, AmbientSky=[0.50, 0.44, 0.66],
                                 AmbientGround=[0.42, 0.32, 0.34])),
}
ROW_STEP = 1.2
# A group wakes when the runner is this far before its first row: its wave's tell (WARN_TIME, a
# reaction time and more) then plays out, and the runner is still MIN_WARNING seconds (12 m a
# second) before every member the wave repaints; the wave leaves nearer members as they are.
WAKE_AHEAD = 26.0
WARN_TIME = 0.5
MIN_WARNING = 1.0
# A wave that repaints only the member at its centre (its sphere ends short of the neighbours
# 0.76 m away at the least), for crowds whose colours stand two columns wide.
NARROW = 0.12
# The opening frame: a crowd of the runner's colour close ahead fills the stretch between the
# runner and the level's first real crowd (its wave reaches only the right-hand edge), and the
# set pieces start where the camera sees them whole.
# The runner stands inside its waking box from the start, so its wave plays during the intro.
WARM_UP = {"z": 7.5, "rows": ["RRRRR", "RRRRR"], "wave": [(1, 4)], "deffuse": 70, "speed": 0.4, "wake": 9.0}
FIRST_PIECE = 20

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
OUT = os.path.join(ROOT, "assets", "levels")


def crowd(z, rows, wave, deffuse=70, speed=0.4, wake=WAKE_AHEAD):
    return {"z": z, "rows": rows, "wave": wave, "deffuse": deffuse, "speed": speed, "wake": wake}


def gate(colour, x, z, wide=False):
    return {"colour": colour, "x": x, "z": z, "wide": wide}


def saw(x, z):
    return {"kind": "DamageProp", "base": "Saw", "x": x, "z": z}


def spikes(x, z):
    return {"kind": "Spikes", "base": "Spikes", "x": x, "z": z}


def falling(kind, side, z, ahead=26.0):
    """A lamp or column that the runner knocks down ahead of itself: its trigger stands `ahead`
    metres before it, so it lies across its half of the track when the runner arrives; it kills."""
    return {"kind": kind, "side": side, "z": z, "ahead": ahead}


# ---------------------------------------------------------------------------------------------
# The campaign. Speeds: the runner holds 12 m/s (the camera's drift), so 12 m is one second.
LEVELS = {
    1: dict(
        idea="Steering and one gate: knock over a crowd of your own colour, steer past a saw, "
        "take the blue gate or keep red, and run through the half of the last crowd that matches.",
        length=110, ground="Ground", another="Red", variant=0, girl=-1,
        crowds=[
            crowd(7.5, ["RRRRR", "RRRRR", "RRRRR"], [(1, 1), (1, 3)]),
            crowd(80, ["BB.RR", "BB.RR", "BB.RR", "BB.RR"], [(1, 3), (2, 4)]),
        ],
        gates=[gate("Blue", -1.45, 53)],
        props=[saw(0, 44), spikes(0, 47)],
    ),
    2: dict(
        idea="Gate pairs: choose a colour before each crowd; the grey middle column kills.",
        length=140, ground="GroundMint", another="Red", variant=1, girl=1,
        crowds=[
            crowd(14, ["RRNRR", "RRNRR", "RRNRR"], [(0, 0), (2, 4)]),
            crowd(48, ["BBNYY", "BBNYY", "BBNYY", "BBNYY"], [(1, 0), (2, 4)], speed=NARROW),
            crowd(96, ["YYNBB", "YYNBB", "YYNBB", "YYNBB"], [(1, 1), (2, 3)], speed=NARROW),
        ],
        gates=[gate("Blue", -1.45, 28), gate("Yellow", 1.45, 28),
               gate("Blue", -1.45, 69), gate("Yellow", 1.45, 69)],
        props=[saw(0, 61), spikes(0, 116), saw(0, 122)],
    ),
    3: dict(
        idea="Crowds of two colours: the wave paints the other colour into a crowd as you enter "
        "it, so read the crowd and keep to the lane that stays yours.",
        length=160, ground="GroundLilac", another="Blue", variant=0, girl=-1,
        crowds=[
            crowd(14, ["RRRRR", "RRRRR", "RRRRR"], [(1, 0)]),
            crowd(46, ["RRBBB", "RRBBB", "RRBBB", "RRBBB"], [(2, 1), (1, 4)], speed=NARROW),
            crowd(88, ["BBBRR", "BBBRR", "BBBRR", "BBBRR"], [(1, 4), (2, 0)]),
            crowd(130, ["BBRRR", "BBRRR", "BBRRR", "BBRRR", "BBRRR"], [(2, 4), (3, 0)]),
        ],
        gates=[gate("Blue", 0, 61, wide=True), gate("Red", 0, 103, wide=True)],
        props=[saw(-1.6, 30), saw(1.6, 98), spikes(0, 148)],
    ),
    4: dict(
        idea="Recolouring waves: after a gate the wave turns members back to your first colour; "
        "the safe lane moves as the wave spreads.",
        length=170, ground="Ground", another="Yellow", variant=1, girl=1,
        crowds=[
            crowd(14, ["RRRRR", "RRRRR", "RRRRR", "RRRRR"], [(1, 0), (2, 4)]),
            crowd(52, ["YYYYY", "YYYYY", "YYYYY", "YYYYY"], [(1, 0), (3, 1)]),
            crowd(96, ["RRRRR", "RRRRR", "RRRRR", "RRRRR"], [(0, 2), (2, 2)]),
            crowd(140, ["YYYYY", "YYYYY", "YYYYY", "YYYYY", "YYYYY"], [(1, 0), (2, 4), (4, 0)]),
        ],
        gates=[gate("Yellow", 0, 30, wide=True), gate("Red", 0, 68, wide=True),
               gate("Yellow", 0, 112, wide=True)],
        props=[spikes(-1.8, 72), spikes(1.8, 72), saw(0, 160)],
    ),
    5: dict(
        idea="Blades and spikes between crowds: gaps in the crowds line up with gaps between "
        "the blades.",
        length=180, ground="GroundMint", another="Blue", variant=0, girl=-1,
        crowds=[
            crowd(14, ["RRRRR", "RRRRR", "RRRRR"], [(1, 2)]),
            crowd(50, ["NRRRN", "NRRRN", "NRRRN", "NRRRN"], [(1, 1)]),
            crowd(96, ["BBBNN", "BBBNN", "BBBNN", "BBBNN"], [(3, 0)]),
            crowd(142, ["NNBBB", "NNBBB", "NNBBB", "NNBBB", "NNBBB"], [(1, 4)]),
        ],
        gates=[gate("Blue", 0, 65, wide=True)],
        props=[saw(-1.6, 32), saw(1.6, 32), spikes(0, 38),
               saw(0, 68), spikes(-1.8, 72), spikes(1.8, 72),
               saw(1.5, 116), spikes(-1.8, 120), saw(-0.3, 126),
               saw(0, 162), spikes(-2.1, 166), spikes(2.1, 166)],
    ),
    6: dict(
        idea="Toppling columns and lamps: pieces beside the track fall across it ahead of you; "
        "move to the other half before they land.",
        length=190, ground="GroundLilac", another="White", variant=1, girl=1,
        crowds=[
            crowd(14, ["RRRRR", "RRRRR", "RRRRR"], [(1, 1)]),
            crowd(70, ["RRRRR", "RRRRR", "RRRRR", "RRRRR"], [(1, 0), (2, 4)]),
            crowd(126, ["WWWWW", "WWWWW", "WWWWW", "WWWWW"], [(1, 2), (3, 0)]),
        ],
        gates=[gate("White", -1.45, 100), gate("Blue", 1.45, 100)],
        props=[spikes(0, 170)],
        falling=[falling("Column", -1, 40), falling("Lamp", 1, 52), falling("Column", 1, 96),
                 falling("Lamp", -1, 150), falling("Column", 1, 160)],
    ),
    7: dict(
        idea="A second controller: the runner also turns toward the drag and its legs follow the "
        "drag's speed (Move beside the runner's own steering); a calm level to feel it.",
        length=150, ground="Ground", another="Blue", variant=0, girl=-1, second_controller=True,
        crowds=[
            crowd(14, ["RRRRR", "RRRRR", "RRRRR"], [(1, 2)]),
            crowd(56, ["RRNBB", "RRNBB", "RRNBB", "RRNBB"], [(1, 4)]),
            crowd(104, ["BBNRR", "BBNRR", "BBNRR", "BBNRR"], [(2, 1)], speed=NARROW),
        ],
        gates=[gate("Blue", -1.45, 77), gate("Red", 1.45, 77)],
        props=[saw(0, 36), saw(0, 126), spikes(-1.8, 130)],
    ),
    8: dict(
        idea="Narrow passages: grey walls with one open lane that moves from crowd to crowd.",
        length=200, ground="GroundMint", another="Red", variant=1, girl=1,
        crowds=[
            crowd(14, ["NNRNN", "NNRNN", "NNRNN"], [(1, 2)]),
            crowd(50, ["RNNNN", "RNNNN", "RNNNN", "RNNNN"], [(1, 0)]),
            crowd(90, ["NNNNY", "NNNNY", "NNNNY", "NNNNY"], [(2, 2)]),
            crowd(132, ["NYNNN", "NYNNN", "NYNNN", "NYNNN", "NYNNN"], [(2, 3)]),
            crowd(172, ["NNNRN", "NNNRN", "NNNRN", "NNNRN"], [(1, 3)]),
        ],
        gates=[gate("Yellow", 1.45, 63), gate("Red", 1.45, 148), gate("Yellow", -1.45, 148)],
        props=[saw(0, 32), spikes(1.8, 36), saw(-1.6, 112), spikes(0, 116)],
    ),
    9: dict(
        idea="A longer track: everything so far in one run, crowds of two colours with waves, "
        "gate pairs, blades and a falling column.",
        length=240, ground="Ground", another="Blue", variant=0, girl=-1,
        crowds=[
            crowd(14, ["RRRRR", "RRRRR", "RRRRR"], [(1, 2)]),
            crowd(52, ["RRRBB", "RRRBB", "RRRBB", "RRRBB"], [(1, 4), (3, 0)]),
            crowd(100, ["BBNYY", "BBNYY", "BBNYY", "BBNYY"], [(1, 1), (2, 3)], speed=NARROW),
            crowd(150, ["YYYNN", "YYYNN", "YYYNN", "YYYNN", "YYYNN"], [(2, 2)]),
            crowd(204, ["BBBBB", "BBBBB", "BBBBB", "BBBBB"], [(1, 0), (2, 4)]),
        ],
        gates=[gate("Blue", -1.45, 74), gate("Yellow", 1.45, 74),
               gate("Yellow", 0, 115, wide=True), gate("Blue", 0, 177, wide=True)],
        props=[saw(-1.6, 30), spikes(1.8, 34), saw(0, 70), saw(1.6, 118), spikes(-1.8, 122),
               saw(0, 172), spikes(0, 226)],
        falling=[falling("Column", 1, 140)],
    ),
    10: dict(
        idea="The last test: the longest track, narrow lanes, waves after gates, falling pieces "
        "and blades close behind the crowds.",
        length=260, ground="GroundLilac", another="White", variant=1, girl=1,
        crowds=[
            crowd(14, ["NRRRN", "NRRRN", "NRRRN"], [(0, 1)]),
            crowd(52, ["WWNRR", "WWNRR", "WWNRR", "WWNRR"], [(1, 0)]),
            crowd(100, ["NNWWW", "NNWWW", "NNWWW", "NNWWW"], [(2, 3)], speed=NARROW),
            crowd(150, ["RRRNN", "RRRNN", "RRRNN", "RRRNN", "RRRNN"], [(2, 1)], speed=NARROW),
            crowd(200, ["NWWWN", "NWWWN", "NWWWN", "NWWWN"], [(1, 2)]),
            crowd(236, ["RRNNN", "RRNNN", "RRNNN", "RRNNN"], [(2, 0)]),
        ],
        gates=[gate("White", 0, 70, wide=True), gate("Red", 0, 123, wide=True),
               gate("White", -1.45, 173), gate("Blue", 1.45, 173), gate("Red", 0, 214, wide=True)],
        props=[saw(0, 32), spikes(-1.8, 40), spikes(1.8, 40), saw(-1.5, 118), spikes(0, 168),
               saw(1.6, 220), spikes(0, 250)],
        falling=[falling("Lamp", -1, 74), falling("Column", -1, 190)],
    ),
}


def r2(v):
    return round(v, 2)


def one_line(obj):
    return json.dumps(obj, ensure_ascii=False, separators=(", ", ": "))


class Writer:
    """JSON with the level's own layout: containers open over several lines, leaves one a line."""

    def __init__(self):
        self.lines = []

    def node(self, obj, indent, last, inline=False):
        pad = "  " * indent
        comma = "" if last else ","
        if inline or not isinstance(obj, dict) or "children" not in obj:
            self.lines.append(pad + one_line(obj) + comma)
            return
        self.lines.append(pad + "{")
        keys = list(obj.keys())
        for k in keys:
            if k == "children":
                continue
            self.lines.append(pad + "  " + json.dumps(k) + ": " + one_line(obj[k]) + ",")
        self.lines.append(pad + '  "children": [')
        kids = obj["children"]
        for i, c in enumerate(kids):
            self.node(c, indent + 2, i == len(kids) - 1)
        self.lines.append(pad + "  ]")
        self.lines.append(pad + "}" + comma)


def member(name, x, z, yaw, colour):
    mat, num = COLOURS[colour]
    return {
        "template": "CrowdMember", "name": name, "position": [r2(x), 0, r2(z)], "rotation": [0, r2(yaw), 0],
        "overrides": {"Body": {"components": {"HumanoidBody": {"Material": mat}, "Actor_Npc_Ragdoll": {"Type": num}}}},
    }


def build_crowd(n, index, desc, gates=()):
    rng = random.Random(n * 1000 + index)
    rows = desc["rows"]
    members, where, k = [], {}, 0
    for r, row in enumerate(rows):
        width = len(row)
        for c, ch in enumerate(row):
            x = (c - (width - 1) / 2) * (5.0 / max(width, 5)) * 1.0
            x += rng.uniform(-0.12, 0.12)
            z = r * ROW_STEP + rng.uniform(-0.1, 0.1)
            yaw = rng.uniform(0, 18)
            if ch == ".":
                continue
            members.append(member(f"NPC_{k}", x, z, yaw, ch))
            where[(r, c)] = (x, z)
            k += 1
    points = []
    for i, (r, c) in enumerate(desc["wave"]):
        x, z = where[(r, c)]
        points.append({"name": f"VariationsPos_{i}", "position": [r2(x), 1.0, r2(z)]})
    last = (len(rows) - 1) * ROW_STEP + 0.7
    # A wave started before a gate would paint for the runner's colour before it: the group wakes
    # after the last gate ahead of it.
    wake = desc.get("wake", WAKE_AHEAD)
    for g in gates:
        if desc["z"] - wake < g["z"] < desc["z"]:
            wake = desc["z"] - g["z"] - 0.5
    start = -wake
    # The waking box wants the runner only: on its own layer, which the crowd layer ignores, it
    # is not tested against the members standing inside it every step.
    return {
        "name": f"Crowd_{index}",
        "layer": 12,
        "position": [0, 0, desc["z"]],
        "components": {
            "NPCGroupTrigger": {"VariationsPos": [p["name"] for p in points], "DeffuseCount": desc["deffuse"],
                                "EnemyDeffuseSpeed": desc["speed"], "WarnTime": WARN_TIME, "MinWarning": MIN_WARNING},
            "BoxCollider": {"IsTrigger": True, "Size": [6.0, 3.0, r2(last - start)], "Center": [0, 1.5, r2((last + start) / 2)]},
        },
        "children": points + members,
    }


def set_pieces(desc):
    """Lamps and columns beside the track every 14 m, alternating sides and kinds, leaving room
    for the level's falling pieces; they topple after the runner passes (decoration)."""
    pieces, k_lamp, k_col = [], 0, 0
    taken = [(f["z"], f["side"]) for f in desc.get("falling", [])]
    z, i = FIRST_PIECE, 0
    while z < desc["length"] - 4:
        side = -1 if i % 2 == 0 else 1
        kind = "Lamp" if (i // 2) % 2 == 0 else "Column"
        if not any(abs(z - tz) < 8 and s == side for tz, s in taken):
            pieces.append(piece(kind, side, z, f"{kind}_{k_lamp if kind == 'Lamp' else k_col}"))
            if kind == "Lamp":
                k_lamp += 1
            else:
                k_col += 1
        z += 14
        i += 1
    for j, f in enumerate(desc.get("falling", [])):
        p = piece(f["kind"], f["side"], f["z"], f"Falling{f['kind']}_{j}")
        p["tag"] = "DamageProps"
        p["comment"] = (f"Knocked down {f['ahead']:g} m ahead of the runner: it lies across the "
                        + ("left" if f["side"] < 0 else "right") + " half when the runner gets there, and kills.")
        if f["kind"] == "Column":
            p.setdefault("overrides", {})["Trigger"] = {"position": [0, 0, -f["ahead"]]}
        else:
            # The lamp's trigger is its own box: move its centre ahead (a lamp on the right is
            # turned 180 degrees, so its local z points back down the track).
            ahead = -f["ahead"] if f["side"] < 0 else f["ahead"]
            p.setdefault("components", {})["BoxCollider"] = {"Center": [0, 1.5, ahead]}
        pieces.append(p)
    return pieces


def piece(kind, side, z, name):
    x = (3.8 if kind == "Lamp" else 4.3) * side
    p = {"template": kind, "name": name, "position": [x, -0.6, z]}
    if kind == "Lamp" and side > 0:
        p["rotation"] = [0, 180, 0]
    if side > 0:
        p["components"] = {kind: {"IsLeft": True}}
    return p


def decoration(desc):
    """Banners of gate frames over the ground beside the track, shown only in levels of the
    second variant (BindLevel hides them in the others)."""
    kids = []
    for i, z in enumerate(range(44, desc["length"], 40)):
        for side in (-1, 1):
            kids.append({"name": f"Banner_{i}_{'L' if side < 0 else 'R'}", "position": [side * 8.5, -0.6, z],
                         "components": {"MeshRenderer": {"Mesh": "GateFrame(2.6)", "Materials": ["Props", "GateYellow"]}}})
    return {"name": "Decoration", "comment": "Shown when the level is of the second variant (LevelMessage.CurrentLevel 1).",
            "components": {"BindLevel": {"BoundLevel": 1}}, "children": kids}


def crowds(desc):
    first = desc["crowds"][0]["z"] if desc["crowds"] else 1e9
    return ([WARM_UP] if first > WARM_UP["z"] + 5 and desc.get("warm_up", True) else []) + desc["crowds"]


def build(n, desc, finish_wiring=True):
    L = desc["length"]
    side = desc["girl"]
    runner_move = {"BackLine": "../CameraRig/Main Camera/BackLine"}
    cam_move = {"GO_SBPos": "../../Intro/GO_SBPos", "LookAtSB": "../../Intro/LookAtSB"}
    finish = {"template": "FinishLine", "position": [0, 0, L]}
    if finish_wiring:
        runner_move.update({"SavePos": "../Obstacles/FinishLine/SavePos", "EndPos": "../Obstacles/FinishLine/EndPos"})
        cam_move.update({"EndPos": "../../Obstacles/FinishLine/WinCameraPos", "ActorLiveTransfrom": "../../Runner/Carry"})
        finish["overrides"] = {"Carrier/Girl": {"components": {"FinishGirl": {"ParentTransform": "../../../../Runner/Carry"}}}}
    runner = {"template": "Runner", "position": [0, 0, 0], "components": {"Move_NoHeadBack": runner_move}}
    if desc.get("second_controller"):
        runner["comment"] = ("The second controller: Move turns the runner toward the drag and sets its legs' speed "
                             "from the drag's; Move_NoHeadBack still carries it along the track and sideways.")
        runner["components"]["Move"] = {"MaxSpeed": 1.6}
    obstacles = []
    for g in desc["gates"]:
        o = {"template": "ColourGate", "name": f"ColGate_{g['colour']}", "position": [g["x"], 0, g["z"]],
             "components": {"MeshRenderer": {"Materials": ["Props", f"Gate{g['colour']}"]}}}
        if g["wide"]:
            o["components"]["MeshRenderer"]["Mesh"] = "GateFrame(5.6)"
            o["components"]["BoxCollider"] = {"Size": [5.6, 3.0, 0.3]}
        obstacles.append(o)
    counts = {}
    for p in desc["props"]:
        i = counts.get(p["base"], 0)
        counts[p["base"]] = i + 1
        obstacles.append({"template": p["kind"], "name": f"{p['base']}_{i}", "position": [p["x"], 0, p["z"]]})
    obstacles.append(finish)
    track_len = L + 22 + 14
    theme = THEMES[desc["ground"]]
    ground_scale = max(30, (track_len + 120) / 10)
    level = {
        "name": f"LEVEL{n}",
        "comment": desc["idea"],
        "children": [
            {"name": "LevelMessage", "components": {"LevelMessage": {"CurrentLevel": desc["variant"], "AnotherColor": COLOUR_NUM[desc["another"]]}}},
            runner,
            {"name": "Theme", "comment": f"The {theme['name']} theme: the sun's light here; the sky on the camera, the tint on the track.",
             "components": {"LevelLighting": theme["sun"]}},
            {"template": "CameraRig", "overrides": {"Main Camera": {"components": {
                "CameraMove": cam_move, "Camera": {"SkyTop": theme["sky"][0], "SkyHorizon": theme["sky"][1]}}}}},
            {
                "name": "Intro",
                "comment": "The opening shot: the camera flies to GO_SBPos facing LookAtSB and watches the start girl sink.",
                "children": [
                    {"name": "StartGirl", "position": [5 * side, -0.6, 14], "rotation": [0, 145 if side > 0 else 215, 0],
                     "components": {"HumanoidBody": {"Material": "Girl"}, "Animator": {"Controller": "girl"}, "StartGirl": {}}},
                    {"name": "GO_SBPos", "position": [8.5 * side, 1.2, 9]},
                    {"name": "LookAtSB", "position": [5 * side, 0.6, 14]},
                ],
            },
            {"template": "Track", "position": [0, 0, -14.0],
             "components": {"MeshRenderer": {"Mesh": f"Track({track_len},6)", "Materials": [theme["track"], "Props"]},
                            "BoxCollider": {"Size": [6, 0.6, float(track_len)], "Center": [0, -0.3, track_len / 2]}}},
            {"name": "Obstacles", "children": obstacles},
            {"name": "Ground", "position": [0, -0.6, r2(L / 2)], "scale": [16, 1, r2(ground_scale)],
             "components": {"MeshRenderer": {"Mesh": "Plane", "Materials": [desc["ground"]], "CastShadows": False},
                            "BoxCollider": {"Size": [10, 1, 10], "Center": [0, -0.5, 0]}}},
            {"name": "SetPieces", "children": set_pieces(desc)},
            decoration(desc),
        ] + [build_crowd(n, i, c, desc["gates"]) for i, c in enumerate(crowds(desc))],
    }
    return level


def render(level):
    w = Writer()
    w.node(level, 0, True)
    # The level's direct children that hold children open over several lines; crowd members and
    # pieces one a line.
    return "\n".join(w.lines) + "\n"


def main(argv):
    check = "--check" in argv
    no_finish = "--no-finish-wiring" in argv
    out = OUT
    if "--out" in argv:
        out = argv[argv.index("--out") + 1]
        argv = [a for a in argv if a != out]
    nums = [int(a) for a in argv if a.isdigit()] or sorted(LEVELS)
    differ = []
    for n in nums:
        text = render(build(n, LEVELS[n], finish_wiring=not no_finish))
        path = os.path.join(out, f"LEVEL{n}.json")
        old = open(path, encoding="utf-8").read() if os.path.exists(path) else None
        if check:
            if old != text:
                differ.append(path)
            continue
        if old != text:
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
            print(f"wrote {os.path.relpath(path, ROOT)}")
    if check and differ:
        for p in differ:
            print(f"{os.path.relpath(p, ROOT)} differs from its description in tools/levelgen.py")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
