#!/usr/bin/env python3
"""Writes the two prototype scenes, assets/scenes/beat.json and assets/scenes/combat.json.

The beat scene plays a loop synthesised from its own note data; the combat scene is a
small arena with a boss. Edit this file, then run it (python3 tools/protoscenes.py);
tests/prototypes checks that the files match what it writes.
"""
import json
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

ACCENT = [0.98, 0.8, 0.45, 1]
TEXT = [0.93, 0.92, 0.86, 1]
DIM = [0.70, 0.72, 0.78, 1]
PANEL = [0.07, 0.08, 0.12, 0.82]


def obj(name, components=(), children=(), oid=None, pos=None, rot=None, scale=None, active=True, tag=None):
    o = {"name": name}
    if oid:
        o["id"] = oid
    if tag:
        o["tag"] = tag
    if not active:
        o["active"] = False
    t = {}
    if pos is not None:
        t["position"] = list(pos)
    if rot is not None:
        t["rotation"] = [rot]
    if scale is not None:
        t["scale"] = scale
    if t:
        o["transform"] = t
    if components:
        o["components"] = list(components)
    if children:
        o["children"] = list(children)
    return o


def comp(type_, **fields):
    c = {"type": type_}
    c.update(fields)
    return c


def ref(oid, component=None):
    r = {"ref": oid}
    if component:
        r["component"] = component
    return r


def rect(size, anchor=(0.5, 0.5), pivot=None, anchor_max=None):
    return comp("RectTransform", anchorMin=list(anchor), anchorMax=list(anchor_max or anchor),
                pivot=list(pivot if pivot is not None else anchor), sizeDelta=list(size))


def label(name, text, size, pos, box, anchor=(0, 1), color=TEXT, align="UpperLeft", oid=None, extra=()):
    return obj(name, [rect(box, anchor), comp("Text", text=text, fontSize=size, color=color, alignment=align,
                                              raycastTarget=False), *extra], oid=oid, pos=pos)


def camera(bg):
    return obj("Main Camera", [comp("Camera", orthographicSize=5, backgroundColor=bg)], pos=[0, 0, -10],
               tag="MainCamera")


# ------------------------------------------------------------------ the beat scene

TRACKS = ["Kick", "Hats", "Bells"]
# Plugins: small note sets; patterns merge them. Ticks are sixteenths, 16 to a bar.
PLUGINS = {
    "Kick Base": [0, 16, 32, 48],
    "Kick Push": [24, 56],
    "Kick Fill": [40, 44, 52, 58, 60, 62],
    "Hats Offbeat": [8, 24, 40, 56],
    "Hats Sixteenths": [4, 12, 20, 28, 36, 44, 52, 60],
    "Hats Roll": [50, 54, 58, 61, 63],
    "Bells Phrase": [0, 12, 24, 32, 44],
    "Bells Answer": [6, 18, 38, 50, 56],
    "Bells Cascade": [4, 8, 20, 28, 36, 40, 52, 60],
}
PATTERNS = {  # track: (normal, rare, super-rare) as lists of plugins
    "Kick": (["Kick Base"], ["Kick Base", "Kick Push"], ["Kick Base", "Kick Push", "Kick Fill"]),
    "Hats": (["Hats Offbeat"], ["Hats Offbeat", "Hats Sixteenths"], ["Hats Offbeat", "Hats Sixteenths", "Hats Roll"]),
    "Bells": (["Bells Phrase"], ["Bells Phrase", "Bells Answer"], ["Bells Phrase", "Bells Answer", "Bells Cascade"]),
}
GRID = dict(sixteenthNotesPerBeat=4, beatsPerBar=4, barPerPattern=4)


def pid(name):
    return name.lower().replace(" ", "_").replace("-", "_")


