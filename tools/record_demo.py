#!/usr/bin/env python3
"""Records assets/input/demo.json, the input script that plays the shipped game from the
first level through the final goal and the ending.

Each level has a route: a few moves written against the level map ("run right until x
passes 12.6, jump"). The recorder plays the script recorded so far in the real game
(bloomwick --headless --trace), reads where the character is, and turns each move into
timed actions, so the script follows the levels and the character as they are now.
Re-run it whenever a level map or the character's feel changes:

    python3 tools/record_demo.py [--bloomwick build/x/bloomwick]   # everything below
    python3 tools/record_demo.py --demo               # only assets/input/demo.json
    python3 tools/record_demo.py --level 02_the_climb # only that level's script

It writes the whole-game demo, assets/input/demo.json, and one script per level,
assets/input/levels/<map>.json, that plays the level from its start to its goal when the
game starts there (the level manager's firstLevel). tests/scenarios replays them all and
checks the trace: levels entered in order, scores stored, the ending finished.
A level in assets/levels/game.json needs a route here.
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
        self.last = None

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
        return (list(self.actions), self.now, self.axis, self.last)

    def restore(self, st):
        self.actions, self.now, self.axis, self.last = list(st[0]), st[1], st[2], st[3]

    def until(self, pred, horizon=900, what="condition", level=None):
        """Moves `now` to just after the first step from now on whose trace line passes.
        A restart of `level` on the way (a fall, a squish) fails the move."""
        lines = self.game.run(self.actions, self.now + horizon)
        for line in lines:
            if frame_of_step(line["step"]) < self.now:
                continue
            if level is not None and line.get("level") == level and "OnLevelStart" in line.get("events", []):
                raise RouteFailed(f"record_demo: at frame {self.now}: level {level} restarted "
                                  f"(step {line['step']}) before {what}")
            if pred(line):
                self.now = frame_of_step(line["step"]) + 1
                self.last = line
                return line
        last = lines[-1] if lines else {}
        raise RouteFailed(f"record_demo: at frame {self.now}: no {what} within {horizon} frames; last line: "
                         f"level {last.get('level')} pos {last.get('pos')} events {last.get('events')}")


def goal_started(line):
    return any("StartGoalAnim" in s for s in line.get("log", []))


def x_of(line):
    return line["pos"][0] if line.get("pos") else float("nan")


def y_of(line):
    return line["pos"][1] if line.get("pos") else float("nan")


# Moves: ("right"|"left"|"stop"), ("to", x) run until x passes x, ("jump", frames held),
# ("land",) until grounded, ("wait", frames), ("bloom", i) until flower i is Active,
# ("press", B) / ("release", B) a button held across the moves between,
# ("next",) until the next level hands control back, ("key", K).
def play_moves(rec, level, moves, origin):
    for m in moves:
        kind = m[0]
        if kind == "right":
            rec.hold(1.0, f"level {level}: run right")
        elif kind == "left":
            rec.hold(-1.0, f"level {level}: run left")
        elif kind == "walk":
            rec.hold(m[1], f"level {level}: walk")
        elif kind == "expectx":
            if rec.last is None or not (m[1] + origin <= x_of(rec.last) <= m[2] + origin):
                raise RouteFailed(f"level {level}: at {rec.last and rec.last.get('pos')}, not in [{m[1]}, {m[2]}]")
        elif kind == "still":
            # until the character stands still (after braking)
            rec.until(lambda l: l.get("grounded") is True and abs(l.get("vel", [1, 1])[0]) < 0.01,
                      what="standing still", level=level)
        elif kind == "stop":
            rec.hold(0.0)
        elif kind == "to":
            x = m[1] + origin
            # Reaching the goal on the way ends the move too: the rest of the level's moves
            # then only wait for the next level.
            sign = 1 if rec.axis >= 0 else -1
            rec.until(lambda l: goal_started(l) or (l.get("level") == level and sign * (x_of(l) - x) >= 0),
                      what=f"x {'>=' if sign > 0 else '<='} {x} in level {level}", level=level)
        elif kind == "jump":
            rec.button("Jump", m[1], f"level {level}: jump")
        elif kind == "land":
            rec.wait(3)
            rec.until(lambda l: l.get("grounded") is True, what="landing", level=level)
        elif kind == "wait":
            rec.wait(m[1])
        elif kind == "bloom":
            i = m[1]
            rec.until(lambda l: l.get("level") == level and len(l.get("flowers", [])) > i
                      and l["flowers"][i] == "Active", what=f"flower {i} of level {level} blooming", level=level)
        elif kind == "next":
            rec.until(lambda l: "OnCutSceneEnd" in l.get("events", []) and l.get("level") == level + 1,
                      what=f"the start of level {level + 1}", level=level)
        elif kind == "button":
            rec.button(m[1], m[2], f"level {level}: press {m[1]}")
        elif kind == "press":
            # ("press", name) ... ("release", name): a button held across other moves, such as
            # steering in the middle of a jump.
            rec.add({"button": m[1], "down": True, "comment": f"level {level}: press {m[1]}"})
        elif kind == "release":
            rec.add({"button": m[1], "down": False})
        elif kind == "key":
            rec.key(m[1])
        elif kind == "expect":
            # ("expect", y): the last landing was at least this high (on the intended ledge).
            if rec.last is None or y_of(rec.last) < m[1] - 0.1:
                raise RouteFailed(f"level {level}: landed at {rec.last and rec.last.get('pos')}, below {m[1]}")
        elif kind == "hop":
            # ("hop", [take-off x or (x, frames held), ...], y[, frames held]): the first
            # take-off whose jump lands at height y or above.
            saved = rec.state()
            hold = m[3] if len(m) > 3 else 24
            for c in m[1]:
                x, h = c if isinstance(c, tuple) else (c, hold)
                rec.restore(saved)
                try:
                    play_moves(rec, level, [("to", x), ("jump", h), ("land",), ("expect", m[2])], origin)
                    break
                except RouteFailed:
                    continue
            else:
                raise RouteFailed(f"level {level}: no take-off in {m[1]} lands at height {m[2]}")
        elif kind == "either":
            # ("either", [moves], [moves], ...): the first alternative that works.
            saved = rec.state()
            for alt in m[1:]:
                rec.restore(saved)
                try:
                    play_moves(rec, level, alt, origin)
                    break
                except RouteFailed:
                    continue
            else:
                raise RouteFailed(f"level {level}: none of {len(m) - 1} alternatives works")
        elif kind == "offedge":
            rec.until(lambda l: l.get("grounded") is False, what="leaving the ground", level=level)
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
            # The final goal's last hand-back restarts the level at the goal and starts the
            # ending; the script then lets the ending play out.
            rec.until(lambda l: l.get("level") == level and "OnLevelStart" in l.get("events", []),
                      horizon=1800, what="the ending")
            rec.wait(m[1] if len(m) > 1 else 0)
        else:
            raise SystemExit(f"record_demo: unknown move {m}")


def around(x, step=0.25, n=4):
    """Take-off points near x, nearest first."""
    out = [x]
    for i in range(1, n + 1):
        out += [x + i * step, x - i * step]
    return out


ROUTES = {
    # First Steps: the low step, the thorn pit, the two-step block, down to the goal.
    "01_first_steps": [("stop",), ("right",), ("hop", around(12.6), 4, 10), ("hop", around(16.4), 3, 12),
                       ("hop", around(26.0), 4, 12),
                       ("either", *[[("to", x), ("jump", 12), ("next",)] for x in around(30.4)])],
    # The Climb: onto the low platforms, ride the moving platform, up the stepping stone to
    # the high ledge (3 units up from the platform, then 1 more), off its end and down beside
    # the goal.
    "02_the_climb": [("stop",), ("wait", 5), ("right",), ("hop", around(6.0), 5), ("hop", around(13.5), 7),
                     ("to", 20.3), ("stop",),
                     ("search", list(range(0, 330, 10)),
                      [("right",), ("jump", 20), ("land",), ("expect", 8), ("stop",), ("to", 25.6), ("jump", 30),
                       ("right",), ("land",), ("expect", 11), ("stop",), ("wait", 10), ("right",), ("jump", 24),
                       ("land",), ("expect", 12), ("to", 38.5), ("left",), ("next",)])],
    # Long Leap: over the pillars and the pits after them, then from the last pillar up onto
    # the low platform and down onto the goal's ledge.
    "03_long_leap": [("stop",), ("wait", 5), ("right",),
                     ("hop", around(9.1, 0.15), 4, 6), ("hop", around(13.6, 0.1), 3),
                     ("hop", around(20.1, 0.15), 4, 6), ("hop", around(24.6, 0.1), 3),
                     ("hop", around(31.1, 0.15), 4, 6),
                     # low over the last pit, under the platform that hangs above it
                     ("hop", [(x, h) for h in (10, 8, 12, 14) for x in around(35.6, 0.1, 2)], 3),
                     ("hop", around(42.1, 0.15), 4, 6),
                     # Back to the open stretch at the left of the last pillar (1.5 units between the
                     # platforms above), jump, steer right on the way up onto the low platform, and
                     # down onto the goal's ledge.
                     ("stop",), ("still",),
                     ("either", *[[("walk", -0.35), ("to", x), ("stop",), ("still",), ("expectx", 43.6, 44.5),
                                   ("press", "Jump"), ("wait", w), ("right",), ("wait", 26 - w), ("release", "Jump"),
                                   ("land",), ("expect", 7), ("next",)]
                                  for x in (44.4, 44.3, 44.5) for w in (10, 8, 12)])],
    # Heart: wake each flower and wait for its veil to fade, over the hurdles, then hold
    # Jump in the heart and let the ending play.
    "04_heart": [("stop",), ("wait", 5), ("right",), ("to", 11.0), ("stop",), ("bloom", 0), ("wait", 200),
                 ("right",), ("hop", around(14.3), 4), ("to", 23.0), ("stop",), ("bloom", 1), ("wait", 200),
                 ("right",), ("to", 33.0), ("stop",), ("bloom", 2), ("wait", 200),
                 ("right",), ("hop", around(33.6), 4), ("to", 41.5), ("stop",),
                 ("wait", 40), ("button", "Jump", 10), ("ending", 2500)],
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


def scene_starting_at(scene_path, level, out_path):
    """The shipped scene with the level manager's firstLevel set: a level played on its own."""
    with open(scene_path) as f:
        scene = json.load(f)
    for o in scene["objects"]:
        for c in o.get("components", []):
            if c.get("type") == "InSceneLevelManager":
                c["firstLevel"] = level
    with open(out_path, "w") as f:
        json.dump(scene, f)


