#!/usr/bin/env python3
"""Builds the shipped scene (assets/scenes/game.json) from the level sources.

The sources live under assets/levels/ (docs/levels.md describes them):
  game.json           settings, the level order and the level object's components
  maps/<name>.txt     one level each: a header, an ASCII-art map and its side sections
                      (links: through markers, settings: of placed objects, turns:)
  legend/*.json       glyph -> object template, one file per subsystem
  overlays/*.json     extra objects placed into levels by level name, per subsystem
  objects/*.json      scene objects outside the levels (character, managers, lights)
  templates/*.json    run-time templates merged into the scene's "templates"

Usage: tools/levelgen.py [--root DIR] [--out FILE] [--check]
  --root   the project root (default: the folder above this script)
  --out    where to write (default: the "output" of assets/levels/game.json)
  --check  compare with the output file instead of writing; exit 1 when they differ

Only the Python standard library is used. Errors name the file (and line) and exit 2.
"""

import copy
import json
import math
import os
import re
import sys


class SourceError(Exception):
    pass


def fail(where, msg):
    raise SourceError(f"{where}: {msg}")


def load_json(path):
    try:
        with open(path, encoding="utf-8") as f:
            return json.load(f)
    except FileNotFoundError:
        fail(path, "file not found")
    except json.JSONDecodeError as e:
        fail(f"{path}:{e.lineno}", f"malformed JSON: {e.msg}")


def json_files(folder):
    if not os.path.isdir(folder):
        return []
    return sorted(os.path.join(folder, n) for n in os.listdir(folder) if n.endswith(".json"))


def rel(root, path):
    return os.path.relpath(path, root)


# ---------------------------------------------------------------- maps

HEADER_KEYS = {
    "name", "origin", "cell", "background", "mainLight", "halfLight", "canSplit", "autoNextLevel",
    "flowerFallTime", "useFlowerLight", "comment",
}


def parse_color(text, where):
    t = text.strip()
    if re.fullmatch(r"#[0-9a-fA-F]{6}([0-9a-fA-F]{2})?", t):
        return t.lower()
    fail(where, f"expected a colour #rrggbb or #rrggbbaa, got \"{text}\"")


def parse_bool(text, where):
    t = text.strip().lower()
    if t in ("true", "yes", "1"):
        return True
    if t in ("false", "no", "0"):
        return False
    fail(where, f"expected true or false, got \"{text}\"")


def parse_number(text, where):
    try:
        v = float(text)
    except ValueError:
        fail(where, f"expected a number, got \"{text}\"")
    if v != v or abs(v) > 1e6:
        fail(where, f"expected a finite number, got \"{text}\"")
    return int(v) if v == int(v) else v


SIDE_SECTIONS = ("links", "settings", "turns")


def parse_map(path, shown, sections=None):
    """Returns the header ({key: (value, where)}) and the map rows ([(line number, text)]).
    The side sections after the map (a line "links:", "settings:" or "turns:" ends the map)
    go into `sections` as {name: [(line number, text)]}."""
    header = {}
    rows = []
    in_map = False
    map_line = 0
    current = None
    side = {} if sections is None else sections
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    for n, raw in enumerate(lines, 1):
        line = raw.rstrip("\r")
        where = f"{shown}:{n}"
        if in_map:
            s = line.rstrip()
            if s.endswith(":") and s[:-1] in SIDE_SECTIONS:
                if s[:-1] in side:
                    fail(where, f"the section \"{s}\" is given twice")
                current = side.setdefault(s[:-1], [])
                continue
            if current is not None:
                if s.strip() and not s.lstrip().startswith("#"):
                    current.append((n, s))
                continue
            rows.append((n, s))
            continue
        s = line.strip()
        if not s or s.startswith("#"):
            continue
        if s == "map:":
            in_map = True
            map_line = n
            continue
        if ":" not in s:
            fail(where, "expected \"key: value\" or \"map:\"")
        key, value = (p.strip() for p in s.split(":", 1))
        if key not in HEADER_KEYS:
            fail(where, f"unknown header key \"{key}\" (known: {', '.join(sorted(HEADER_KEYS))})")
        if key in header:
            fail(where, f"header key \"{key}\" given twice")
        header[key] = (value, where)
    if not in_map:
        fail(shown, "no \"map:\" line")
    while rows and not rows[-1][1]:
        rows.pop()
    while rows and not rows[0][1]:
        rows.pop(0)
    if not rows:
        fail(f"{shown}:{map_line}", "the map is empty")
    if "name" not in header or not header["name"][0]:
        fail(shown, "the header needs a \"name\"")
    return header, rows


# ---------------------------------------------------------------- placeholders

def substitute(value, env, where):
    """Replaces placeholders in a template: "$w" -> number, "~x" ids -> local ids."""
    if isinstance(value, dict):
        out = {}
        for k, v in value.items():
            if k in ("id", "ref") and isinstance(v, str):
                out[k] = local_id(v, env, where)
            else:
                out[k] = substitute(v, env, where)
        return out
    if isinstance(value, list):
        return [substitute(v, env, where) for v in value]
    if isinstance(value, str) and value.startswith("$"):
        key = value[1:]
        if key in env["vars"]:
            return copy.deepcopy(env["vars"][key])
        if key.startswith("optional:"):
            return {"$optional": key.split(":", 1)[1]}
        if key.startswith("level:") or key.startswith("start:"):
            kind, name = key.split(":", 1)
            ids = env["levelIds"]
            if name not in ids:
                fail(where, f"\"{value}\": no level named \"{name}\"")
            return {"ref": ids[name] + (".start" if kind == "start" else "")}
        fail(where, f"unknown placeholder \"{value}\"")
    return value


def local_id(v, env, where):
    if v.startswith("?"):
        return "?" + local_id(v[1:], env, where)
    if v.startswith("~"):
        prefix = env["vars"].get("id")
        if not prefix:
            fail(where, f"local id \"{v}\" outside a placed object")
        return f"{prefix}.{v[1:]}"
    if v.startswith("$level:") and "." in v:
        # "$level:Name.part": an object inside that level, whatever its index.
        name, part = v[len("$level:"):].split(".", 1)
        if name not in env["levelIds"]:
            fail(where, f"\"{v}\": no level named \"{name}\"")
        return f"{env['levelIds'][name]}.{part}"
    if v.startswith("$"):
        r = substitute(v, env, where)
        if isinstance(r, dict) and "ref" in r:
            return r["ref"]
        if not isinstance(r, str):
            fail(where, f"\"{v}\" does not name an object")
        return r
    return v


def ground_glyphs(legend):
    g = sorted(k for k, e in legend.items() if e.get("ground"))
    return " or ".join(f"\"{k}\"" for k in g) if g else "no glyph is ground"


def legend_start_offset(legend):
    for e in legend.values():
        if e.get("marker") == "start":
            return e.get("offset", [0.5, 0.5])
    return [0.5, 0.5]


def slug(name):
    s = re.sub(r"[^A-Za-z0-9]+", "_", name).strip("_").lower()
    return s or "obj"


def fmt(v):
    """Rounds world coordinates so the output does not carry float noise."""
    r = round(float(v), 4)
    return int(r) if r == int(r) else r


# ---------------------------------------------------------------- field paths

OBJECT_KEYS = ("transform", "name", "tag", "layer", "active")
COMPONENT_RE = re.compile(r"([A-Za-z_][A-Za-z0-9_]*)(?:\[(\d+)\])?$")