def beat_scene():
    plugins = [obj(n, [comp("PatternPlugin", _noteList=[{"startTick": t, "velocity": 1 if i % 2 == 0 else 0.8}
                                                         for i, t in enumerate(ticks)], **GRID)], oid="plug_" + pid(n))
               for n, ticks in PLUGINS.items()]
    patterns = [obj("Intro", [comp("Pattern", **GRID)], oid="pat_intro")]
    kinds = ("Normal", "Rare", "Super-rare")
    for track, lists in PATTERNS.items():
        for kind, plist in zip(kinds, lists):
            patterns.append(obj(f"{track} {kind}", [comp("Pattern", plugins=[ref("plug_" + pid(p)) for p in plist],
                                                         **GRID)], oid=pid(f"pat {track} {kind}")))
    loop = obj("Night Garden Loop", [comp(
        "Loop", trackNum=3, patternCount=8, introPattern=ref("pat_intro"),
        normalPatterns=[ref(pid(f"pat {t} Normal")) for t in TRACKS],
        rarePatterns=[ref(pid(f"pat {t} Rare")) for t in TRACKS],
        superRarePatterns=[ref(pid(f"pat {t} Super-rare")) for t in TRACKS])], oid="loop")
    pack = obj("Night Garden", [comp("MusicPack", packName="Night Garden", audioClip="beat_loop_night_garden", BPM=120,
                                     firstBeatTime=0, volume=0.8)], oid="pack")
    assets = obj("Music Assets", children=[obj("Plugins", children=plugins), obj("Patterns", children=patterns),
                                           loop, pack])

    music = obj("Music", [
        comp("SimpleTicker", playOnAwake=False, tickFrequent=32),
        comp("BeatManagerOld", ticker=ref("music", "SimpleTicker"), loopAsset=ref("loop"), BGMPack=ref("pack"),
             speedRatePerBeat=0.35),
        comp("LoopSynthesizer", loop=ref("loop"), pack=ref("pack"), gain=0.55),
    ], oid="music")

    track_labels = [label(f"{t} Label", t, 22, [40, -178 - 90 * i], [90, 40], color=DIM, align="MiddleLeft")
                    for i, t in enumerate(TRACKS)]
    canvas = obj("Canvas", [comp("Canvas"), comp("RectTransform")], oid="canvas", children=[
        label("Title", "Beat and music", 40, [40, -28], [900, 54], color=ACCENT),
        label("Help", "Up / Down: target speed     Space: pause     M: music selection", 20, [42, -84], [1100, 30],
              color=DIM),
        obj("Grid Frame", [rect([1100, 288], (0, 1)), comp("Image", color=[0.05, 0.06, 0.1, 0.75], cornerRadius=10,
                                                            raycastTarget=False)], pos=[130, -140]),
        obj("Grid", [rect([1080, 270], (0, 1))], oid="grid", pos=[140, -150]),
        *track_labels,
        obj("Beat Halo", [rect([260, 260], (0.5, 0)), comp("Image", sprite="Glow", color=[0.6, 0.5, 0.9, 0.35],
                                                           raycastTarget=False)], pos=[0, 20]),
        obj("Beat Marker", [rect([150, 150], (0.5, 0)), comp("Image", sprite="Circle", color=[0.55, 0.5, 0.75, 0.9],
                                                             raycastTarget=False)], oid="marker", pos=[0, 75]),
        label("Speed", "Speed 1.00", 28, [40, 96], [560, 40], anchor=(0, 0), oid="speedText"),
        label("Beat", "tick 0", 22, [40, 52], [560, 32], anchor=(0, 0), color=DIM, oid="beatText"),
        label("Pattern", "Pattern 1 / 8", 22, [-40, 52], [640, 32], anchor=(1, 0), color=DIM, align="UpperRight",
              oid="patternText"),
        label("Pack", "Night Garden  ·  120 BPM  ·  synthesised from its notes", 22, [-40, -42], [640, 40],
              anchor=(1, 1), color=DIM, align="UpperRight"),
    ])
    stage = obj("Stage", [comp("BeatStage", manager=ref("music", "BeatManagerOld"), grid=ref("grid", "RectTransform"),
                                beatMarker=ref("marker", "Image"), speedText=ref("speedText", "Text"),
                                beatText=ref("beatText", "Text"), patternText=ref("patternText", "Text"))])
    ui = obj("UI Manager", [comp("UIManager", Canvas=ref("canvas"), UIZendelsTemplates=["MusicSelect"])])
    window = obj("MusicSelect", [
        rect([560, 300]), comp("Image", color=PANEL, cornerRadius=18, outlineColor=[0.55, 0.62, 0.85, 0.35],
                                outlineWidth=2),
        comp("CanvasGroup"), comp("UIPanelBase"), comp("UISelectMusic"),
    ], children=[
        label("Title", "Music", 32, [0, 110], [480, 44], anchor=(0.5, 0.5), color=ACCENT, align="MiddleCenter"),
        label("Choice", "Night Garden\n120 BPM, three tracks, eight patterns", 22, [0, 30], [480, 80],
              anchor=(0.5, 0.5), align="MiddleCenter"),
        obj("Close", [rect([180, 52]), comp("Image", cornerRadius=12),
                      comp("Button", m_OnClick=[{"targetType": "UISelectMusic", "method": "Close"}])],
            pos=[0, -100], children=[label("Label", "Close", 24, [0, 0], [180, 52], anchor=(0.5, 0.5),
                                           align="MiddleCenter")]),
    ])
    backdrop = obj("Backdrop", [comp("SpriteRenderer", sprite="Glow", color=[0.35, 0.25, 0.6, 0.25])],
                   pos=[0, -1.5, 0], scale=[16, 9, 1])
    return {
        "comment": "The beat and music prototype. Written by tools/protoscenes.py; edit that, not this.",
        "settings": {"fixedStep": 0.02, "tags": ["Core", "MainCamera"]},
        "objects": [camera("#0b0d18"), backdrop, assets, music, canvas, ui, stage],
        "templates": {"MusicSelect": window},
    }


