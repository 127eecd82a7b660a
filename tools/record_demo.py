#!/usr/bin/env python3
"""Records assets/input/demo.json, the input script that plays the shipped game from the
first level through the final goal and the ending.

Each level has a route, assets/input/routes/<map>.json: a few moves written against the
level map ("run right until x passes 12.6, jump"; docs/levels.md lists the moves). The
recorder plays the script recorded so far in the real game (bloomwick --headless --trace),
reads where the character is, and turns each move into timed actions, so the script
follows the levels and the character as they are now. Re-run it whenever a level map or
the character's feel changes:

    python3 tools/record_demo.py [--bloomwick build/x/bloomwick]   # assets/input/demo.json
    python3 tools/record_demo.py --level 02_the_climb # only check that level's route

The scenario tests do not replay the demo frame by frame: they drive the same routes
closed-loop (tests/support/route_driver.h). A level in assets/levels/game.json needs a
route file.
"""
import itertools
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


def candidates(v):
    """A number or a list of them: plain, {"around": x, "step": 0.25, "n": 4} (x first, then
    outwards), {"range": [from, to, by]}."""
    if isinstance(v, dict) and "around" in v:
        return around(v["around"], v.get("step", 0.25), v.get("n", 4))
    if isinstance(v, dict) and "range" in v:
        return list(range(*v["range"]))
    if isinstance(v, list):
        return list(v)
    return [v]


def bind(v, bound):
    """`v` with the "$name" strings of a "try" replaced by their values."""
    if isinstance(v, str) and v in bound:
        return bound[v]
    if isinstance(v, list):
        return [bind(e, bound) for e in v]
    return v


# The moves of a route file (docs/levels.md). Arguments that are numbers may also be
# "$name", a value bound by "try". tests/support/route_driver.h knows the same moves.
def play_moves(rec, level, moves, origin):
    for m in moves:
        kind = m[0]
        if kind == "comment":
            pass
        elif kind == "right":
            rec.hold(1.0, f"level {level}: run right")
        elif kind == "left":
            rec.hold(-1.0, f"level {level}: run left")
        elif kind == "walk":
            rec.hold(m[1], f"level {level}: walk")
        elif kind == "axis":
            if m[1] == "Horizontal":
                rec.hold(m[2], f"level {level}: walk")
            else:
                rec.add({"axis": m[1], "value": m[2], "comment": f"level {level}: {m[1]} {m[2]}"})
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
            # ["press", name] ... ["release", name], or ["press", name, frames]: a button held
            # across other moves, such as steering in the middle of a jump.
            rec.add({"button": m[1], "down": True, "comment": f"level {level}: press {m[1]}"})
            if len(m) > 2:
                rec.actions.append({"button": m[1], "down": False, "frame": rec.now + m[2]})
        elif kind == "release":
            rec.add({"button": m[1], "down": False})
        elif kind == "key":
            rec.key(m[1])
        elif kind == "expect":
            # ("expect", y): the last landing was at least this high (on the intended ledge).
            if rec.last is None or y_of(rec.last) < m[1] - 0.1:
                raise RouteFailed(f"level {level}: landed at {rec.last and rec.last.get('pos')}, below {m[1]}")
        elif kind == "hop":
            # ["hop", take-offs (x or [x, frames held]), y, frames held = 24]: the first
            # take-off whose jump lands at height y or above.
            saved = rec.state()
            hold = m[3] if len(m) > 3 else 24
            for c in candidates(m[1]):
                x, h = c if isinstance(c, list) else (c, hold)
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
            for w in candidates(m[1]):
                rec.restore(saved)
                try:
                    rec.wait(w)
                    play_moves(rec, level, m[2], origin)
                    break
                except RouteFailed:
                    continue
            else:
                raise RouteFailed(f"level {level}: no wait in {m[1]} makes {m[2]} work")
        elif kind == "try":
            # ["try", [[name, values], ...], moves]: the moves with "$name" bound to each
            # combination of values (the first name varies slowest), until one works.
            saved = rec.state()
            names = ["$" + p[0] for p in m[1]]
            for combo in itertools.product(*[candidates(p[1]) for p in m[1]]):
                rec.restore(saved)
                try:
                    play_moves(rec, level, bind(m[2], dict(zip(names, combo))), origin)
                    break
                except RouteFailed:
                    continue
            else:
                raise RouteFailed(f"level {level}: no combination of {m[1]} works")
        elif kind == "module":
            # ["module", name]: until that ability module runs ("" for the default movement).
            rec.until(lambda l: (l.get("module") or "") == m[1], what=f"module {m[1]!r}", level=level)
        elif kind == "climb":
            # ["climb", v]: the vertical stick at v until changed.
            rec.add({"axis": "Vertical", "value": m[1], "comment": f"level {level}: climb {m[1]}"})
        elif kind == "above":
            # ["above", y]: until the character's centre is at least y high.
            rec.until(lambda l: y_of(l) >= m[1], what=f"y >= {m[1]}", level=level)
        elif kind == "wall":
            # ["wall"]: until the character touches a wall in the air.
            rec.until(lambda l: l.get("grounded") is False and l.get("wallCount", 0) > 1,
                      what="touching a wall in the air", level=level)
        elif kind == "ending":
            # The final goal's last hand-back restarts the level at the goal and starts the
            # ending; the script then lets the ending play out.
            rec.until(lambda l: l.get("level") == level and "OnLevelStart" in l.get("events", []),
                      horizon=1800, what="the ending")
            rec.wait(m[1] if len(m) > 1 else 0)
        else:
            raise SystemExit(f"record_demo: level {level}: unknown move {m}")