def field_slot(obj, path, where, oid=None):
    """The container and key that a field path names inside a placed object:
    "transform.scale", "components.Ladder.m_Height", "Ladder.m_Height" (a component of the
    object), "BoxCollider[1].size" (its second BoxCollider), "~light.Light2D.range" (a part
    of the object by its local id). Missing dictionaries on the way are made."""
    if not isinstance(path, str) or not path or any(not p for p in path.split(".")):
        fail(where, f"field path {json.dumps(path)}: expected names joined by \".\"")
    parts = path.split(".")
    node = obj
    if parts[0].startswith("~"):
        want = {parts[0], f"{oid}.{parts[0][1:]}"} if oid else {parts[0]}
        node = find_part(obj, want)
        if node is None:
            fail(where, f"field path \"{path}\": the object has no part with local id \"{parts[0]}\"")
        parts = parts[1:]
        if not parts:
            fail(where, f"field path \"{path}\" names a part, not a field")
    types = [c.get("type") for c in node.get("components", []) if isinstance(c, dict)]
    head = parts[0]
    if head == "components" and len(parts) == 1:
        fail(where, f"field path \"{path}\": expected a component type after \"components\"")
    m = COMPONENT_RE.match(parts[1]) if head == "components" and len(parts) > 1 else COMPONENT_RE.match(head)
    if head == "components" or (head not in OBJECT_KEYS and m and m.group(1) in types):
        if head == "components":
            parts = parts[1:]
        if not m:
            fail(where, f"field path \"{path}\": expected a component type after \"components\"")
        kind, nth = m.group(1), int(m.group(2) or 0)
        found = [c for c in node.get("components", []) if isinstance(c, dict) and c.get("type") == kind]
        if len(found) <= nth:
            have = ", ".join(t for t in types if t) or "none"
            fail(where, f"field path \"{path}\": the object has no {'' if nth == 0 else f'[{nth}] of '}component "
                        f"{kind} (its components: {have})")
        node = found[nth]
        parts = parts[1:]
        if not parts:
            fail(where, f"field path \"{path}\" names a component, not a field")
    elif head not in OBJECT_KEYS:
        fail(where, f"field path \"{path}\": \"{head}\" is neither an object key ({', '.join(OBJECT_KEYS)}) "
                    f"nor a component of the object ({', '.join(t for t in types if t) or 'it has none'})")
    for k in parts[:-1]:
        if isinstance(node, list):
            if not k.isdigit() or int(k) >= len(node):
                fail(where, f"field path \"{path}\": \"{k}\" is no index of a list of {len(node)}")
            node = node[int(k)]
        elif isinstance(node, dict):
            if k.isdigit() and k not in node:
                fail(where, f"field path \"{path}\": \"{k}\" indexes a list that the template does not hold")
            node = node.setdefault(k, {})
        else:
            fail(where, f"field path \"{path}\": \"{k}\" is inside a value that is not an object")
    key = parts[-1]
    if isinstance(node, list):
        if not key.isdigit() or int(key) >= len(node):
            fail(where, f"field path \"{path}\": \"{key}\" is no index of a list of {len(node)}")
        return node, int(key)
    if not isinstance(node, dict):
        fail(where, f"field path \"{path}\": \"{key}\" is inside a value that is not an object")
    if key.isdigit() and key not in node:
        fail(where, f"field path \"{path}\": \"{key}\" indexes a list that the template does not hold")
    return node, key


def find_part(obj, ids):
    if obj.get("id") in ids:
        return obj
    for ch in obj.get("children", []) or []:
        if isinstance(ch, dict):
            hit = find_part(ch, ids)
            if hit is not None:
                return hit
    return None


def set_field(obj, path, value, where, oid=None):
    node, key = field_slot(obj, path, where, oid)
    node[key] = copy.deepcopy(value)


def set_size(obj, path, size, where, oid=None):
    """A size goes into the first two items of a vector the template already holds (so a
    box keeps its depth), or becomes [w, h]."""
    node, key = field_slot(obj, path, where, oid)
    old = node[key] if (isinstance(node, list) and isinstance(key, int)) or key in node else None
    node[key] = list(size) + old[2:] if isinstance(old, list) and len(old) >= 2 else list(size)


def path_list(v):
    return [v] if isinstance(v, str) else list(v)


FORMS = ("cell", "merge", "run", "rect", "path")
# Which forms may send their measures and points into fields.
FIELD_KEYS = {
    "size": ("cell", "merge", "run", "rect"),
    "width": ("cell", "merge", "run", "rect"),
    "height": ("cell", "merge", "run", "rect"),
    "length": ("run",),
    "points": ("cell", "run", "rect", "path"),
    "pointRefs": ("cell", "run", "rect", "path"),
    "refs": ("cell", "run", "rect", "path"),
}
LEGEND_KEYS = ("name", "solid", "ground", "object", "offset", "marker", "grounded", "comment", "form", "along",
               "count", "anchor", "anchorsAs", "at", "withObject", "levelComponents") + tuple(FIELD_KEYS)


def check_placeable(obj, where):
    """A template's own transform, if any, is an object with a position of numbers, which
    the generator adds to the place it gives the object."""
    if not isinstance(obj.get("name", ""), str):
        fail(where, "the template's \"name\" is a string")
    tr = obj.get("transform", {})
    pos = tr.get("position", [0, 0]) if isinstance(tr, dict) else None
    if not (isinstance(pos, list) and 2 <= len(pos) <= 3
            and all(isinstance(v, (int, float)) and not isinstance(v, bool) for v in pos)):
        fail(where, "the template's \"transform\" is an object whose \"position\" is [x, y] or [x, y, z]")


def is_marker(ch):
    return ch.isdigit() or ("a" <= ch <= "z")


TRAVEL_KEYS = ("durationKey", "speed", "wait", "pingPong")


def check_travel(t, gw):
    """A timed record target turns the points into a path mover's nodes: each point's
    record gets the time it takes to travel on (distance / speed) under "durationKey"."""
    if not any(k in t for k in TRAVEL_KEYS):
        return
    if not isinstance(t.get("durationKey"), str) or not t["durationKey"]:
        fail(gw, "a timed \"points\" target names the record field of its times in \"durationKey\"")
    sp = t.get("speed")
    if isinstance(sp, bool) or not isinstance(sp, (int, float)) or sp <= 0:
        fail(gw, "\"speed\" of a timed \"points\" target is a number of units per second above 0")
    w = t.get("wait", 0)
    if isinstance(w, bool) or not isinstance(w, (int, float)) or w < 0:
        fail(gw, "\"wait\" of a timed \"points\" target is a number of seconds, 0 or more")
    if t.get("pingPong", False) not in (True, False):
        fail(gw, "\"pingPong\" of a timed \"points\" target is true or false")


def travel_nodes(offs, t):
    """Nodes that travel through the points at a constant speed, there and back again
    (pingPong) or round in a loop, pausing "wait" seconds at each point: a pause is a
    node that stays where the one before arrived."""
    seq = list(offs)
    if t.get("pingPong", False) and len(seq) > 2:
        seq += seq[-2:0:-1]
    speed, wait = t["speed"], t.get("wait", 0)
    out = []
    for i, p in enumerate(seq):
        q = seq[(i + 1) % len(seq)]
        out.append((p, fmt(round(math.dist(p, q) / speed, 6))))
        if wait > 0:
            out.append((q, fmt(wait)))
    return out


