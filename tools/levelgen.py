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
  abilities.json      which ability modules each level grants (a LevelStartAbilityLock per level)

A level's map is ASCII (maps/<name>.txt) or a Tiled map (maps/<name>.tmj, with the legend's
tileset maps/legend.tsj); both give the same scene.

Usage: tools/levelgen.py [--root DIR] [--out FILE] [--check]
       tools/levelgen.py [--root DIR] --to-tiled LEVEL [--out FILE.tmj]
       tools/levelgen.py [--root DIR] --tileset
  --root      the project root (default: the folder above this script)
  --out       where to write (default: the "output" of assets/levels/game.json)
  --check     compare with the output file instead of writing; exit 1 when they differ
  --to-tiled  write the ASCII map maps/LEVEL.txt as a Tiled map: maps/LEVEL.tmj replaces it
              (with --out, the map goes there, its tileset beside it, and the sources stay)
  --tileset   rewrite the legend's tileset maps/legend.tsj (and legend.png) alone, after a
              legend gained a glyph; the tiles drawn in maps keep their numbers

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


class TextPlaces:
    """Where a line of an ASCII map is: "file:line", and ": column c" (from 1) in it."""

    def __init__(self, shown):
        self.shown = shown

    def at(self, line_no, col=None):
        return f"{self.shown}:{line_no}" + ("" if col is None else f": column {col}")

    def cell_text(self, line_no, c):
        return f"line {line_no}, column {c + 1}"

    def ref(self, line_no, col=None):
        """A place named inside a message about another one."""
        return f"line {line_no}" + ("" if col is None else f", column {col}")

    def link_key(self, key):
        return None


# ---------------------------------------------------------------- Tiled maps
#
# A level may be a Tiled map (maps/<name>.tmj, Tiled 1.8's JSON) instead of an ASCII map.
# It is read into the same rows and side sections as an ASCII map, so both forms of a
# level give the same scene:
#   tile layers       the map's cells; a tile's custom property "glyph" is its legend glyph
#                     (the tileset maps/legend.tsj holds one tile per glyph)
#   rectangle + glyph the cells under it hold that glyph (rectangles of the map notation);
#                     its other properties are settings of the object drawn there
#   rectangle         settings of the object drawn on the cell at its centre
#   polyline + glyph  a new object of that path glyph through the polyline's points
#   polyline          a link: its first point is on a drawn object, the others its points;
#                     a polyline's other properties are settings of its object
#   point + "angle"   a turn from the point's column on
#   map properties    the header (name, background, mainLight, ...)
# A setting's property name is its field path; a string value is JSON, as in "settings:".

TILED_FLAGS = 0xF0000000
TILED_ROW_BASE = 0  # a tile row r is "line" r + 1
TILED_LINE_BASE = 1_000_000  # side-section lines made from objects are numbered from here
MARKER_NAMES = "123456789abcdefghijklmnopqrstuvwxyz0"


class TiledPlaces:
    """Where a cell or an object of a Tiled map is: file, layer and object or cell."""

    def __init__(self, shown, default_layer):
        self.shown = shown
        self.default_layer = default_layer
        self.cell_where = {}  # (column, row) -> the layer or object that put its glyph there
        self.lines = {}  # side-section line number -> its object's place
        self.links = {}  # "@<n>" setting keys -> line number of their link

    def at(self, line_no, col=None):
        if line_no in self.lines:
            return self.lines[line_no]
        if col is None:
            return f"{self.shown}: layer \"{self.default_layer}\": row {line_no - 1}"
        return self.cell(col - 1, line_no - 1)

    def cell(self, c, r):
        owner = self.cell_where.get((c, r)) or f"layer \"{self.default_layer}\""
        return f"{self.shown}: {owner}: cell {c},{r}"

    def cell_text(self, line_no, c):
        return f"cell {c},{line_no - 1}"

    def ref(self, line_no, col=None):
        return self.at(line_no, col)

    def link_key(self, key):
        return self.links.get(key)


def tiled_props(owner, where):
    """A Tiled properties list as [(name, type, value)], in the order written."""
    props = owner.get("properties", [])
    if not isinstance(props, list):
        fail(where, "\"properties\" is a list of {\"name\", \"type\", \"value\"}")
    out = []
    for p in props:
        if not isinstance(p, dict) or not isinstance(p.get("name"), str) or "value" not in p:
            fail(where, "a property is {\"name\", \"type\", \"value\"}")
        out.append((p["name"], p.get("type", "string"), p["value"]))
    return out


def tiled_colour(value, where):
    """Tiled writes colours #aarrggbb; the levels write #rrggbb or #rrggbbaa."""
    if isinstance(value, str) and re.fullmatch(r"#[0-9a-fA-F]{8}", value):
        a, rgb = value[1:3].lower(), value[3:].lower()
        return f"#{rgb}" if a == "ff" else f"#{rgb}{a}"
    if isinstance(value, str) and re.fullmatch(r"#[0-9a-fA-F]{6}", value):
        return value.lower()
    fail(where, f"expected a colour, got {json.dumps(value)}")


def tiled_setting(name, kind, value, where):
    """A property as a setting's JSON value: numbers and booleans as they are, a colour as its
    text, a string as JSON."""
    if not re.fullmatch(r"[A-Za-z0-9_~\[\].]+", name):
        fail(where, f"property \"{name}\": a setting's name is its field path (such as TextLabel.text)")
    if kind in ("int", "float"):
        if not isinstance(value, (int, float)) or isinstance(value, bool):
            fail(where, f"property \"{name}\": expected a number")
        return value
    if kind == "bool":
        if not isinstance(value, bool):
            fail(where, f"property \"{name}\": expected true or false")
        return value
    if kind == "color":
        return tiled_colour(value, f"{where}: property \"{name}\"")
    if kind == "string":
        try:
            return json.loads(value)
        except (TypeError, json.JSONDecodeError) as err:
            msg = err.msg if isinstance(err, json.JSONDecodeError) else "not a string"
            fail(where, f"property \"{name}\": a string property holds a JSON value (text in quotes, such as "
                        f"\"\\\"Hello\\\"\"), and {json.dumps(value)} is not JSON ({msg})")
    fail(where, f"property \"{name}\": a {kind} property is no setting (use string, int, float, bool or color)")