def around(x, step=0.25, n=4):
    """Take-off points near x, nearest first."""
    out = [x]
    for i in range(1, n + 1):
        out += [x + i * step, x - i * step]
    return out


def load_route(name):
    path = os.path.join(ROOT, "assets/input/routes", name + ".json")
    try:
        with open(path) as f:
            route = json.load(f)
        moves = route["moves"]
    except (OSError, ValueError, KeyError, TypeError) as e:
        raise SystemExit(f"record_demo: {os.path.relpath(path, ROOT)}: {e}")
    for i, m in enumerate(moves):
        if not isinstance(m, list) or not m or not isinstance(m[0], str):
            raise SystemExit(f"record_demo: {os.path.relpath(path, ROOT)}: move {i}: expected [\"name\", ...], got {m!r}")
    return moves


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


GOOD = {"Active", "Falling", "Reverting"}


def level_outcome(lines, level):
    """The flowers of `level` as they stood on its last step before the next level, and for
    each the step it first bloomed (None: never)."""
    last = None
    bloomed = {}
    for line in lines:
        if line.get("level") != level:
            continue
        flowers = line.get("flowers") or []
        for i, s in enumerate(flowers):
            if s == "Active" and i not in bloomed:
                bloomed[i] = line["step"]
        last = flowers
    return last or [], bloomed


def check_flowers(rec, level, name, final):
    """An ordinary level's route ends with all three flowers in bloom (a perfect score);
    the final level's flowers open its veils, so they bloom too."""
    lines = rec.game.run(rec.actions, rec.now)
    flowers, bloomed = level_outcome(lines, level)
    good = sum(1 for s in flowers if s in GOOD)
    when = ", ".join(f"{i}: {'step ' + str(bloomed[i]) if i in bloomed else 'never'}" for i in range(len(flowers)))
    if final:
        # The ending restarts the level: its flowers are asleep again by the last step.
        print(f"record_demo: {name}: flowers bloomed {when}")
        return
    print(f"record_demo: {name}: {good} of {len(flowers)} flowers in bloom at the goal {flowers} (bloomed {when})")
    if not final and (len(flowers) != 3 or good != 3):
        raise RouteFailed(f"{name}: the route reaches the goal with {good} of its flowers in bloom {flowers}")


def record(game, scene_path, maps, only=None):
    """The whole game, or with `only` one level from its start to its goal."""
    origins = level_origins(scene_path)
    rec = Recorder(game)
    rec.wait(10)
    for level, name in enumerate(maps):
        if only is not None and level != only:
            continue
        play_moves(rec, level, load_route(name), origins[level])
        check_flowers(rec, level, name, level == len(maps) - 1)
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
    i = 0
    while i < len(argv):
        if argv[i] == "--level" and i + 1 < len(argv):
            only = argv[i + 1]
            i += 2
        elif argv[i] == "--bloomwick" and i + 1 < len(argv):
            exe = argv[i + 1]
            i += 2
        else:
            print(__doc__)
            return 2
    if exe is None:
        for cand in ("build/scenario/bloomwick", "build/release/bloomwick", "build/dev/bloomwick", "build/bloomwick"):
            if os.path.exists(os.path.join(ROOT, cand)):
                exe = os.path.join(ROOT, cand)
                break
    if exe is None:
        print("record_demo: no bloomwick executable found; give --bloomwick PATH", file=sys.stderr)
        return 2
    maps = level_maps()
    missing = [m for m in maps if not os.path.exists(os.path.join(ROOT, "assets/input/routes", m + ".json"))]
    if missing:
        print(f"record_demo: no route for {', '.join(missing)} (assets/input/routes/<map>.json)", file=sys.stderr)
        return 1
    scene = os.path.join(ROOT, "assets/scenes/game.json")
    try:
        if only is None:
            game = Game(exe)
            rec = record(game, scene, maps)
            out = os.path.join(ROOT, "assets/input/demo.json")
            write_script(out, "The shipped demo: plays the whole game, every level to its goal, the final goal and "
                              "the ending. Recorded by tools/record_demo.py; re-record after changing a level or "
                              "the character.", sorted(rec.actions, key=lambda a: a["frame"]))
            print(f"record_demo: {len(rec.actions)} actions, last at frame {rec.now}, {game.runs} runs -> {out}")
        else:
            index = maps.index(only) if only in maps else int(only) if only.isdigit() else -1
            if not 0 <= index < len(maps):
                print(f"record_demo: no level {only} in assets/levels/game.json", file=sys.stderr)
                return 2
            with tempfile.TemporaryDirectory() as tmp:
                game = Game(exe, os.path.join(tmp, "level.json"))
                scene_starting_at(scene, index, game.scene)
                rec = record(game, scene, maps, only=index)
            print(f"record_demo: {maps[index]}: the route reaches its end ({len(rec.actions)} actions, {game.runs} runs)")
    except RouteFailed as e:
        print(f"record_demo: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