def check_entry_forms(e, gw):
    """Checks the new keys of a legend entry against its form and its template; sets
    e["_form"] and e["_count"] (the least and most linked points, None for no limit)."""
    if not isinstance(e.get("name", ""), str):
        fail(gw, "\"name\" is a string")
    if isinstance(e.get("object"), dict):
        check_placeable(e["object"], f"{gw}: \"object\"")
    if isinstance(e.get("anchor"), dict):
        check_placeable(e["anchor"], f"{gw}: \"anchor\"")
    lc = e.get("levelComponents", [])
    if not (isinstance(lc, list) and all(isinstance(c, dict) and isinstance(c.get("type"), str) for c in lc)):
        fail(gw, "\"levelComponents\" lists components ({\"type\": ..., fields}) for the level object")
    off = e.get("offset", [0.5, 0.5])
    if not (isinstance(off, list) and len(off) == 2
            and all(isinstance(v, (int, float)) and not isinstance(v, bool) for v in off)):
        fail(gw, "\"offset\" is [x, y] in cells")
    form = e.get("form")
    if not isinstance(form, (str, type(None))) or (form is not None and form not in FORMS):
        fail(gw, f"unknown form \"{form}\" (known: {', '.join(FORMS)})")
    if e.get("solid"):
        if form not in (None, "merge"):
            fail(gw, f"\"solid\" means the form \"merge\", not \"{form}\"")
        form = "merge"
    form = form or "cell"
    if e.get("marker") and (form != "cell" or any(k in e for k in FIELD_KEYS)):
        fail(gw, "a marker has no form and no fields")
    e["_form"] = form
    if form == "run":
        if e.get("along") not in ("row", "column"):
            fail(gw, "a run goes \"along\": \"row\" or \"column\"")
    elif "along" in e:
        fail(gw, "\"along\" belongs to the form \"run\"")
    for k, forms in FIELD_KEYS.items():
        if k not in e:
            continue
        if form not in forms:
            fail(gw, f"\"{k}\" does not go with the form \"{form}\" (it goes with: {', '.join(forms)})")
        v = e[k]
        items = v if isinstance(v, list) else [v]
        if not items:
            fail(gw, f"\"{k}\" needs a field path")
        paths = []
        for t in items:
            if k == "refs" and isinstance(t, list) and t:
                paths += t
            elif k == "points" and isinstance(t, dict):
                if (not {"field", "key"} <= set(t) or not set(t) <= {"field", "key"} | set(TRAVEL_KEYS)
                        or not isinstance(t["key"], str) or not t["key"]):
                    fail(gw, "a \"points\" target is a field path or {\"field\": path, \"key\": name} (a list "
                             "of records, each with the point under that name), optionally timed by "
                             "\"durationKey\", \"speed\", \"wait\" and \"pingPong\"")
                check_travel(t, gw)
                paths.append(t["field"])
            else:
                paths.append(t)
        if k == "refs" and not isinstance(v, list):
            fail(gw, "\"refs\" lists one field path (or a list of them) per linked point")
        for p in paths:
            if not isinstance(p, str):
                fail(gw, f"\"{k}\": {json.dumps(p)} is not a field path")
            field_slot(copy.deepcopy(e["object"]), p, f"{gw}: \"{k}\"")
    linked = any(k in e for k in ("points", "pointRefs", "refs"))
    if form == "path" and not linked:
        fail(gw, "a path sends its points somewhere: give \"points\", \"pointRefs\" or \"refs\"")
    for k in ("count", "at", "withObject", "anchor", "anchorsAs"):
        if k in e and not linked:
            fail(gw, f"\"{k}\" belongs to an entry with linked points (\"points\", \"pointRefs\" or \"refs\")")
    if "at" in e and (form != "path" or e["at"] not in ("first", "centre")):
        fail(gw, "\"at\" (a path's own position) is \"first\" or \"centre\"")
    if "withObject" in e and (form == "path" or e["withObject"] not in (True, False) or "points" not in e):
        fail(gw, "\"withObject\" (true or false) puts a drawn object's own place first in its \"points\"")
    if "anchorsAs" in e and e["anchorsAs"] not in ("siblings", "children"):
        fail(gw, "\"anchorsAs\" is \"siblings\" or \"children\"")
    if ("anchor" in e or "anchorsAs" in e) and not ("refs" in e or "pointRefs" in e):
        fail(gw, "anchors are made for \"refs\" and \"pointRefs\" only")
    if "anchor" in e and not isinstance(e["anchor"], dict):
        fail(gw, "\"anchor\" is an object template")
    lo, hi = (2 if form == "path" else 0), None
    if "refs" in e:
        lo = hi = len(e["refs"])
    if "count" in e:
        c = e["count"]
        if isinstance(c, int) and not isinstance(c, bool) and c >= 0:
            lo = hi = c
        elif (isinstance(c, list) and len(c) == 2 and all(isinstance(v, int) and not isinstance(v, bool) for v in c)
              and 0 <= c[0] <= c[1]):
            lo, hi = c
        else:
            fail(gw, "\"count\" is a number of points or [least, most]")
        if "refs" in e and (lo, hi) != (len(e["refs"]),) * 2:
            fail(gw, f"\"count\" disagrees with the {len(e['refs'])} \"refs\"")
    if form == "path" and lo < 1:
        fail(gw, "a path has at least one point")
    e["_count"] = (lo, hi)


def count_text(lo, hi):
    if hi is None:
        return f"at least {lo}"
    return f"{lo}" if lo == hi else f"{lo} to {hi}"


# ---------------------------------------------------------------- merge

def merge_rects(cells, width, height, part_of=lambda c: None):
    """Greedy rectangle merge: at the first free cell (top to bottom, left to right),
    take the longest run along the row, then grow it downwards while the whole run is
    free. A box never joins columns of different parts (`part_of(column)`). Returns
    (col, row, w, h) with row 0 the top line."""
    free = [[(c, r) in cells for c in range(width)] for r in range(height)]
    out = []
    for r in range(height):
        for c in range(width):
            if not free[r][c]:
                continue
            w = 1
            while c + w < width and free[r][c + w] and part_of(c + w) == part_of(c):
                w += 1
            h = 1
            while r + h < height and all(free[r + h][c + i] for i in range(w)):
                h += 1
            for rr in range(r, r + h):
                for cc in range(c, c + w):
                    free[rr][cc] = False
            out.append((c, r, w, h))
    return out


# ---------------------------------------------------------------- level maps

def split_key(text, where):
    """"KEY: rest" -> (KEY, rest as written, the 1-based column where rest starts)."""
    idx = text.find(":")
    if idx <= 0 or not text[:idx].strip():
        fail(where, "expected \"key: ...\"")
    return text[:idx].strip(), text[idx + 1:], idx + 2


def tokens(text, base):
    """The words of `text` with their columns, up to a "#" word that starts a comment."""
    out = []
    for m in re.finditer(r"\S+", text):
        if m.group().startswith("#"):
            break
        out.append((m.group(), base + m.start()))
    return out


def parse_cell(key, where):
    m = re.fullmatch(r"(\d+)\s*,\s*(\d+)", key)
    return (int(m.group(1)), int(m.group(2))) if m else None