def tiled_layer_cells(layer, width, height, where):
    """The gids of a finite tile layer, row by row (CSV or base64, uncompressed, zlib or gzip)."""
    if layer.get("width") != width or layer.get("height") != height:
        fail(where, f"the layer is {layer.get('width')}x{layer.get('height')} cells, the map {width}x{height}")
    if layer.get("offsetx", 0) or layer.get("offsety", 0):
        fail(where, "a tile layer with an offset would move its cells off the grid")
    data = layer.get("data")
    if layer.get("encoding") == "base64":
        import base64
        import zlib
        try:
            raw = base64.b64decode(data)
            comp = layer.get("compression", "")
            if comp in ("zlib", "gzip"):
                raw = zlib.decompress(raw, 47)  # 32 + 15: either header
            elif comp:
                fail(where, f"compression \"{comp}\" is not supported; save the map with CSV, or base64 with zlib "
                            f"or gzip")
        except (ValueError, TypeError, zlib.error) as err:
            fail(where, f"the layer's data does not decode ({err})")
        if len(raw) != 4 * width * height:
            fail(where, f"the layer's data holds {len(raw) // 4} cells, not {width * height}")
        data = [int.from_bytes(raw[i:i + 4], "little") for i in range(0, len(raw), 4)]
    if not (isinstance(data, list) and len(data) == width * height
            and all(isinstance(g, int) and not isinstance(g, bool) and g >= 0 for g in data)):
        fail(where, f"\"data\" is a list of {width * height} tile numbers")
    return data


def tiled_glyphs(data, path, shown):
    """gid -> glyph from the map's tilesets (external .tsj files or embedded ones)."""
    out = {}
    tilesets = data.get("tilesets", [])
    if not isinstance(tilesets, list):
        fail(shown, "\"tilesets\" is a list")
    for i, ts in enumerate(tilesets):
        tw = f"{shown}: tileset {i + 1}"
        if not isinstance(ts, dict) or not isinstance(ts.get("firstgid"), int):
            fail(tw, "a tileset is {\"firstgid\", \"source\"} or an embedded tileset")
        first = ts["firstgid"]
        if "source" in ts:
            src = os.path.normpath(os.path.join(os.path.dirname(path), str(ts["source"])))
            tw = f"{shown}: tileset \"{ts['source']}\""
            if not src.endswith((".tsj", ".json")):
                fail(tw, "the tileset is read in Tiled's JSON format: save it as .tsj")
            if not os.path.isfile(src):
                fail(tw, "file not found")
            ts = load_json(src)
            if not isinstance(ts, dict):
                fail(tw, "expected a tileset object")
        for t in ts.get("tiles", []) or []:
            if not isinstance(t, dict) or not isinstance(t.get("id"), int):
                fail(tw, "a tile is {\"id\", \"properties\"}")
            glyph = [v for n, _, v in tiled_props(t, f"{tw}: tile {t['id']}") if n == "glyph"]
            if glyph:
                g = glyph[0]
                if not isinstance(g, str) or len(g) != 1 or g in " ." or is_marker(g):
                    fail(f"{tw}: tile {t['id']}", f"property \"glyph\" is one legend glyph, not {json.dumps(g)}")
                out[first + t["id"]] = (g, tw)
    return out


