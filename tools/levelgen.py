#!/usr/bin/env python3
"""Builds the shipped scene (assets/scenes/game.json) from the level sources.

The sources live under assets/levels/ (docs/levels.md describes them):
  game.json           settings, the level order and the level object's components
  maps/<name>.txt     one level each: a header and an ASCII-art map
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
    "flowerFallTime", "useFlowerLight", "depth", "comment",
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


def parse_map(path, shown):
    header = {}
    rows = []
    in_map = False
    map_line = 0
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    for n, raw in enumerate(lines, 1):
        line = raw.rstrip("\r")
        where = f"{shown}:{n}"
        if in_map:
            rows.append((n, line.rstrip()))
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


# ---------------------------------------------------------------- merge

def merge_rects(cells, width, height):
    """Greedy rectangle merge: at the first free cell (top to bottom, left to right),
    take the longest run along the row, then grow it downwards while the whole run is
    free. Returns (col, row, w, h) with row 0 the top line."""
    free = [[(c, r) in cells for c in range(width)] for r in range(height)]
    out = []
    for r in range(height):
        for c in range(width):
            if not free[r][c]:
                continue
            w = 1
            while c + w < width and free[r][c + w]:
                w += 1
            h = 1
            while r + h < height and all(free[r + h][c + i] for i in range(w)):
                h += 1
            for rr in range(r, r + h):
                for cc in range(c, c + w):
                    free[rr][cc] = False
            out.append((c, r, w, h))
    return out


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
                if glyph in legend:
                    fail(gw, f"already defined in {legend[glyph]['_file']}")
                if not isinstance(entry, dict):
                    fail(gw, "expected an object")
                for k in entry:
                    if k not in ("name", "solid", "ground", "object", "offset", "marker", "grounded", "comment"):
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
                e = dict(entry)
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
        for where, s in extra:
            if not isinstance(s, dict):
                fail(where, "\"settings\" must be an object")
            for k, v in s.items():
                if k == "layers":
                    for idx, name in v.items():
                        if idx in layers and layers[idx] != name:
                            fail(where, f"layer {idx} is \"{layers[idx]}\" elsewhere, not \"{name}\"")
                        layers[idx] = name
                elif k == "tags":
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
        header, rows = parse_map(path, shown)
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
        children = []

        def cell_pos(c, r, off=(0.5, 0.5)):
            return fmt((c + off[0]) * cell), fmt((height - 1 - r + off[1]) * cell)

        base_vars = {"level": index, "levelName": name, "levelId": lid, "cell": cell, "w": cell, "h": cell,
                     "halfH": fmt(cell / 2), "quarterH": fmt(cell / 4)}
        reserved = cfg.get("reservedGlyphs", {})
        solids = {}
        counts = {}
        start = None
        grounded = []  # (column, row, line number, glyph) of objects that must stand on solid ground
        for r, (line_no, row) in enumerate(rows):
            for c, ch in enumerate(row):
                if ch in " .":
                    continue
                if ch not in legend:
                    if ch in reserved:
                        self.skipped.add(ch)
                        continue
                    fail(f"{shown}:{line_no}", f"column {c + 1}: glyph \"{ch}\" is in no legend file")
                e = legend[ch]
                if e.get("marker") == "start":
                    if start:
                        fail(f"{shown}:{line_no}", f"a second start point (the first is on line {start[2]})")
                    start = (c, r, line_no)
                elif e.get("solid"):
                    solids.setdefault(ch, set()).add((c, r))
                else:
                    if e.get("grounded"):
                        grounded.append((c, r, line_no, ch))
                    off = e.get("offset", [0.5, 0.5])
                    x, y = cell_pos(c, r, off)
                    children.append(self.glyph_object(e, ch, x, y, base_vars, counts, lid, f"{shown}:{line_no}"))
        if not start:
            fail(shown, "the map has no start point (\"S\")")
        for (c, r, line_no, ch) in grounded:
            if not self.ground_at(rows, legend, c, r + 1):
                self.floating.append(f"{shown}:{line_no}: column {c + 1}: {legend[ch].get('name') or ch} \"{ch}\" "
                                     f"floats: the cell below it is not solid ground ({ground_glyphs(legend)})")
        sx, sy = cell_pos(start[0], start[1], legend_start_offset(legend))
        children.insert(0, {"id": lid + ".start", "name": "Start Point", "transform": {"position": [sx, sy]}})
        for ch in sorted(solids):
            e = legend[ch]
            for (c, r, w, h) in merge_rects(solids[ch], width, height):
                x = fmt((c + w / 2) * cell)
                y = fmt((height - r - h / 2) * cell)
                vars_ = dict(base_vars, w=fmt(w * cell), h=fmt(h * cell), halfH=fmt(h * cell / 2),
                             quarterH=fmt(h * cell / 4), x=x, y=y)
                children.append(self.glyph_object(e, ch, x, y, vars_, counts, lid, f"{shown}: glyph \"{ch}\""))
        for where, sub, levels in overlays:
            placements = levels.get(name)
            if placements is None:
                continue
            if not isinstance(placements, list):
                fail(f"{where}: level \"{name}\"", "expected a list of placements")
            for i, p in enumerate(placements):
                pw = f"{where}: level \"{name}\" [{i}]"
                children.append(self.overlay_object(p, legend, base_vars, counts, lid, sub, i, cell, height, pw))
                self.check_overlay_ground(p, legend, rows, cell, height, shown, pw)
        level["children"] = children
        return level, (ox + width * cell), name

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
            if g not in legend or legend[g].get("marker") or legend[g].get("solid"):
                fail(where, f"glyph \"{g}\" is not a placeable legend glyph")
            e = legend[g]
            return self.glyph_object(e, g, x, y, vars_, counts, lid, where)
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