# ------------------------------------------------------------------ the combat scene

def icons(prefix, count, size, gap):
    return [obj(f"{prefix} {i}", [rect(size, (0, 0.5), (0, 0.5)), comp("Image", cornerRadius=4, raycastTarget=False),
                                  comp("UIItem", image=ref(f"{pid(prefix)}_{i}", "Image"))],
                oid=f"{pid(prefix)}_{i}", pos=[i * gap, 0]) for i in range(count)]


def item_bar(name, oid, prefix, count, size, gap, per, start, end, anchor, pos, box, title, extra_children=()):
    layout = obj("Icons", [rect([count * gap, size[1]], (0, 1))], children=icons(prefix, count, size, gap),
                 oid=oid + "_icons", pos=[0, -36])
    return obj(name, [rect(box, anchor),
                      comp("UIItemBar", itemLayout=ref(oid + "_icons"), itemZendel=ref(f"{pid(prefix)}_0", "UIItem"),
                           healthPerHeart=per, startColor=start, endColor=end, m_curHealth=per * count,
                           m_totalHealth=per * count)],
               oid=oid, pos=pos, children=[label("Title", title, 20, [0, 0], [box[0], 28], color=DIM), layout,
                                           *extra_children])


def impact_label(name, text, size, pos, box, oid):
    # A gentle swell: three hits land at once, and each adds to the last.
    return obj(name, [rect(box, (0, 1), (0, 0.5)),
                      comp("Text", text=text, fontSize=size, color=ACCENT, alignment="MiddleLeft", raycastTarget=False),
                      comp("UIImpactText", targetText=ref(oid, "Text"), deltaScale=0.12, scaleRevertRate=9)],
               oid=oid, pos=pos)


def sprite(name, spr, color, pos=(0, 0, 0), scale=1.0, order=0, additive=False):
    return obj(name, [comp("SpriteRenderer", sprite=spr, color=color, sortingOrder=order, additive=additive)],
               pos=list(pos), scale=scale)


def shot(name, oid, speed, damage, life, color, size, immunity=0.0):
    return obj(name, [comp("Bullet", speed=speed, damage=damage, lifeTime=life, immunityOnHit=immunity),
                      comp("Rigidbody2D", gravityScale=0, freezeRotation=True),
                      comp("CircleCollider2D", radius=0.15, isTrigger=True),
                      comp("SpriteRenderer", sprite="Glow", color=color, additive=True, sortingOrder=5)],
               oid=oid, active=False, scale=size)