def read_tiled(path, shown, sections=None):
    """Reads a Tiled map into the header, rows and side sections of the map notation."""
    data = load_json(path)
    side = {} if sections is None else sections
    if not isinstance(data, dict) or data.get("type", "map") != "map":
        fail(shown, "expected a Tiled map (a JSON object of \"type\": \"map\")")
    if data.get("orientation", "orthogonal") != "orthogonal":
        fail(shown, f"the map is {data.get('orientation')}; levels are orthogonal maps")
    if data.get("infinite"):
        fail(shown, "the map is infinite; a level is a finite map (Map > Map Properties > Infinite off)")
    width, height, tw, th = (data.get(k) for k in ("width", "height", "tilewidth", "tileheight"))
    if not all(isinstance(v, int) and not isinstance(v, bool) and v > 0 for v in (width, height, tw, th)):
        fail(shown, "\"width\", \"height\", \"tilewidth\" and \"tileheight\" are positive whole numbers")
    glyphs = tiled_glyphs(data, path, shown)

    header = {}
    for name, kind, value in tiled_props(data, f"{shown}: map properties"):
        pw = f"{shown}: map property \"{name}\""
        if name not in HEADER_KEYS:
            fail(pw, f"unknown level setting (known: {', '.join(sorted(HEADER_KEYS))})")
        if kind == "bool" and isinstance(value, bool):
            text = "true" if value else "false"
        elif kind == "color":
            text = tiled_colour(value, pw)
        elif kind in ("int", "float", "string") and isinstance(value, (str, int, float)) and not isinstance(value, bool):
            text = str(value)
        else:
            fail(pw, f"a {kind} property cannot hold a level setting")
        header[name] = (text, pw)
    if not header.get("name", ("",))[0]:
        fail(shown, "the map needs a \"name\" property (the level's name)")

    layers = []

    def walk(ls, prefix):
        if not isinstance(ls, list):
            fail(shown, "\"layers\" is a list")
        for layer in ls:
            if not isinstance(layer, dict):
                fail(shown, "a layer is an object")
            nm = prefix + str(layer.get("name", ""))
            if layer.get("type") == "group":
                walk(layer.get("layers", []), nm + "/")
            else:
                layers.append((nm, layer))

    walk(data.get("layers", []), "")
    tile_layers = [nm for nm, l in layers if l.get("type") == "tilelayer"]
    if not tile_layers:
        fail(shown, "the map has no tile layer")
    places = TiledPlaces(shown, tile_layers[0])
    grid = [[None] * width for _ in range(height)]

    def put(c, r, g, owner):
        if grid[r][c] is not None:
            fail(f"{shown}: {owner}: cell {c},{r}", f"the cell holds \"{grid[r][c]}\" already "
                                                    f"(from {places.cell_where[(c, r)]})")
        grid[r][c] = g
        places.cell_where[(c, r)] = owner

    for nm, layer in layers:
        if layer.get("type") != "tilelayer":
            continue
        lw = f"layer \"{nm}\""
        cells = tiled_layer_cells(layer, width, height, f"{shown}: {lw}")
        for i, gid in enumerate(cells):
            gid &= ~TILED_FLAGS
            if gid == 0:
                continue
            c, r = i % width, i // width
            if gid not in glyphs:
                fail(f"{shown}: {lw}: cell {c},{r}", f"tile {gid} has no \"glyph\" property in its tileset")
            put(c, r, glyphs[gid][0], lw)

    def obj_where(nm, o):
        label = f" \"{o['name']}\"" if o.get("name") else ""
        return f"layer \"{nm}\": object {o.get('id', '?')}{label}"

    def grid_cell(px, py, where):
        if not all(isinstance(v, (int, float)) and not isinstance(v, bool) for v in (px, py)):
            fail(where, "expected numbers for the position")
        c, r = int(px // tw), int(py // th)
        if not (0 <= c < width and 0 <= r < height):
            fail(where, f"({fmt(px)}, {fmt(py)}) is outside the map")
        return c, r

    objects = []
    for nm, layer in layers:
        if layer.get("type") != "objectgroup":
            continue
        objs = layer.get("objects", [])
        if not isinstance(objs, list):
            fail(f"{shown}: layer \"{nm}\"", "\"objects\" is a list")
        if layer.get("offsetx", 0) or layer.get("offsety", 0):
            fail(f"{shown}: layer \"{nm}\"", "an object layer with an offset would move its objects off the grid")
        for o in objs:
            if not isinstance(o, dict):
                fail(f"{shown}: layer \"{nm}\"", "an object is a JSON object")
            ow = obj_where(nm, o)
            where = f"{shown}: {ow}"
            if o.get("rotation", 0):
                fail(where, "a rotated object does not fit the grid")
            props = tiled_props(o, where)
            glyph = [v for n, _, v in props if n == "glyph"]
            rest = [p for p in props if p[0] != "glyph"]
            if glyph and (not isinstance(glyph[0], str) or len(glyph[0]) != 1):
                fail(where, f"property \"glyph\" is one legend glyph, not {json.dumps(glyph[0])}")
            if "polyline" in o:
                kind = "path" if glyph else "link"
            elif o.get("point"):
                kind = "turn"
            elif any(o.get(k) for k in ("ellipse", "polygon", "text", "gid")):
                fail(where, "levels use rectangles, polylines and points; this object is none of them")
            else:
                kind = "rect"
            objects.append((kind, o, where, glyph[0] if glyph else None, rest))

    # Rectangles of a glyph fill their cells first: points may only lie on empty cells.
    for kind, o, where, glyph, _ in objects:
        if kind != "rect" or glyph is None:
            continue
        x, y, w, h = (o.get(k, 0) for k in ("x", "y", "width", "height"))
        if not all(isinstance(v, (int, float)) for v in (x, y, w, h)) or w <= 0 or h <= 0:
            fail(where, "a rectangle has a position and a size")
        cols, rws = x / tw, y / th
        if any(abs(v - round(v)) > 1e-6 for v in (cols, rws, w / tw, h / th)):
            fail(where, f"the rectangle is not on the grid of {tw}x{th} cells (View > Snapping > Snap to Grid)")
        c0, r0 = int(round(cols)), int(round(rws))
        c1, r1 = c0 + int(round(w / tw)), r0 + int(round(h / th))
        if c0 < 0 or r0 < 0 or c1 > width or r1 > height:
            fail(where, "the rectangle reaches outside the map")
        for r in range(r0, r1):
            for c in range(c0, c1):
                put(c, r, glyph, where[len(shown) + 2:])

    markers = {}  # cell -> marker

    def marker_at(cell, where, i):
        if cell in markers:
            return markers[cell]
        if grid[cell[1]][cell[0]] is not None:
            fail(where, f"point {i + 1} lies on cell {cell[0]},{cell[1]}, which holds \"{grid[cell[1]][cell[0]]}\"; "
                        f"a point needs an empty cell")
        if len(markers) == len(MARKER_NAMES):
            fail(where, f"more than {len(MARKER_NAMES)} different points in one map")
        markers[cell] = MARKER_NAMES[len(markers)]
        return markers[cell]

    line_no = [TILED_LINE_BASE]

    def add(section, text, where):
        line_no[0] += 1
        side.setdefault(section, []).append((line_no[0], text))
        places.lines[line_no[0]] = where
        return line_no[0]

    settings = []
    for kind, o, where, glyph, rest in objects:
        if kind in ("path", "link"):
            pts = o["polyline"]
            if not isinstance(pts, list) or not all(isinstance(p, dict) for p in pts):
                fail(where, "\"polyline\" is a list of points")
            cells = [grid_cell(o.get("x", 0) + p.get("x"), o.get("y", 0) + p.get("y"), f"{where}: point {i + 1}")
                     for i, p in enumerate(pts)]
            if kind == "path":
                names = [marker_at(cell, where, i) for i, cell in enumerate(cells)]
                n = add("links", f"{glyph}: {' '.join(names)}", where)
                key = f"@{n}"
                places.links[key] = n
            else:
                if len(cells) < 2:
                    fail(where, "a link runs from the object it links to at least one point")
                names = [marker_at(cell, where, i + 1) for i, cell in enumerate(cells[1:])]
                key = f"{cells[0][0]},{cells[0][1]}"
                add("links", f"{key}: {' '.join(names)}", where)
        elif kind == "turn":
            angle = [v for n, t, v in rest if n == "angle"]
            if len(rest) != 1 or not angle or not isinstance(angle[0], (int, float)) or isinstance(angle[0], bool):
                fail(where, "a point turns the map from its column on: its one property is \"angle\" (degrees)")
            c, _ = grid_cell(o.get("x", 0), o.get("y", 0), where)
            add("turns", f"{c},0: {angle[0]}", where)
            continue
        else:
            x, y, w, h = (o.get(k, 0) for k in ("x", "y", "width", "height"))
            c, r = grid_cell(x + w / 2, y + h / 2, where)
            key = f"{c},{r}"
            if not rest and glyph is None:
                fail(where, "a rectangle without a \"glyph\" holds settings of the object under it, and this one has "
                            "no properties")
        for name, t, value in rest:
            settings.append((key, name, tiled_setting(name, t, value, where), where))
    for key, name, value, where in settings:
        add("settings", f"{key}: {name} = {json.dumps(value, ensure_ascii=False)}", f"{where}: property \"{name}\"")

    for cell, m in markers.items():
        grid[cell[1]][cell[0]] = m
    rows = [(r + 1, "".join(g or "." for g in grid[r])) for r in range(height)]
    return header, rows, places


def read_level_source(path, shown, sections=None):
    """A level's header, map rows and where its lines are, from an ASCII or a Tiled map."""
    if path.endswith(".tmj"):
        return read_tiled(path, shown, sections)
    header, rows = parse_map(path, shown, sections)
    return header, rows, TextPlaces(shown)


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
    if isinstance(value, str) and value.startswith("-$"):
        # A measure the other way: "-$halfH" reaches from a top pivot down to the middle.
        v = env["vars"].get(value[2:])
        if isinstance(v, (int, float)) and not isinstance(v, bool):
            return fmt(-v)
        fail(where, f"unknown placeholder \"{value}\" (only a number's placeholder can be negated)")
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

    def __init__(self, shown, rows, cell, width, height, places=None):
        self.shown, self.rows, self.cell, self.width, self.height = shown, rows, cell, width, height
        self.places = places or TextPlaces(shown)
        self.link_objects = {}  # line number of a link -> the object it made or linked
        self.markers = {}  # marker -> (column, row, line number)
        self.used = set()
        self.turns = []  # (first column, angle, line number), left to right

    def cell_pos(self, c, r, off=(0.5, 0.5)):
        return fmt((c + off[0]) * self.cell), fmt((self.height - 1 - r + off[1]) * self.cell)

    def line_of(self, r):
        return self.rows[r][0]

    def at(self, line_no, col=None):
        return self.places.at(line_no, col)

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
            where = self.at(line_no)
            key, rest, base = split_key(text, where)
            if key in self.markers:
                col = self.markers[key][0]
                self.used.add(key)
            else:
                cell = parse_cell(key, where)
                if cell is None:
                    fail(self.at(line_no, 1), f"\"{key}\" is neither a marker of the map nor a map cell (column,row)")
                col = cell[0]
                if col >= self.width:
                    fail(self.at(line_no, 1), f"column {col} is outside the map ({self.width} columns)")
            toks = tokens(rest, base)
            if len(toks) != 1:
                fail(self.at(line_no, base), "expected one angle in degrees about the vertical axis")
            angle = parse_number(toks[0][0], self.at(line_no, toks[0][1]))
            if col == 0:
                fail(self.at(line_no, 1), "a turn at the map's first column turns the whole level; turn the level instead")
            if col in seen:
                fail(self.at(line_no, 1), f"a second turn at map column {col} (the first is on {self.places.ref(seen[col])})")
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
                        fail(self.at(self.line_of(r), c + 1), f"the {e.get('name') or ch} \"{ch}\" starting here is "
                             f"not a rectangle: {self.places.cell_text(self.line_of(rr), cc)} inside its box is "
                             f"\"{self.glyph(cc, rr)}\"")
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
        fail(where, f"no object is drawn on map cell {c},{r} ({self.places.cell_text(self.line_of(r), c)}: "
                    f"\"{self.glyph(c, r)}\")")

    def check_markers_used(self):
        for m, (c, r, line_no) in sorted(self.markers.items(), key=lambda kv: kv[1][2:] + kv[1][:1]):
            if m not in self.used:
                fail(self.at(line_no, c + 1), f"marker \"{m}\" is used by no line of "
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
            claim_id(sid, self.at(line_no))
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

    def map_file(self, name):
        """A level's map: maps/<name>.txt (ASCII) or maps/<name>.tmj (Tiled), one of them."""
        paths = [os.path.join(self.base, "maps", name + ext) for ext in (".txt", ".tmj")]
        found = [p for p in paths if os.path.isfile(p)]
        where = self.shown(os.path.join(self.base, "game.json"))
        if not found:
            fail(where, f"level map {self.shown(paths[0])} (or {os.path.basename(paths[1])}) not found")
        if len(found) > 1:
            fail(where, f"level \"{name}\" has two maps, {self.shown(found[0])} and {self.shown(found[1])}: "
                        f"keep one")
        return found[0]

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
        path = self.map_file(name_file)
        shown = self.shown(path)
        sections = {}
        header, rows, places = read_level_source(path, shown, sections)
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

        lv = LevelMap(shown, rows, cell, width, height, places)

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
                            fail(lv.at(line_no, c + 1), f"marker \"{ch}\" is already on {lv.places.ref(m[2], m[0] + 1)} "
                                                        f"(a marker names one cell of its map)")
                        lv.markers[ch] = (c, r, line_no)
                        continue
                    if ch in reserved:
                        self.skipped.add(ch)
                        continue
                    fail(lv.at(line_no, c + 1), f"glyph \"{ch}\" is in no legend file")
                e = legend[ch]
                form = e["_form"]
                if e.get("marker") == "start":
                    if start:
                        fail(lv.at(line_no, c + 1), f"a second start point (the first is on {lv.places.ref(start[2], start[0] + 1)})")
                    start = (c, r, line_no)
                elif form == "path":
                    fail(lv.at(line_no, c + 1), f"{e.get('name') or ch} \"{ch}\" is placed by a line "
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
                self.floating.append(f"{lv.at(line_no, c + 1)}: {legend[ch].get('name') or ch} \"{ch}\" "
                                     f"floats: the cell below it is not solid ground ({ground_glyphs(legend)})")

        placed = []  # Placed, in the order of the level's children
        for (c, r, line_no, ch) in singles:
            e = legend[ch]
            x, y = lv.cell_pos(c, r, e.get("offset", [0.5, 0.5]))
            where = lv.at(line_no, c + 1)
            obj = self.glyph_object(e, ch, x, y, base_vars, counts, lid, where)
            placed.append(Placed(obj, e, ch, {(c, r)}, lv.section_of(c), where, cell, cell))
        sx, sy = lv.cell_pos(start[0], start[1], legend_start_offset(legend))
        placed.insert(0, Placed({"id": lid + ".start", "name": "Start Point", "transform": {"position": [sx, sy]}},
                                None, "S", set(), lv.section_of(start[0]), lv.at(start[2]), 0, 0))
        for ch in sorted(regions):
            e = legend[ch]
            for (c, r, w, h) in lv.regions(ch, e, regions[ch]):
                x = fmt((c + w / 2) * cell)
                y = fmt((height - r - h / 2) * cell)
                vars_ = dict(base_vars, w=fmt(w * cell), h=fmt(h * cell), halfH=fmt(h * cell / 2),
                             quarterH=fmt(h * cell / 4), x=x, y=y,
                             length=fmt((w if e.get("along") == "row" else h) * cell))
                where = (f"{shown}: glyph \"{ch}\"" if e["_form"] == "merge"
                         else lv.at(rows[r][0], c + 1))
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
            where = lv.at(line_no)
            key, rest, rest_col = split_key(text, where)
            points = []
            for tok, col in tokens(rest, rest_col):
                if tok not in lv.markers:
                    fail(lv.at(line_no, col), f"no marker \"{tok}\" in the map (markers are single digits or "
                                              f"lower-case letters drawn in the map)")
                points.append(tok)
            if not points:
                fail(lv.at(line_no, rest_col), "a link lists the markers of its points")
            lw = lv.at(line_no, 1)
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
                    fail(lw, f"{p.obj['id']} is linked already on {lv.places.ref(linked[id(p)])}")
            linked[id(p)] = line_no
            lv.link_objects[line_no] = p
            lo, hi = p.entry["_count"]
            if len(points) < lo or (hi is not None and len(points) > hi):
                fail(where, f"{p.entry.get('name') or p.glyph} \"{p.glyph}\" takes {count_text(lo, hi)} point(s), "
                            f"this link gives {len(points)}")
            p.link(lv, points, where, self)

    def apply_settings(self, lv, lines, placed):
        """"settings:" lines set fields of placed objects: `KEY: field.path = JSON value`,
        KEY a marker of the object's link or one of its map cells (column,row)."""
        for line_no, text in lines:
            where = lv.at(line_no)
            key, rest, rest_col = split_key(text, where)
            if "=" not in rest:
                fail(lv.at(line_no, rest_col), "expected \"field.path = value\"")
            fpath, value = rest.split("=", 1)
            value_col = rest_col + len(fpath) + 1 + (len(value) - len(value.lstrip()))
            fpath, value = fpath.strip(), value.strip()
            try:
                v, end = json.JSONDecoder().raw_decode(value)
            except json.JSONDecodeError as err:
                fail(lv.at(line_no, value_col + err.colno - 1), f"the value is not JSON ({err.msg}): {value}")
            tail = value[end:].strip()
            if tail and not tail.startswith("#"):
                fail(lv.at(line_no, value_col + end + (len(value[end:]) - len(value[end:].lstrip()))),
                     f"more after the value (a comment starts with \"#\"): {tail}")
            if fpath == "transform" or fpath.startswith("transform.position"):
                fail(lv.at(line_no, rest_col), "the map places the object; move its glyph or marker instead "
                                               "of setting its position")
            if lv.places.link_key(key):
                # A Tiled map keys the settings of a link by the link itself.
                p = lv.link_objects[lv.places.link_key(key)]
            elif key in lv.markers:
                owners = [p for p in placed if p.markers and key in p.markers]
                if not owners:
                    fail(lv.at(line_no, 1), f"marker \"{key}\" is a point of no linked object")
                if len(owners) > 1:
                    fail(lv.at(line_no, 1), f"marker \"{key}\" is a point of {len(owners)} objects "
                                            f"({', '.join(p.obj['id'] for p in owners)}); key the setting by a cell")
                lv.used.add(key)
                p = owners[0]
            else:
                cell = parse_cell(key, lv.at(line_no, 1))
                if cell is None:
                    fail(lv.at(line_no, 1), f"\"{key}\" is neither a marker of the map nor a map cell (column,row)")
                p = lv.placed_at(cell, placed, lv.at(line_no, 1))
            set_field(p.obj, fpath, v, lv.at(line_no, rest_col), p.obj["id"])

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
            path = self.map_file(lf)
            header, _, _ = read_level_source(path, self.shown(path))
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

        self.add_ability_locks(level_objs, names, roots, templates)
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


    def add_ability_locks(self, level_objs, names, roots, templates):
        """Gives every level a LevelStartAbilityLock naming every module the character
        carries: a level allows what it and the levels before it grant, so the first levels
        lock everything and a level replayed later gets its own set back."""
        path = os.path.join(self.base, "abilities.json")
        if not os.path.isfile(path):
            return
        where = self.shown(path)
        data = load_json(path)
        if not isinstance(data, dict):
            fail(where, "expected {\"character\": id, \"grants\": {level name: [module names]}}")
        for k in data:
            if k not in ("character", "grants", "comment"):
                fail(where, f"unknown key \"{k}\"")
        char_id = data.get("character", "core")
        grants = data.get("grants", {})
        if not isinstance(grants, dict):
            fail(where, "\"grants\" is {level name: [module names]}")
        core = next((o for o in roots if isinstance(o, dict) and o.get("id") == char_id), None)
        if core is None:
            fail(where, f"\"character\": no object with id \"{char_id}\" in objects/")
        manager = next((c for c in core.get("components", []) if c.get("type") == "AbilityModuleManager"), None)
        if manager is None:
            fail(where, f"the character \"{char_id}\" has no AbilityModuleManager")
        modules = []  # module names in slot order
        for slot in manager.get("m_AbilitySlots", []):
            tname = slot.get("m_AbilityModuleZendel", "")
            if not tname:
                continue
            if tname not in templates:
                fail(where, f"the character's slot \"{tname}\" names no template in templates/")
            for comp in templates[tname][1].get("components", []):
                name = comp.get("m_ModuleName")
                if isinstance(name, str) and name and name not in modules:
                    modules.append(name)
        granted_by = {}
        for level, items in grants.items():
            lw = f"{where}: \"grants\": \"{level}\""
            if level not in names:
                fail(lw, f"no level of that name (levels: {', '.join(names)})")
            if not isinstance(items, list) or not all(isinstance(n, str) for n in items):
                fail(lw, "expected a list of module names")
            for n in items:
                if n not in modules:
                    fail(lw, f"\"{n}\" is no module of the character (modules: {', '.join(modules)})")
                if n in granted_by:
                    fail(lw, f"\"{n}\" is granted already by \"{granted_by[n]}\"")
                granted_by[n] = level
        allowed = set()
        for name, level in zip(names, level_objs):
            allowed.update(grants.get(name, []))
            level["components"].append({
                "type": "LevelStartAbilityLock",
                "m_Character": {"ref": char_id, "component": "GroundedCharacterController"},
                "m_List": {"m_List": [{"m_AbilityName": m, "m_Lock": m not in allowed} for m in modules]},
            })


# ---------------------------------------------------------------- ASCII map -> Tiled map

TILE_PX = 16
TILESET_FILE = "legend.tsj"
TILESET_COLUMNS = 8


def template_colour(value):
    """The first colour a template names (a mesh's, a light's), to paint its tile with."""
    if isinstance(value, str) and re.fullmatch(r"#[0-9a-fA-F]{6}([0-9a-fA-F]{2})?", value):
        return tuple(int(value[i:i + 2], 16) for i in (1, 3, 5))
    items = value.values() if isinstance(value, dict) else value if isinstance(value, list) else []
    for v in items:
        c = template_colour(v)
        if c:
            return c
    return None


def write_png(path, width, height, pixel):
    """A plain RGBA PNG; `pixel(x, y)` gives (r, g, b, a)."""
    import struct
    import zlib
    raw = b"".join(b"\0" + b"".join(bytes(pixel(x, y)) for x in range(width)) for y in range(height))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
           + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
    with open(path, "wb") as f:
        f.write(png)


def tileset_ids(path):
    """glyph -> tile id of an existing tileset, so maps drawn with it keep their tiles."""
    if not os.path.isfile(path):
        return {}
    data = load_json(path)
    out = {}
    for t in data.get("tiles", []) if isinstance(data, dict) else []:
        for p in t.get("properties", []) if isinstance(t, dict) else []:
            if isinstance(p, dict) and p.get("name") == "glyph" and isinstance(p.get("value"), str):
                out[p["value"]] = t.get("id")
    return out


def write_tileset(folder, legend, known):
    """The legend as a tileset: one tile per glyph drawn in maps, with its glyph and name;
    tiles keep the ids of `known` and new glyphs come after them."""
    ids = dict(known)
    for g, e in legend.items():
        if e["_form"] != "path" and g not in ids:
            ids[g] = max(ids.values(), default=-1) + 1
    count = max(ids.values(), default=-1) + 1
    rows = (count + TILESET_COLUMNS - 1) // TILESET_COLUMNS
    colours = {}
    for g, i in ids.items():
        e = legend.get(g, {})
        c = (240, 240, 240) if e.get("marker") else template_colour(e.get("object", {}))
        if c is None:
            h = sum(ord(ch) * 97 for ch in g)
            c = (60 + h * 37 % 180, 60 + h * 59 % 180, 60 + h * 83 % 180)
        colours[i] = c

    def pixel(x, y):
        i = (y // TILE_PX) * TILESET_COLUMNS + x // TILE_PX
        if i not in colours:
            return (0, 0, 0, 0)
        u, v = x % TILE_PX, y % TILE_PX
        edge = u in (0, TILE_PX - 1) or v in (0, TILE_PX - 1)
        r, g, b = colours[i]
        return (r // 2, g // 2, b // 2, 255) if edge else (r, g, b, 255)

    write_png(os.path.join(folder, "legend.png"), TILESET_COLUMNS * TILE_PX, max(1, rows) * TILE_PX, pixel)
    tiles = []
    for g, i in sorted(ids.items(), key=lambda kv: kv[1]):
        e = legend.get(g, {})
        tiles.append({"id": i, "type": e.get("name") or ("Start" if e.get("marker") == "start" else g),
                      "properties": [{"name": "glyph", "type": "string", "value": g}]})
    ts = {"columns": TILESET_COLUMNS, "image": "legend.png", "imageheight": max(1, rows) * TILE_PX,
          "imagewidth": TILESET_COLUMNS * TILE_PX, "margin": 0, "name": "legend", "spacing": 0,
          "tilecount": max(1, rows) * TILESET_COLUMNS, "tiledversion": "1.8.2", "tileheight": TILE_PX,
          "tiles": tiles, "tilewidth": TILE_PX, "type": "tileset", "version": "1.8"}
    with open(os.path.join(folder, TILESET_FILE), "w", encoding="utf-8") as f:
        f.write(json.dumps(ts, indent=1, ensure_ascii=False) + "\n")
    return ids


def tiled_property(name, value):
    """A setting as a Tiled property: whole numbers, fractions and booleans typed, anything
    else (and a fraction such as 3.0 that Tiled would write as 3) as JSON text."""
    if isinstance(value, bool):
        return {"name": name, "type": "bool", "value": value}
    if isinstance(value, int):
        return {"name": name, "type": "int", "value": value}
    if isinstance(value, float) and not value.is_integer():
        return {"name": name, "type": "float", "value": value}
    return {"name": name, "type": "string", "value": json.dumps(value, ensure_ascii=False)}


def header_property(key, text):
    if key in ("background", "mainLight", "halfLight") and re.fullmatch(r"#[0-9a-fA-F]{6}", text):
        return {"name": key, "type": "color", "value": "#ff" + text[1:].lower()}
    if key in ("canSplit", "autoNextLevel", "useFlowerLight") and text.lower() in ("true", "false"):
        return {"name": key, "type": "bool", "value": text.lower() == "true"}
    if key in ("flowerFallTime", "cell") and re.fullmatch(r"-?\d+(\.\d+)?", text):
        v = float(text)
        return {"name": key, "type": "float", "value": int(v) if v.is_integer() else v}
    return {"name": key, "type": "string", "value": text}


def to_tiled(gen, level, out=None):
    """Writes maps/<level>.txt as a Tiled map with the legend's tileset beside it. Without
    `out` the level moves to Tiled: maps/<level>.tmj replaces the ASCII map."""
    gen.run()  # the ASCII level must be sound first; its errors are the usual ones
    legend = gen.load_legend()
    src = os.path.join(gen.base, "maps", level + ".txt")
    if not os.path.isfile(src):
        fail(gen.shown(src), "file not found (--to-tiled takes the name of an ASCII map under maps/)")
    shown = gen.shown(src)
    sections = {}
    header, rows = parse_map(src, shown, sections)
    with open(src, encoding="utf-8") as f:
        notes = [ln.strip()[1:].strip() for ln in f.read().split("\n")[:rows[0][0]]
                 if ln.strip().startswith("#")]
    target = out or os.path.join(gen.base, "maps", level + ".tmj")
    folder = os.path.dirname(os.path.abspath(target))
    os.makedirs(folder, exist_ok=True)
    ids = write_tileset(folder, legend, tileset_ids(os.path.join(gen.base, "maps", TILESET_FILE))
                        or tileset_ids(os.path.join(folder, TILESET_FILE)))
    height = len(rows)
    width = max(len(r) for _, r in rows)

    def glyph(c, r):
        row = rows[r][1]
        return row[c] if c < len(row) else "."

    def centre(c, r):
        return (c + 0.5) * TILE_PX, (r + 0.5) * TILE_PX

    markers = {glyph(c, r): (c, r) for r in range(height) for c in range(width) if is_marker(glyph(c, r))}
    next_id = [1]

    def new_object(name, kind, x, y, **more):
        o = {"height": 0, "id": next_id[0], "name": name, "properties": [], "rotation": 0, "type": kind,
             "visible": True, "width": 0, "x": x, "y": y}
        o.update(more)
        next_id[0] += 1
        return o

    # Rectangle glyphs become rectangles; every other glyph is a tile.
    zones, zone_of = [], {}
    data = []
    for r in range(height):
        for c in range(width):
            g = glyph(c, r)
            if g in " ." or is_marker(g):
                data.append(0)
            elif g in legend and legend[g]["_form"] == "rect":
                data.append(0)
                if (c, r) in zone_of:
                    continue
                w = 1
                while c + w < width and glyph(c + w, r) == g:
                    w += 1
                h = 1
                while r + h < height and all(glyph(c + i, r + h) == g for i in range(w)):
                    h += 1
                o = new_object(legend[g].get("name") or g, "", c * TILE_PX, r * TILE_PX,
                               width=w * TILE_PX, height=h * TILE_PX)
                o["properties"].append({"name": "glyph", "type": "string", "value": g})
                zones.append(o)
                for rr in range(r, r + h):
                    for cc in range(c, c + w):
                        zone_of[(cc, rr)] = o
            elif g in ids:
                data.append(ids[g] + 1)
            else:
                fail(f"{shown}:{rows[r][0]}: column {c + 1}", f"glyph \"{g}\" has no legend entry to draw it with")

    links, link_of_marker, link_of_cell = [], {}, {}
    for _, text in sections.get("links", []):
        key, rest = text.split(":", 1)
        key = key.strip()
        names = [t for t, _ in tokens(rest, 0)]
        pts = [centre(*markers[m]) for m in names]
        if key in legend and legend[key]["_form"] == "path":
            o = new_object(legend[key].get("name") or key, "", pts[0][0], pts[0][1])
            o["properties"].append({"name": "glyph", "type": "string", "value": key})
        else:
            c, r = parse_cell(key, shown)
            pts.insert(0, centre(c, r))
            o = new_object("Link", "", pts[0][0], pts[0][1])
            link_of_cell[(c, r)] = o
        o["polyline"] = [{"x": x - pts[0][0], "y": y - pts[0][1]} for x, y in pts]
        links.append(o)
        for m in names:
            link_of_marker.setdefault(m, o)

    loose = []
    for _, text in sections.get("settings", []):
        key, rest = text.split(":", 1)
        key = key.strip()
        fpath, value = rest.split("=", 1)
        v, _ = json.JSONDecoder().raw_decode(value.strip())
        if key in markers:
            owner = link_of_marker[key]
        else:
            cell = parse_cell(key, shown)
            owner = zone_of.get(cell) or link_of_cell.get(cell)
            if owner is None:
                owner = new_object("Settings", "", cell[0] * TILE_PX, cell[1] * TILE_PX,
                                   width=TILE_PX, height=TILE_PX)
                loose.append(owner)
                zone_of[cell] = owner
        owner["properties"] = [p for p in owner["properties"] if p["name"] != fpath.strip()]
        owner["properties"].append(tiled_property(fpath.strip(), v))

    turns = []
    for _, text in sections.get("turns", []):
        key, rest = text.split(":", 1)
        key = key.strip()
        c, r = markers[key] if key in markers else parse_cell(key, shown)
        angle = parse_number(rest.split("#")[0].strip(), shown)
        x, y = centre(c, r)
        turns.append(new_object("Turn", "", x, y, point=True,
                                properties=[{"name": "angle", "type": "float" if isinstance(angle, float) else "int",
                                             "value": angle}]))

    props = []
    if notes and "comment" not in header:
        props.append({"name": "comment", "type": "string", "value": "\n".join(notes)})
    props += [header_property(k, v) for k, (v, _) in header.items()]

    def group(i, name, objs):
        return {"draworder": "topdown", "id": i, "name": name, "objects": objs, "opacity": 1,
                "type": "objectgroup", "visible": True, "x": 0, "y": 0}

    tileset = TILESET_FILE
    tmj = {"compressionlevel": -1, "height": height, "infinite": False,
           "layers": [{"data": data, "height": height, "id": 1, "name": "map", "opacity": 1, "type": "tilelayer",
                       "visible": True, "width": width, "x": 0, "y": 0},
                      group(2, "zones", zones), group(3, "links", links), group(4, "settings", loose),
                      group(5, "turns", turns)],
           "nextlayerid": 6, "nextobjectid": next_id[0], "orientation": "orthogonal", "properties": props,
           "renderorder": "right-down", "tiledversion": "1.8.2", "tileheight": TILE_PX,
           "tilesets": [{"firstgid": 1, "source": tileset}], "tilewidth": TILE_PX, "type": "map",
           "version": "1.8", "width": width}
    # One map row per line, so a change to the map shows as a change to its rows.
    tmj["layers"][0]["data"] = "@DATA@"
    text = json.dumps(tmj, indent=1, ensure_ascii=False)
    cells = ",\n".join("   " + ", ".join(str(g) for g in data[r * width:(r + 1) * width]) for r in range(height))
    text = text.replace('"@DATA@"', "[\n" + cells + "]")
    with open(target, "w", encoding="utf-8") as f:
        f.write(text + "\n")
    if out is None:
        os.remove(src)
    return target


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
    tiled = None
    tileset_only = False
    i = 0
    while i < len(argv):
        a = argv[i]
        if a in ("--root", "--out", "--to-tiled") and i + 1 < len(argv):
            if a == "--root":
                root = argv[i + 1]
            elif a == "--out":
                out = argv[i + 1]
            else:
                tiled = argv[i + 1]
            i += 2
        elif a == "--check":
            check = True
            i += 1
        elif a == "--tileset":
            tileset_only = True
            i += 1
        elif a in ("-h", "--help"):
            print(__doc__)
            return 0
        else:
            print(f"levelgen: unknown argument \"{a}\" (see --help)", file=sys.stderr)
            return 2
    try:
        if tileset_only:
            gen = Generator(root)
            folder = os.path.join(gen.base, "maps")
            os.makedirs(folder, exist_ok=True)
            ids = write_tileset(folder, gen.load_legend(), tileset_ids(os.path.join(folder, TILESET_FILE)))
            print(f"levelgen: wrote {gen.shown(os.path.join(folder, TILESET_FILE))} ({len(ids)} glyphs)")
            return 0
        if tiled is not None:
            name = os.path.splitext(os.path.basename(tiled))[0]
            written = to_tiled(Generator(root), name, out)
            print(f"levelgen: wrote {written} and its tileset {os.path.join(os.path.dirname(written), TILESET_FILE)}"
                  + ("" if out else f"; the ASCII map {name}.txt is replaced by it"))
            return 0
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