def record(game, scene_path, maps, only=None):
    """The whole game, or with `only` one level from its start to its goal."""
    origins = level_origins(scene_path)
    rec = Recorder(game)
    rec.wait(10)
    for level, name in enumerate(maps):
        if only is not None and level != only:
            continue
        play_moves(rec, level, ROUTES[name], origins[level])
    # A last action keeps a run without --frames going until the end of the recording.
    rec.add({"axis": "Horizontal", "value": 0.0, "comment": "end of the recording"})
    return rec


def write_script(path, comment, actions):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    lines = ",\n".join("  " + json.dumps(a, ensure_ascii=False) for a in actions)
    with open(path, "w") as f:
        f.write("{\n \"comment\": " + json.dumps(comment, ensure_ascii=False) + ",\n \"actions\": [\n" + lines + "\n ]\n}\n")


def level_maps():
    with open(os.path.join(ROOT, "assets/levels/game.json")) as f:
        return json.load(f)["levels"]


def main(argv):
    exe = None
    only = None
    demo = True
    levels = True
    i = 0
    while i < len(argv):
        if argv[i] == "--level" and i + 1 < len(argv):
            only = argv[i + 1]
            demo = False
            i += 2
        elif argv[i] == "--demo":
            levels = False
            i += 1
        elif argv[i] == "--bloomwick" and i + 1 < len(argv):
            exe = argv[i + 1]
            i += 2
        else:
            print(__doc__)
            return 2
    if exe is None:
        for cand in ("build/scenario/bloomwick", "build/release/bloomwick", "build/bloomwick"):
            if os.path.exists(os.path.join(ROOT, cand)):
                exe = os.path.join(ROOT, cand)
                break
    if exe is None:
        print("record_demo: no bloomwick executable found; give --bloomwick PATH", file=sys.stderr)
        return 2
    maps = level_maps()
    missing = [m for m in maps if m not in ROUTES]
    if missing:
        print(f"record_demo: no route for {', '.join(missing)}", file=sys.stderr)
        return 1
    scene = os.path.join(ROOT, "assets/scenes/game.json")
    try:
        if demo:
            game = Game(exe)
            rec = record(game, scene, maps)
            out = os.path.join(ROOT, "assets/input/demo.json")
            write_script(out, "The shipped demo: plays the whole game, every level to its goal, the final goal and "
                              "the ending. Recorded by tools/record_demo.py; re-record after changing a level or "
                              "the character.", rec.actions)
            print(f"record_demo: {len(rec.actions)} actions, last at frame {rec.now}, {game.runs} runs -> {out}")
        if levels:
            for index, name in enumerate(maps):
                if only is not None and only not in (name, str(index)):
                    continue
                with tempfile.TemporaryDirectory() as tmp:
                    game = Game(exe, os.path.join(tmp, "level.json"))
                    scene_starting_at(scene, index, game.scene)
                    rec = record(game, scene, maps, only=index)
                out = os.path.join(ROOT, "assets/input/levels", name + ".json")
                write_script(out, f"Plays the level {name} from its start to its goal when the game starts there "
                                  "(the level manager's firstLevel). Recorded by tools/record_demo.py.", rec.actions)
                print(f"record_demo: {name}: {len(rec.actions)} actions, {game.runs} runs -> {out}")
    except RouteFailed as e:
        print(f"record_demo: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