class LevelMap:
    """One map's cells, markers and turned sections."""

    def __init__(self, shown, rows, cell, width, height):
        self.shown, self.rows, self.cell, self.width, self.height = shown, rows, cell, width, height
        self.markers = {}  # marker -> (column, row, line number)
        self.used = set()
        self.turns = []  # (first column, angle, line number), left to right

    def cell_pos(self, c, r, off=(0.5, 0.5)):
        return fmt((c + off[0]) * self.cell), fmt((self.height - 1 - r + off[1]) * self.cell)

    def line_of(self, r):
        return self.rows[r][0]

    def glyph(self, c, r):
        row = self.rows[r][1]
        return row[c] if c < len(row) else " "

    def section_of(self, c):
        sec = None
        for i, (col, _, _) in enumerate(self.turns):
            if c >= col:
                sec = i
        return sec

    def read_turns(self, lines):
        """"turns:" lines: `KEY: ANGLE` turns everything from KEY's column rightwards (a
        marker, or a cell column,row) by ANGLE degrees about the vertical line at that
        column's left edge; a later turn turns on from the earlier one."""
        seen = {}
        for line_no, text in lines:
            where = f"{self.shown}:{line_no}"
            key, rest, base = split_key(text, where)
            if key in self.markers:
                col = self.markers[key][0]
                self.used.add(key)
            else:
                cell = parse_cell(key, where)
                if cell is None:
                    fail(where, f"column 1: \"{key}\" is neither a marker of the map nor a map cell (column,row)")
                col = cell[0]
                if col >= self.width:
                    fail(where, f"column 1: column {col} is outside the map ({self.width} columns)")
            toks = tokens(rest, base)
            if len(toks) != 1:
                fail(where, f"column {base}: expected one angle in degrees about the vertical axis")
            angle = parse_number(toks[0][0], f"{where}: column {toks[0][1]}")
            if col == 0:
                fail(where, "column 1: a turn at the map's first column turns the whole level; turn the level instead")
            if col in seen:
                fail(where, f"column 1: a second turn at map column {col} (the first is on line {seen[col]})")
            seen[col] = line_no
            self.turns.append((col, angle, line_no))
        self.turns.sort()

    def regions(self, ch, e, cells):
        """The boxes (column, row, w, h; row 0 the top line) that cover a glyph's cells, by its
        form, in map order. Nothing spans the edge of a turned section."""
        form = e["_form"]
        if form == "merge":
            return merge_rects(cells, self.width, self.height, self.section_of)
        out = []
        if form == "run":
            along_row = e["along"] == "row"
            for (c, r) in sorted(cells, key=lambda p: (p[1], p[0])):
                prev = (c - 1, r) if along_row else (c, r - 1)
                if prev in cells and self.section_of(prev[0]) == self.section_of(c):
                    continue
                n = 1
                while True:
                    nxt = (c + n, r) if along_row else (c, r + n)
                    if nxt not in cells or self.section_of(nxt[0]) != self.section_of(c):
                        break
                    n += 1
                out.append((c, r, n, 1) if along_row else (c, r, 1, n))
            return out
        # rect: each connected patch must fill its box
        left = set(cells)
        for (c, r) in sorted(cells, key=lambda p: (p[1], p[0])):
            if (c, r) not in left:
                continue
            patch, todo = set(), [(c, r)]
            while todo:
                q = todo.pop()
                if q not in left:
                    continue
                left.discard(q)
                patch.add(q)
                for d in ((1, 0), (-1, 0), (0, 1), (0, -1)):
                    n = (q[0] + d[0], q[1] + d[1])
                    if n in left and self.section_of(n[0]) == self.section_of(q[0]):
                        todo.append(n)
            c0, c1 = min(p[0] for p in patch), max(p[0] for p in patch)
            r0, r1 = min(p[1] for p in patch), max(p[1] for p in patch)
            for rr in range(r0, r1 + 1):
                for cc in range(c0, c1 + 1):
                    if (cc, rr) not in patch:
                        fail(f"{self.shown}:{self.line_of(r)}", f"column {c + 1}: the {e.get('name') or ch} \"{ch}\" "
                             f"starting here is not a rectangle: line {self.line_of(rr)}, column {cc + 1} inside "
                             f"its box is \"{self.glyph(cc, rr)}\"")
            out.append((c0, r0, c1 - c0 + 1, r1 - r0 + 1))
        return out

    def placed_at(self, cell, placed, where):
        c, r = cell
        if r >= self.height or c >= self.width:
            fail(where, f"map cell {c},{r} is outside the map ({self.width} columns, {self.height} rows; "
                        f"row 0 is the top line)")
        for p in placed:
            if p.entry and (c, r) in p.cells:
                return p
        fail(where, f"no object is drawn on map cell {c},{r} (line {self.line_of(r)}, column {c + 1}: "
                    f"\"{self.glyph(c, r)}\")")

    def check_markers_used(self):
        for m, (c, r, line_no) in sorted(self.markers.items(), key=lambda kv: kv[1][2:] + kv[1][:1]):
            if m not in self.used:
                fail(f"{self.shown}:{line_no}", f"column {c + 1}: marker \"{m}\" is used by no line of "
                                                f"\"links:\", \"settings:\" or \"turns:\"")

    def assemble(self, placed, lid, claim_id):
        """The level's children: objects of a turned section go into its object, placed
        relative to the section's turning line; each section sits in the one before."""
        nodes = {None: []}
        nodes.update({i: [] for i in range(len(self.turns))})

        def put(obj, sec):
            if sec is not None:
                pos = obj.setdefault("transform", {}).setdefault("position", [0, 0])
                pos[0] = fmt(pos[0] - self.turns[sec][0] * self.cell)
            nodes[sec].append(obj)

        for p in placed:
            put(p.obj, p.section)
            for a, sec in p.anchors:
                put(a, sec)
        for i in reversed(range(len(self.turns))):
            col, angle, line_no = self.turns[i]
            prev = self.turns[i - 1][0] if i > 0 else 0
            sid = f"{lid}.turn{i}"
            claim_id(sid, f"{self.shown}:{line_no}")
            nodes[i - 1 if i > 0 else None].append({
                "id": sid, "name": "Turned Section",
                "transform": {"position": [fmt((col - prev) * self.cell), 0], "rotation": [0, angle, 0]},
                "children": nodes[i]})
        return nodes[None]


class Placed:
    """An object the map places, with what it covers and the points linked to it."""

    def __init__(self, obj, entry, glyph, cells, section, where, w, h):
        self.obj, self.entry, self.glyph, self.cells, self.section = obj, entry, glyph, cells, section
        self.where, self.w, self.h = where, w, h
        self.points = None  # the markers of its link
        self.markers = None
        self.anchors = []  # (anchor object, section) placed beside it

    def write_measures(self):
        e, oid = self.entry, self.obj["id"]
        where = f"{e['_file']}: glyph \"{self.glyph}\""
        w, h = fmt(self.w), fmt(self.h)
        for p in path_list(e.get("size", [])):
            set_size(self.obj, p, [w, h], f"{where}: \"size\"", oid)
        length = w if e.get("along") == "row" else h
        for k, v in (("width", w), ("height", h), ("length", length)):
            for p in path_list(e.get(k, [])):
                set_field(self.obj, p, v, f"{where}: \"{k}\"", oid)

    def link(self, lv, points, where, gen):
        e, oid = self.entry, self.obj["id"]
        self.points = self.markers = list(points)
        lv.used.update(points)
        off = e.get("offset", [0.5, 0.5])
        pos = [lv.cell_pos(*lv.markers[m][:2], off) for m in points]
        secs = [lv.section_of(lv.markers[m][0]) for m in points]
        ox, oy = self.obj["transform"]["position"][:2]
        if "points" in e:
            if any(s != self.section for s in secs):
                fail(where, f"the points of {oid} lie in another turned section than the object, where offsets "
                            f"from it mean nothing; such links need \"refs\" or \"pointRefs\" (anchor objects)")
            offs = [[fmt(x - ox), fmt(y - oy), 0] for x, y in pos]
            if e.get("withObject"):
                offs.insert(0, [0, 0, 0])
            targets = e["points"]
            for t in [targets] if isinstance(targets, (str, dict)) else targets:
                if isinstance(t, str):
                    set_field(self.obj, t, offs, where, oid)
                    continue
                # Records: each point's record starts as a copy of the template's record of
                # that index (or its last one), so their other fields keep their values.
                node, key = field_slot(self.obj, t["field"], where, oid)
                old = node[key] if (isinstance(node, list) and isinstance(key, int)) or key in node else None
                given = [r for r in old if isinstance(r, dict)] if isinstance(old, list) else []
                if "durationKey" in t:
                    recs = [(o, {t["durationKey"]: d}) for o, d in travel_nodes(offs, t)]
                else:
                    recs = [(o, {}) for o in offs]
                node[key] = [dict(copy.deepcopy(given[min(i, len(given) - 1)]) if given else {},
                                  **{t["key"]: o}, **extra) for i, (o, extra) in enumerate(recs)]
        if "refs" not in e and "pointRefs" not in e:
            return
        nm = e.get("name") or e["object"].get("name") or "Object"
        as_children = e.get("anchorsAs") == "children"
        ids = []
        for i, ((x, y), sec) in enumerate(zip(pos, secs)):
            aid = f"{oid}.point{i}"
            gen.claim_id(aid, where)
            env = {"vars": {"id": aid, "x": x, "y": y, "cell": lv.cell}, "levelIds": gen.level_ids}
            a = substitute(e.get("anchor", {}), env, f"{e['_file']}: glyph \"{self.glyph}\": \"anchor\"")
            a["id"] = aid
            a.setdefault("name", f"{nm} Point")
            tr = a.setdefault("transform", {})
            if as_children:
                if sec != self.section:
                    fail(where, f"point {i + 1} of {oid} lies in another turned section than the object; anchors "
                                f"in other sections are placed beside it (\"anchorsAs\": \"siblings\")")
                x, y = x - ox, y - oy
            tp = tr.get("position", [0, 0])
            tr["position"] = [fmt(x + tp[0]), fmt(y + tp[1])] + list(tp[2:])
            if as_children:
                self.obj.setdefault("children", []).append(a)
            else:
                self.anchors.append((a, sec))
            ids.append(aid)
        for i, target in enumerate(e.get("refs", [])):
            for p in path_list(target):
                set_field(self.obj, p, {"ref": ids[i]}, where, oid)
        for p in path_list(e.get("pointRefs", [])):
            set_field(self.obj, p, [{"ref": a} for a in ids], where, oid)


