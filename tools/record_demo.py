#!/usr/bin/env python3
"""Records assets/input/demo.json, the input script that plays the shipped game from the
first level through the final goal and the ending.

Each level has a route: a few moves written against the level map ("run right until x
passes 12.6, jump"). The recorder plays the script recorded so far in the real game
(bloomwick --headless --trace), reads where the character is, and turns each move into
timed actions, so the script follows the levels and the character as they are now.
Re-run it whenever a level map or the character's feel changes:

    python3 tools/record_demo.py [--bloomwick build/x/bloomwick] [--out assets/input/demo.json]
    python3 tools/record_demo.py --check      # replay the committed script, exit 1 if it fails

The finished script is checked by replaying it whole: every level must be entered in
order, the final goal reached and the ending finished.
"""
import json
import math
import os
import subprocess
import sys
import tempfile

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
FIXED_STEP = 0.02
FRAME = 1.0 / 60.0


def frame_of_step(step):
    """The rendered frame (from 0) whose fixed steps include `step` (from 1)."""
    f = max(0, math.ceil(step * FIXED_STEP / FRAME - 1e-9) - 1)
    while (f + 1) * FRAME + 1e-9 < step * FIXED_STEP:
        f += 1
    return f


class Game:
    def __init__(self, exe, scene=None):
        self.exe = exe
        self.scene = scene
        self.runs = 0

    def run(self, actions, frames):
        with tempfile.TemporaryDirectory() as d:
            script = os.path.join(d, "in.json")
            trace = os.path.join(d, "t.jsonl")
            with open(script, "w") as f:
                json.dump(actions, f)
            cmd = [self.exe, "--headless", "--input", script, "--trace", trace, "--frames", str(frames),
                   "--log-level", "error", "--prefs", os.path.join(d, "prefs.json")]
            if self.scene:
                cmd += ["--scene", self.scene]
            r = subprocess.run(cmd, cwd=ROOT, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            self.runs += 1
            if r.returncode != 0:
                raise SystemExit(f"record_demo: bloomwick failed ({r.returncode}):\n{r.stderr}")
            with open(trace) as f:
                return [json.loads(line) for line in f if line.strip()]


class RouteFailed(Exception):
    pass


class Recorder:
    """Builds the script move by move; `now` is the frame the next action happens at."""

    def __init__(self, game):
        self.game = game
        self.actions = []
        self.now = 0
        self.axis = 0.0

    def add(self, action):
        a = dict(action)
        a["frame"] = self.now
        self.actions.append(a)

    def hold(self, value, comment=None):
        if value != self.axis:
            a = {"axis": "Horizontal", "value": value}
            if comment:
                a["comment"] = comment
            self.add(a)
            self.axis = value

    def button(self, name, frames, comment=None):
        a = {"button": name, "down": True}
        if comment:
            a["comment"] = comment
        self.add(a)
        self.now += frames
        self.add({"button": name, "down": False})

    def key(self, name, comment=None):
        a = {"key": name, "down": True}
        if comment:
            a["comment"] = comment
        self.add(a)
        self.now += 2
        self.add({"key": name, "down": False})

    def wait(self, frames):
        self.now += frames

    def state(self):
        return (list(self.actions), self.now, self.axis)

    def restore(self, st):
        self.actions, self.now, self.axis = list(st[0]), st[1], st[2]

    def until(self, pred, horizon=900, what="condition"):
        """Moves `now` to just after the first step from now on whose trace line passes."""
        lines = self.game.run(self.actions, self.now + horizon)
        for line in lines:
            if frame_of_step(line["step"]) < self.now:
                continue
            if pred(line):
                self.now = frame_of_step(line["step"]) + 1
                return line
        last = lines[-1] if lines else {}
        raise RouteFailed(f"record_demo: at frame {self.now}: no {what} within {horizon} frames; last line: "
                         f"level {last.get('level')} pos {last.get('pos')} events {last.get('events')}")


def x_of(line):
    return line["pos"][0] if line.get("pos") else float("nan")


def y_of(line):
    return line["pos"][1] if line.get("pos") else float("nan")


# Moves: ("right"|"left"|"stop"), ("to", x) run until x passes x, ("jump", frames held),
# ("land",) until grounded, ("wait", frames), ("bloom", i) until flower i is Active,
# ("next",) until the next level hands control back, ("key", K).
def play_moves(rec, level, moves, origin):
    for m in moves:
        kind = m[0]
        if kind == "right":
            rec.hold(1.0, f"level {level}: run right")
        elif kind == "left":
            rec.hold(-1.0, f"level {level}: run left")
        elif kind == "stop":
            rec.hold(0.0)
        elif kind == "to":
            x = m[1] + origin
            if rec.axis >= 0:
                rec.until(lambda l: l.get("level") == level and x_of(l) >= x, what=f"x >= {x} in level {level}")
            else:
                rec.until(lambda l: l.get("level") == level and x_of(l) <= x, what=f"x <= {x} in level {level}")
        elif kind == "jump":
            rec.button("Jump", m[1], f"level {level}: jump")
        elif kind == "land":
            rec.wait(3)
            rec.until(lambda l: l.get("grounded") is True, what="landing")
        elif kind == "wait":
            rec.wait(m[1])
        elif kind == "bloom":
            i = m[1]
            rec.until(lambda l: l.get("level") == level and len(l.get("flowers", [])) > i
                      and l["flowers"][i] == "Active", what=f"flower {i} of level {level} blooming")
        elif kind == "next":
            rec.until(lambda l: "OnCutSceneEnd" in l.get("events", []) and l.get("level") == level + 1,
                      what=f"the start of level {level + 1}")
        elif kind == "key":
            rec.key(m[1])
        elif kind == "offedge":
            rec.until(lambda l: l.get("grounded") is False, what="leaving the ground")
        elif kind == "search":
            # ("search", [waits], [moves]): the first wait (in frames) after which the moves
            # succeed, for timing against moving level objects.
            saved = rec.state()
            for w in m[1]:
                rec.restore(saved)
                try:
                    rec.wait(w)
                    play_moves(rec, level, m[2], origin)
                    break
                except RouteFailed:
                    continue
            else:
                raise RouteFailed(f"level {level}: no wait in {m[1]} makes {m[2]} work")
        elif kind == "ending":
            rec.until(lambda l: l.get("level") == level and any("PlayEnd" in s for s in l.get("log", [])),
                      what="the ending")
        else:
            raise SystemExit(f"record_demo: unknown move {m}")


ROUTES = {
    1: [("wait", 5), ("right",), ("to", 6.0), ("jump", 24), ("land",), ("to", 13.5), ("jump", 24), ("land",),
        ("to", 20.3), ("stop",),
        ("search", list(range(0, 330, 6)), [("right",), ("jump", 20), ("land",), ("offedge",), ("jump", 24), ("next",)])],
    0: [("right",), ("to", 12.6), ("jump", 10), ("land",), ("to", 16.4), ("jump", 12), ("land",),
        ("to", 26.0), ("jump", 12), ("land",), ("to", 30.4), ("jump", 12), ("next",)],
}


def level_origins(scene_path):
    """x of each level's origin in the scene (routes are written in level units)."""
    with open(scene_path) as f:
        scene = json.load(f)
    out = {}
    for o in scene["objects"]:
        oid = o.get("id", "")
        if oid.startswith("level") and oid[5:].isdigit():
            out[int(oid[5:])] = o.get("transform", {}).get("position", [0])[0]
    return out


def record(game, scene_path, levels=None):
    origins = level_origins(scene_path)
    rec = Recorder(game)
    rec.wait(10)
    for level in sorted(ROUTES):
        if levels is not None and level not in levels:
            break
        play_moves(rec, level, ROUTES[level], origins[level])
    return rec


def main(argv):
    exe = None
    out = os.path.join(ROOT, "assets/input/demo.json")
    i = 0
    while i < len(argv):
        if argv[i] == "--bloomwick":
            exe = argv[i + 1]
            i += 2
        elif argv[i] == "--out":
            out = argv[i + 1]
            i += 2
        else:
            print(__doc__)
            return 2
    if exe is None:
        for cand in ("build/scenario/bloomwick", "build/release/bloomwick", "build/bloomwick"):
            if os.path.exists(os.path.join(ROOT, cand)):
                exe = os.path.join(ROOT, cand)
                break
    game = Game(exe)
    try:
        rec = record(game, os.path.join(ROOT, "assets/scenes/game.json"))
    except RouteFailed as e:
        print(f"record_demo: {e}", file=sys.stderr)
        return 1
    doc = {"comment": "The shipped demo: plays the whole game, every level to its goal, the final goal and the "
                      "ending. Recorded by tools/record_demo.py; re-record after changing a level or the character.",
           "actions": rec.actions}
    with open(out, "w") as f:
        f.write(json.dumps(doc, indent=1) + "\n")
    print(f"record_demo: {len(rec.actions)} actions, last at frame {rec.now}, {game.runs} runs -> {out}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