def combat_scene():
    guns = [obj(f"Gun {i}", oid=f"gun{i}", pos=[0.7, y, 0]) for i, y in enumerate([0.35, 0.0, -0.35])]
    core = obj("Core", [
        comp("Rigidbody2D", gravityScale=0, freezeRotation=True),
        comp("CircleCollider2D", radius=0.45),
        comp("Unit", Health=100, MaxHealth=100, DestroyWhenDead=False),
        comp("DataCenter", comboTextMaxSize=0.25, energyTextMaxSize=0.6),
        comp("BossShooter", bulletZendel=ref("playerShot"), emitPoints=[ref(f"gun{i}") for i in range(3)]),
        comp("ShipControl"),
        comp("HealthLink", bar=ref("healthBar", "UIItemBar")),
    ], oid="core", tag="Core", pos=[-6, 0, 0], children=[
        sprite("Glow", "Glow", [1.0, 0.78, 0.45, 0.55], scale=2.4, order=1, additive=True),
        sprite("Hull", "Circle", [1.0, 0.86, 0.6, 1], scale=0.9, order=2),
        sprite("Nose", "RoundedBox", [0.98, 0.7, 0.4, 1], pos=(0.45, 0, 0), scale=[0.6, 0.3, 1], order=3),
        *guns,
    ])
    boss = obj("Boss", [
        comp("BoxCollider2D", size=[2.4, 3.6]),
        comp("Unit", Health=600, MaxHealth=600, DeadEffect=ref("bossBurst"), onDamagedColor=[1.0, 0.62, 0.7, 1]),
        comp("AutoShooter", bulletZendel=ref("bossShot"), target=ref("core"), interval=1.5, firstDelay=1),
        comp("HealthLink", bar=ref("bossBar", "UIItemBar")),
    ], oid="boss", pos=[5.5, 0, 0], active=False, children=[
        sprite("Body", "RoundedBox", [0.42, 0.25, 0.62, 1], scale=[2.4, 3.6, 1], order=2),
        sprite("Eye", "Circle", [1.0, 0.45, 0.55, 1], pos=(-0.5, 0.6, 0), scale=0.55, order=3),
        sprite("Eye Glow", "Glow", [1.0, 0.4, 0.5, 0.8], pos=(-0.5, 0.6, 0), scale=1.3, order=4, additive=True),
        sprite("Mouth", "RoundedBox", [0.2, 0.1, 0.3, 1], pos=(-0.4, -0.7, 0), scale=[1.2, 0.25, 1], order=3),
    ])
    burst = obj("Boss Burst", [comp("ParticleEmitter", loop=False, rate=0, duration=2, bursts=[{"time": 0, "count": 160}],
                                    lifetime=[0.7, 1.6], speed=[1.5, 7], startSize=[0.2, 0.6],
                                    startColor=[1.0, 0.7, 0.45, 1], drag=1.2, stopAction="Destroy", sortingOrder=8)],
                oid="bossBurst", active=False)
    templates = obj("Templates", children=[
        shot("Player Shot", "playerShot", 14, 10, 1.6, [1.0, 0.85, 0.5, 1], 0.55),
        shot("Boss Shot", "bossShot", 5, 10, 4, [1.0, 0.35, 0.5, 1], 0.7, immunity=0.6),
        burst,
    ])
    stars = [sprite(f"Star {i}", "Glow", [0.6, 0.65, 1.0, 0.25 + 0.05 * (i % 3)],
                    pos=(((i * 7.3) % 17.0) - 8.5, ((i * 3.7) % 9.0) - 4.5, 0), scale=0.25 + 0.1 * (i % 4), order=-5,
                    additive=True) for i in range(24)]
    canvas = obj("Canvas", [comp("Canvas"), comp("RectTransform")], oid="canvas", children=[
        item_bar("ComboBar", "comboBar", "Combo", 10, [34, 18], 38, 10, [0.5, 0.83, 1.0, 1], [1, 1, 1, 1], (0, 1),
                 [30, -22], [400, 110], "Combo energy",
                 extra_children=[impact_label("Hit Text", "0 Hit", 32, [0, -84], [220, 44], "hitText")]),
        item_bar("HealthBar", "healthBar", "Heart", 10, [30, 24], 36, 10, [1.0, 0.42, 0.5, 1], [1.0, 0.85, 0.5, 1],
                 (1, 1), [-30, -22], [370, 110], "Health   (energy: charge / goal)",
                 extra_children=[impact_label("Energy Text", "30 | 0", 28, [0, -84], [220, 40], "energyText")]),
        item_bar("BossBar", "bossBar", "Boss", 20, [12, 16], 15, 30, [0.8, 0.45, 1.0, 1], [1, 1, 1, 1], (0.5, 1),
                 [0, -22], [300, 60], "Boss"),
        label("Best", "Best combo 0", 22, [30, -150], [400, 30], color=DIM, oid="bestText"),
        label("Speed", "0 m/s", 24, [30, 24], [240, 34], anchor=(0, 0), oid="speed",
              extra=[comp("SpeederUpdater", valueScaler=1)]),
        label("Timer", "0 | 0", 18, [-30, 24], [320, 30], anchor=(1, 0), color=DIM, align="UpperRight", oid="timer"),
        label("Help", "Arrows: move    Z: fire    C: charge    Right mouse: finger line", 20, [0, 24], [760, 30],
              anchor=(0.5, 0), color=DIM, align="UpperCenter"),
        obj("Finger Start", [rect([18, 18], (0, 0)), comp("Image", sprite="Circle", color=ACCENT, raycastTarget=False)],
            oid="fingerStart", pos=[150, 110]),
        obj("Finger Line", [rect([10, 6], (0, 0), (0, 0.5)),
                            comp("Image", color=[0.98, 0.8, 0.45, 0.75], raycastTarget=False)],
            oid="fingerLine", active=False),
        obj("Crosshair", [rect([56, 56]), comp("Image", sprite="Crosshair", color=[1.0, 0.93, 0.75, 0.95],
                                               raycastTarget=False), comp("UICrossHair")]),
    ])
    return {
        "comment": "The combat and HUD prototype. Written by tools/protoscenes.py; edit that, not this.",
        "settings": {"fixedStep": 0.02, "tags": ["Core", "MainCamera"]},
        "objects": [
            camera("#090a14"), *stars,
            # Beside the boss, not under it, so that its damage flash leaves the glow alone.
            sprite("Boss Aura", "Glow", [0.75, 0.35, 0.95, 0.45], pos=(5.5, 0, 0), scale=6, order=1, additive=True),
            core, templates, canvas,
            obj("Boss Spawner", [comp("BossSpawner", bossZendel=ref("boss"), respawnDelay=4)], children=[boss]),
            obj("Game Manager", [comp("GameManager", core=ref("core"), usingLight=True)]),
            obj("Controls", [comp("CombatControls", bestText=ref("bestText", "Text")),
                             comp("DrawLine", canvas=ref("canvas", "Canvas"), fingerLine=ref("fingerLine", "RectTransform"),
                                  start=ref("fingerStart", "RectTransform")),
                             comp("DebugTimerChecker", timerText=ref("timer", "Text"))]),
        ],
    }


def render(scene):
    return json.dumps(scene, indent=1, ensure_ascii=False) + "\n"


SCENES = {"assets/scenes/beat.json": beat_scene, "assets/scenes/combat.json": combat_scene}


def main(argv):
    check = "--check" in argv
    stale = []
    for path, build in SCENES.items():
        full = os.path.join(ROOT, path)
        text = render(build())
        if check:
            with open(full, encoding="utf-8") as f:
                if f.read() != text:
                    stale.append(path)
        else:
            with open(full, "w", encoding="utf-8") as f:
                f.write(text)
    if stale:
        print("out of date, run python3 tools/protoscenes.py: " + ", ".join(stale))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