# ---------------------------------------------------------------- generator

class Generator:
    def __init__(self, root):
        self.root = root
        self.base = os.path.join(root, "assets", "levels")
        self.ids = {}
        self.skipped = set()
        self.floating = []  # every floating grounded object of every level, reported together

    def shown(self, path):
        return rel(self.root, path)

    def claim_id(self, oid, where):
        if oid in self.ids:
            fail(where, f"duplicate id \"{oid}\" (first made by {self.ids[oid]})")
        self.ids[oid] = where

    def collect_ids(self, obj, where):
        if isinstance(obj, dict):
            if isinstance(obj.get("id"), str):
                self.claim_id(obj["id"], where)
            for ch in obj.get("children", []) or []:
                self.collect_ids(ch, where)

    def load_config(self):
        path = os.path.join(self.base, "game.json")
        cfg = load_json(path)
        where = self.shown(path)
        if not isinstance(cfg, dict):
            fail(where, "expected an object")
        for k in cfg:
            if k not in ("output", "settings", "levels", "levelGap", "level", "reservedGlyphs", "comment"):
                fail(where, f"unknown key \"{k}\"")
        if not isinstance(cfg.get("levels"), list) or not cfg["levels"]:
            fail(where, "\"levels\" must list the level maps in play order")
        for lf in cfg["levels"]:
            if not isinstance(lf, str) or not re.fullmatch(r"[A-Za-z0-9_\-]+", lf):
                fail(where, f"\"levels\": {json.dumps(lf)} is not a map's file name under maps/ (without \".txt\")")
            if cfg["levels"].count(lf) > 1:
                fail(where, f"\"levels\": \"{lf}\" is listed twice")
        gap = cfg.get("levelGap", 12)
        if not isinstance(gap, (int, float)) or isinstance(gap, bool) or not 0 <= gap <= 1e6:
            fail(where, "\"levelGap\" is a number of world units, 0 or more")
        if not isinstance(cfg.get("output", ""), str) or cfg.get("output") == "":
            fail(where, "\"output\" is the scene file's path")
        st = cfg.get("settings", {})
        if (not isinstance(st, dict) or not isinstance(st.get("layers", {}), dict)
                or not isinstance(st.get("tags", []), list)):
            fail(where, "\"settings\" is an object whose \"layers\" is {index: name} and \"tags\" a list")
        rg = cfg.get("reservedGlyphs", {})
        if not isinstance(rg, dict) or not all(isinstance(v, str) for v in rg.values()):
            fail(where, "\"reservedGlyphs\" is {glyph: what it will be}")
        lv = cfg.get("level", {})
        if not isinstance(lv, dict) or not isinstance(lv.get("components", []), list):
            fail(where, "\"level\" is {\"components\": [...]}, added to every level object")
        return cfg

    def load_legend(self):
        legend = {}
        for path in json_files(os.path.join(self.base, "legend")):
            where = self.shown(path)
            data = load_json(path)
            if not isinstance(data, dict) or not isinstance(data.get("glyphs"), dict):
                fail(where, "expected {\"glyphs\": {glyph: entry}}")
            for glyph, entry in data["glyphs"].items():
                gw = f"{where}: glyph \"{glyph}\""
                if len(glyph) != 1 or glyph in " .":
                    fail(gw, "a glyph is one character other than space and \".\" (they mean empty)")
                if is_marker(glyph):
                    fail(gw, "digits and lower-case letters are the maps' markers, not legend glyphs")
                if glyph in legend:
                    fail(gw, f"already defined in {legend[glyph]['_file']}")
                if not isinstance(entry, dict):
                    fail(gw, "expected an object")
                for k in entry:
                    if k not in LEGEND_KEYS:
                        fail(gw, f"unknown key \"{k}\"")
                marker = entry.get("marker")
                if marker not in (None, "start"):
                    fail(gw, f"unknown marker \"{marker}\" (known: start)")
                if marker is None and not isinstance(entry.get("object"), dict):
                    fail(gw, "needs an \"object\" template")
                for flag in ("solid", "ground", "grounded"):
                    if entry.get(flag) not in (None, True, False):
                        fail(gw, f"\"{flag}\" is true or false")
                if entry.get("grounded") and (entry.get("solid") or marker):
                    fail(gw, "only a placed object can be \"grounded\", not a solid glyph or a marker")
                if entry.get("grounded") and entry.get("form", "cell") != "cell":
                    fail(gw, "only a single-cell object can be \"grounded\"")
                e = dict(entry)
                check_entry_forms(e, gw)
                e["_file"] = where
                legend[glyph] = e
        return legend

    def load_overlays(self):
        out = []
        for path in json_files(os.path.join(self.base, "overlays")):
            where = self.shown(path)
            data = load_json(path)
            if not isinstance(data, dict) or not isinstance(data.get("levels"), dict):
                fail(where, "expected {\"levels\": {level name: [placements]}}")
            out.append((where, os.path.splitext(os.path.basename(path))[0], data["levels"]))
        return out

    def settings(self, cfg, extra):
        st = copy.deepcopy(cfg.get("settings", {}))
        layers = st.setdefault("layers", {})
        tags = st.setdefault("tags", [])
        for where, s in [(self.shown(os.path.join(self.base, "game.json")), {"layers": layers})] + extra:
            if not isinstance(s, dict):
                fail(where, "\"settings\" must be an object")
            for k, v in s.items():
                if k == "layers":
                    if not isinstance(v, dict) or not all(
                            i.isdigit() and int(i) < 32 and isinstance(n, str) for i, n in v.items()):
                        fail(where, "settings.layers is {\"index 0..31\": \"name\"}")
                    for idx, name in v.items():
                        if idx in layers and layers[idx] != name:
                            fail(where, f"layer {idx} is \"{layers[idx]}\" elsewhere, not \"{name}\"")
                        layers[idx] = name
                elif k == "tags":
                    if not isinstance(v, list) or not all(isinstance(t, str) for t in v):
                        fail(where, "settings.tags is a list of names")
                    for t in v:
                        if t not in tags:
                            tags.append(t)
                else:
                    fail(where, f"settings.{k}: only \"layers\" and \"tags\" can be added from here")
        st["layers"] = {k: layers[k] for k in sorted(layers, key=int)}
        return st

    def place(self, template, env, where):
        obj = substitute(template, env, where)
        obj["id"] = env["vars"]["id"]
        return obj

    def build_level(self, index, name_file, cfg, legend, overlays, origin_x):
        path = os.path.join(self.base, "maps", name_file + ".txt")
        shown = self.shown(path)
        if not os.path.isfile(path):
            fail(self.shown(os.path.join(self.base, "game.json")), f"level map {shown} not found")
        sections = {}
        header, rows = parse_map(path, shown, sections)
        name = header["name"][0]
        cell = parse_number(header["cell"][0], header["cell"][1]) if "cell" in header else 1
        if cell <= 0:
            fail(header["cell"][1], "the cell size must be positive")
        height = len(rows)
        width = max(len(r) for _, r in rows)
        if "origin" in header:
            parts = header["origin"][0].split()
            if len(parts) != 2:
                fail(header["origin"][1], "expected \"origin: x y\"")
            ox, oy = (parse_number(p, header["origin"][1]) for p in parts)
        else:
            ox, oy = origin_x, 0
        lid = f"level{index}"
        level = {"id": lid, "name": name, "transform": {"position": [fmt(ox), fmt(oy)]}}
        comp = {"type": "InSceneLevel", "m_StartPoint": {"ref": lid + ".start"}}
        if "background" in header:
            comp["BackGroundColor"] = parse_color(*header["background"])
        if "mainLight" in header:
            comp["MainLightColor"] = parse_color(*header["mainLight"])
        if "halfLight" in header:
            comp["needOverrideHalfLightColor"] = True
            comp["HalfLightColor"] = parse_color(*header["halfLight"])
        for key, field in (("canSplit", "canSplit"), ("autoNextLevel", "AutoNextLevel"), ("useFlowerLight", "UseFlowerLight")):
            if key in header:
                comp[field] = parse_bool(*header[key])
        if "flowerFallTime" in header:
            comp["FlowerFallTime"] = parse_number(*header["flowerFallTime"])
        components = [comp] + copy.deepcopy(cfg.get("level", {}).get("components", []))
        level["components"] = components

        lv = LevelMap(shown, rows, cell, width, height)

        base_vars = {"level": index, "levelName": name, "levelId": lid, "cell": cell, "w": cell, "h": cell,
                     "halfH": fmt(cell / 2), "quarterH": fmt(cell / 4)}
        reserved = cfg.get("reservedGlyphs", {})
        regions = {}  # glyph -> cells of the forms that cover several cells
        singles = []  # (column, row, line number, glyph) of single-cell objects, in map order
        counts = {}
        start = None
        grounded = []  # (column, row, line number, glyph) of objects that must stand on solid ground
        for r, (line_no, row) in enumerate(rows):
            for c, ch in enumerate(row):
                if ch in " .":
                    continue
                if ch not in legend:
                    if is_marker(ch):
                        if ch in lv.markers:
                            m = lv.markers[ch]
                            fail(f"{shown}:{line_no}", f"column {c + 1}: marker \"{ch}\" is already on line {m[2]}, "
                                                       f"column {m[0] + 1} (a marker names one cell of its map)")
                        lv.markers[ch] = (c, r, line_no)
                        continue
                    if ch in reserved:
                        self.skipped.add(ch)
                        continue
                    fail(f"{shown}:{line_no}", f"column {c + 1}: glyph \"{ch}\" is in no legend file")
                e = legend[ch]
                form = e["_form"]
                if e.get("marker") == "start":
                    if start:
                        fail(f"{shown}:{line_no}", f"a second start point (the first is on line {start[2]})")
                    start = (c, r, line_no)
                elif form == "path":
                    fail(f"{shown}:{line_no}", f"column {c + 1}: {e.get('name') or ch} \"{ch}\" is placed by a line "
                                               f"of \"links:\" through markers, not drawn in the map")
                elif form == "cell":
                    if e.get("grounded"):
                        grounded.append((c, r, line_no, ch))
                    singles.append((c, r, line_no, ch))
                else:
                    regions.setdefault(ch, set()).add((c, r))
        if not start:
            fail(shown, "the map has no start point (\"S\")")
        lv.read_turns(sections.get("turns", []))
        for (c, r, line_no, ch) in grounded:
            if not self.ground_at(rows, legend, c, r + 1):
                self.floating.append(f"{shown}:{line_no}: column {c + 1}: {legend[ch].get('name') or ch} \"{ch}\" "
                                     f"floats: the cell below it is not solid ground ({ground_glyphs(legend)})")

        placed = []  # Placed, in the order of the level's children
        for (c, r, line_no, ch) in singles:
            e = legend[ch]
            x, y = lv.cell_pos(c, r, e.get("offset", [0.5, 0.5]))
            where = f"{shown}:{line_no}: column {c + 1}"
            obj = self.glyph_object(e, ch, x, y, base_vars, counts, lid, where)
            placed.append(Placed(obj, e, ch, {(c, r)}, lv.section_of(c), where, cell, cell))
        sx, sy = lv.cell_pos(start[0], start[1], legend_start_offset(legend))
        placed.insert(0, Placed({"id": lid + ".start", "name": "Start Point", "transform": {"position": [sx, sy]}},
                                None, "S", set(), lv.section_of(start[0]), f"{shown}:{start[2]}", 0, 0))
        for ch in sorted(regions):
            e = legend[ch]
            for (c, r, w, h) in lv.regions(ch, e, regions[ch]):
                x = fmt((c + w / 2) * cell)
                y = fmt((height - r - h / 2) * cell)
                vars_ = dict(base_vars, w=fmt(w * cell), h=fmt(h * cell), halfH=fmt(h * cell / 2),
                             quarterH=fmt(h * cell / 4), x=x, y=y,
                             length=fmt((w if e.get("along") == "row" else h) * cell))
                where = (f"{shown}: glyph \"{ch}\"" if e["_form"] == "merge"
                         else f"{shown}:{rows[r][0]}: column {c + 1}")
                obj = self.glyph_object(e, ch, x, y, vars_, counts, lid, where)
                cells = {(cc, rr) for cc in range(c, c + w) for rr in range(r, r + h)}
                placed.append(Placed(obj, e, ch, cells, lv.section_of(c), where, w * cell, h * cell))
        for p in placed:
            if p.entry:
                p.write_measures()
        self.apply_links(lv, sections.get("links", []), legend, placed, base_vars, counts, lid)
        for p in placed:
            lo, hi = p.entry["_count"] if p.entry else (0, None)
            if p.points is None and lo > 0:
                fail(p.where, f"{p.entry.get('name') or p.glyph} \"{p.glyph}\" needs {count_text(lo, hi)} linked "
                              f"point(s): give it a line in \"links:\" keyed by one of its cells")
        self.apply_settings(lv, sections.get("settings", []), placed)
        lv.check_markers_used()
        for where, sub, levels in overlays:
            placements = levels.get(name)
            if placements is None:
                continue
            if not isinstance(placements, list):
                fail(f"{where}: level \"{name}\"", "expected a list of placements")
            for i, p in enumerate(placements):
                pw = f"{where}: level \"{name}\" [{i}]"
                obj = self.overlay_object(p, legend, base_vars, counts, lid, sub, i, cell, height, pw)
                sec = lv.section_of(int(p["cell"][0])) if "cell" in p else None
                placed.append(Placed(obj, None, None, set(), sec, pw, 0, 0))
                self.check_overlay_ground(p, legend, rows, cell, height, shown, pw)
        self.add_level_components(level, placed, legend, overlays, name, base_vars)
        level["children"] = lv.assemble(placed, lid, self.claim_id)
        return level, (ox + width * cell), name

    def add_level_components(self, level, placed, legend, overlays, name, base_vars):
        """Components a glyph needs on the level object that holds it (the root of a level
        that turns, say): added once per level, in the order the glyphs first appear,
        unless the level already has a component of that type."""
        glyphs = [p.glyph for p in placed if p.entry]
        for _, _, levels in overlays:
            glyphs += [q["glyph"] for q in levels.get(name, []) if isinstance(q, dict) and "glyph" in q]
        have = {c["type"] for c in level["components"]}
        env = {"vars": dict(base_vars, id=level["id"]), "levelIds": self.level_ids}
        for g in dict.fromkeys(glyphs):
            e = legend[g]
            for c in e.get("levelComponents", []):
                if c["type"] not in have:
                    have.add(c["type"])
                    level["components"].append(substitute(c, env, f"{e['_file']}: glyph \"{g}\": \"levelComponents\""))

    def apply_links(self, lv, lines, legend, placed, base_vars, counts, lid):
        """"links:" lines give objects their points: `Z: 1 a 2` makes a new object of the
        path glyph Z through markers 1, a and 2; `12,3: 7` gives the object drawn on map
        cell [12, 3] (column, row; row 0 the top line) the point at marker 7."""
        shown = lv.shown
        linked = {}
        for line_no, text in lines:
            where = f"{shown}:{line_no}"
            key, rest, rest_col = split_key(text, where)
            points = []
            for tok, col in tokens(rest, rest_col):
                if tok not in lv.markers:
                    fail(where, f"column {col}: no marker \"{tok}\" in the map (markers are single digits or "
                                f"lower-case letters drawn in the map)")
                points.append(tok)
            if not points:
                fail(where, f"column {rest_col}: a link lists the markers of its points")
            lw = f"{where}: column 1"
            if key in legend and legend[key]["_form"] == "path":
                e = legend[key]
                pos = [lv.cell_pos(*lv.markers[m][:2], e.get("offset", [0.5, 0.5])) for m in points]
                if e.get("at") == "centre":
                    xs, ys = [p[0] for p in pos], [p[1] for p in pos]
                    x, y = fmt((min(xs) + max(xs)) / 2), fmt((min(ys) + max(ys)) / 2)
                else:
                    x, y = pos[0]
                vars_ = dict(base_vars, x=x, y=y)
                obj = self.glyph_object(e, key, x, y, vars_, counts, lid, where)
                p = Placed(obj, e, key, set(), lv.section_of(lv.markers[points[0]][0]), where, lv.cell, lv.cell)
                placed.append(p)
            else:
                cell = parse_cell(key, lw)
                if cell is None:
                    if key in legend:
                        fail(lw, f"{legend[key].get('name') or key} \"{key}\" is no path glyph: key a drawn object's "
                                 f"link by one of its cells (column,row)")
                    fail(lw, f"\"{key}\" is neither a path glyph of a legend nor a map cell (column,row)")
                p = lv.placed_at(cell, placed, lw)
                if not any(k in p.entry for k in ("points", "pointRefs", "refs")):
                    fail(lw, f"{p.entry.get('name') or p.glyph} \"{p.glyph}\" takes no linked points (its legend "
                             f"entry gives no \"points\", \"pointRefs\" or \"refs\")")
                if id(p) in linked:
                    fail(lw, f"{p.obj['id']} is linked already on line {linked[id(p)]}")
            linked[id(p)] = line_no
            lo, hi = p.entry["_count"]
            if len(points) < lo or (hi is not None and len(points) > hi):
                fail(where, f"{p.entry.get('name') or p.glyph} \"{p.glyph}\" takes {count_text(lo, hi)} point(s), "
                            f"this link gives {len(points)}")
            p.link(lv, points, where, self)

    def apply_settings(self, lv, lines, placed):
        """"settings:" lines set fields of placed objects: `KEY: field.path = JSON value`,
        KEY a marker of the object's link or one of its map cells (column,row)."""
        for line_no, text in lines:
            where = f"{lv.shown}:{line_no}"
            key, rest, rest_col = split_key(text, where)
            if "=" not in rest:
                fail(where, f"column {rest_col}: expected \"field.path = value\"")
            fpath, value = rest.split("=", 1)
            value_col = rest_col + len(fpath) + 1 + (len(value) - len(value.lstrip()))
            fpath, value = fpath.strip(), value.strip()
            try:
                v, end = json.JSONDecoder().raw_decode(value)
            except json.JSONDecodeError as err:
                fail(where, f"column {value_col + err.colno - 1}: the value is not JSON ({err.msg}): {value}")
            tail = value[end:].strip()
            if tail and not tail.startswith("#"):
                fail(where, f"column {value_col + end + (len(value[end:]) - len(value[end:].lstrip()))}: "
                            f"more after the value (a comment starts with \"#\"): {tail}")
            if fpath == "transform" or fpath.startswith("transform.position"):
                fail(where, f"column {rest_col}: the map places the object; move its glyph or marker instead "
                            f"of setting its position")
            if key in lv.markers:
                owners = [p for p in placed if p.markers and key in p.markers]
                if not owners:
                    fail(where, f"column 1: marker \"{key}\" is a point of no linked object")
                if len(owners) > 1:
                    fail(where, f"column 1: marker \"{key}\" is a point of {len(owners)} objects "
                                f"({', '.join(p.obj['id'] for p in owners)}); key the setting by a cell")
                lv.used.add(key)
                p = owners[0]
            else:
                cell = parse_cell(key, f"{where}: column 1")
                if cell is None:
                    fail(where, f"column 1: \"{key}\" is neither a marker of the map nor a map cell (column,row)")
                p = lv.placed_at(cell, placed, f"{where}: column 1")
            set_field(p.obj, fpath, v, f"{where}: column {rest_col}", p.obj["id"])

    @staticmethod
    def ground_at(rows, legend, c, r):
        """Whether map cell (column c, row r; row 0 the top line) is ground to stand on."""
        if r < 0 or r >= len(rows) or c < 0:
            return False
        row = rows[r][1]
        return c < len(row) and row[c] in legend and bool(legend[row[c]].get("ground"))

    def check_overlay_ground(self, p, legend, rows, cell, height, shown, where):
        """A grounded glyph placed by an overlay stands on the map's solid ground too: the
        cell that holds its position needs a solid cell directly below."""
        g = p.get("glyph")
        if g is None or not legend[g].get("grounded"):
            return
        if "cell" in p:
            c, r = int(p["cell"][0]), int(p["cell"][1])
        else:
            c = int(p["at"][0] // cell)
            r = height - 1 - int(p["at"][1] // cell)
        if not self.ground_at(rows, legend, c, r + 1):
            self.floating.append(f"{where}: {legend[g].get('name') or g} \"{g}\" floats: map cell [{c}, {r + 1}] "
                                 f"of {shown} below it is not solid ground ({ground_glyphs(legend)})")

    def glyph_object(self, e, ch, x, y, vars_, counts, lid, where):
        nm = e.get("name") or e["object"].get("name") or "Object"
        key = slug(nm)
        n = counts.get(key, 0)
        counts[key] = n + 1
        oid = f"{lid}.{key}{n}"
        self.claim_id(oid, where)
        env = {"vars": dict(vars_, id=oid, x=vars_.get("x", x), y=vars_.get("y", y)), "levelIds": self.level_ids}
        obj = self.place(e["object"], env, where)
        obj.setdefault("name", nm)
        tr = obj.setdefault("transform", {})
        tr["position"] = [x, y] if "position" not in tr else [fmt(x + tr["position"][0]), fmt(y + tr["position"][1])] + tr["position"][2:]
        return obj

    def overlay_object(self, p, legend, vars_, counts, lid, sub, i, cell, height, where):
        if not isinstance(p, dict):
            fail(where, "expected an object")
        for k in p:
            if k not in ("at", "cell", "glyph", "object", "comment"):
                fail(where, f"unknown key \"{k}\"")
        if ("at" in p) == ("cell" in p):
            fail(where, "give exactly one of \"at\" (level units) or \"cell\" ([column, row], row 0 the map's top line)")
        pos = p.get("at") if "at" in p else p.get("cell")
        if not (isinstance(pos, list) and len(pos) == 2 and all(isinstance(v, (int, float)) for v in pos)):
            fail(where, "a position is [x, y]")
        if "cell" in p:
            x, y = fmt((pos[0] + 0.5) * cell), fmt((height - 1 - pos[1] + 0.5) * cell)
        else:
            x, y = fmt(pos[0]), fmt(pos[1])
        if ("glyph" in p) == ("object" in p):
            fail(where, "give exactly one of \"glyph\" or \"object\"")
        if "glyph" in p:
            g = p["glyph"]
            if not isinstance(g, str) or g not in legend or legend[g].get("marker") or legend[g]["_form"] != "cell":
                fail(where, f"glyph \"{g}\" is not a placeable legend glyph (a single-cell object)")
            if legend[g]["_count"][0] > 0:
                fail(where, f"glyph \"{g}\" needs linked points, which only a map gives: draw it in the map")
            e = legend[g]
            return self.glyph_object(e, g, x, y, vars_, counts, lid, where)
        if not isinstance(p["object"], dict):
            fail(where, "\"object\" is an object template")
        check_placeable(p["object"], f"{where}: \"object\"")
        e = {"object": p["object"], "name": p["object"].get("name") or f"{sub} {i}"}
        return self.glyph_object(e, None, x, y, vars_, counts, lid, where)

    def run(self):
        cfg = self.load_config()
        legend = self.load_legend()
        overlays = self.load_overlays()
        extra_settings = []
        objects_files = []
        for path in json_files(os.path.join(self.base, "objects")):
            where = self.shown(path)
            data = load_json(path)
            if not isinstance(data, dict):
                fail(where, "expected {\"objects\": [...]}")
            for k in data:
                if k not in ("objects", "settings", "comment"):
                    fail(where, f"unknown key \"{k}\"")
            if "settings" in data:
                extra_settings.append((where, data["settings"]))
            objects_files.append((where, data.get("objects", [])))
        for path in json_files(os.path.join(self.base, "legend")) + json_files(os.path.join(self.base, "templates")):
            data = load_json(path)
            if isinstance(data, dict) and "settings" in data:
                extra_settings.append((self.shown(path), data["settings"]))

        # Level names first, so objects may refer to "$level:Name" anywhere.
        self.level_ids = {}
        names = []
        for i, lf in enumerate(cfg["levels"]):
            path = os.path.join(self.base, "maps", f"{lf}.txt")
            if not os.path.isfile(path):
                fail(self.shown(os.path.join(self.base, "game.json")), f"level map {self.shown(path)} not found")
            header, _ = parse_map(path, self.shown(path))
            nm = header["name"][0]
            if nm in self.level_ids:
                fail(self.shown(path), f"level name \"{nm}\" is used twice")
            self.level_ids[nm] = f"level{i}"
            names.append(nm)
        for where, levels in [(w, lv) for w, _, lv in overlays]:
            for nm in levels:
                if nm not in self.level_ids:
                    fail(where, f"no level named \"{nm}\" (levels: {', '.join(names)})")

        level_objs = []
        gap = cfg.get("levelGap", 12)
        x = 0
        for i, lf in enumerate(cfg["levels"]):
            self.claim_id(f"level{i}", f"level {lf}")
            self.claim_id(f"level{i}.start", f"level {lf}")
            obj, right, _ = self.build_level(i, lf, cfg, legend, overlays, x)
            x = right + gap
            level_objs.append(obj)
        if self.floating:
            raise SourceError("\n".join(self.floating))

        env = {"vars": {"levels": [{"ref": f"level{i}", "component": "InSceneLevel"} for i in range(len(level_objs))],
                        "levelCount": len(level_objs)},
               "levelIds": self.level_ids}
        roots = []
        for where, objs in objects_files:
            if not isinstance(objs, list):
                fail(where, "\"objects\" must be a list")
            for o in objs:
                o = substitute(o, env, where)
                self.collect_ids(o, where)
                roots.append(o)

        templates = {}
        for path in json_files(os.path.join(self.base, "templates")):
            where = self.shown(path)
            data = load_json(path)
            if not isinstance(data, dict) or not isinstance(data.get("templates", {}), dict):
                fail(where, "expected {\"templates\": {name: object}}")
            for k in data:
                if k not in ("templates", "settings", "comment"):
                    fail(where, f"unknown key \"{k}\"")
            for name, t in data.get("templates", {}).items():
                if name in templates:
                    fail(where, f"template \"{name}\" is also defined in {templates[name][0]}")
                templates[name] = (where, substitute(t, env, where))

        scene_objects = resolve_optional(roots + level_objs, self.ids)
        templates = {k: (w, resolve_optional(t, self.ids)) for k, (w, t) in templates.items()}
        for ch in sorted(self.skipped):
            print(f"levelgen: note: glyph \"{ch}\" ({cfg['reservedGlyphs'][ch]}) has no legend yet; left out",
                  file=sys.stderr)
        scene = {
            "comment": "Generated by tools/levelgen.py from assets/levels/ (see docs/levels.md). Do not edit by hand.",
            "settings": self.settings(cfg, extra_settings),
            "objects": scene_objects,
        }
        if templates:
            scene["templates"] = {k: v for k, (_, v) in sorted(templates.items())}
        return cfg, scene


def resolve_optional(value, ids):
    """{"$optional": id} becomes a reference when that id exists, else null, so objects
    may point at things another subsystem has not added yet."""
    if isinstance(value, dict):
        if set(value) == {"$optional"}:
            return {"ref": value["$optional"]} if value["$optional"] in ids else None
        ref = value.get("ref")
        if isinstance(ref, str) and ref.startswith("?"):
            if ref[1:] not in ids:
                return None
            value = dict(value, ref=ref[1:])
        return {k: resolve_optional(v, ids) for k, v in value.items()}
    if isinstance(value, list):
        return [resolve_optional(v, ids) for v in value]
    return value


def dump(scene):
    # One object per line at depth <= 3 keeps diffs of the generated file readable.
    return json.dumps(scene, indent=1, ensure_ascii=False) + "\n"


def main(argv):
    root = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    out = None
    check = False
    i = 0
    while i < len(argv):
        a = argv[i]
        if a in ("--root", "--out") and i + 1 < len(argv):
            if a == "--root":
                root = argv[i + 1]
            else:
                out = argv[i + 1]
            i += 2
        elif a == "--check":
            check = True
            i += 1
        elif a in ("-h", "--help"):
            print(__doc__)
            return 0
        else:
            print(f"levelgen: unknown argument \"{a}\" (see --help)", file=sys.stderr)
            return 2
    try:
        gen = Generator(root)
        cfg, scene = gen.run()
    except SourceError as e:
        for line in str(e).split("\n"):
            print(f"levelgen: {line}", file=sys.stderr)
        return 2
    text = dump(scene)
    target = out or os.path.join(root, cfg.get("output", "assets/scenes/game.json"))
    if check:
        try:
            with open(target, encoding="utf-8") as f:
                old = f.read()
        except FileNotFoundError:
            old = None
        if old != text:
            print(f"levelgen: {target} is out of date; run tools/levelgen.py", file=sys.stderr)
            return 1
        return 0
    os.makedirs(os.path.dirname(os.path.abspath(target)), exist_ok=True)
    tmp = target + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(tmp, target)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
