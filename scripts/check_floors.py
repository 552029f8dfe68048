#!/usr/bin/env python3
"""Fails when a library file includes a folder above its own floor.

The library is built in floors: a folder includes only the folders below it,
so a subsystem can be read, changed and tested without the ones above. The
order, lowest first (folders on one line share a floor and do not include
each other):

    qvk/api.h             the export macro
    platform              our Linux layer: the only place with OS headers
    math                  vectors, matrices, quaternions, bounds, frusta, rays
    core                  log, plug-ins, ids, threads, timers, resources, Node
    utils                 services for the host's scripts
    assets                images, pixel formats, codecs
    gpu                   renderer interface, GPU programs, textures
    geometry              the CPU geometry store, vertex arrays and buffers
    scene renderer_gl     the scene graph; the OpenGL renderer
    objects gui services loaders
                          ready-made objects, the GUI, device and data services,
                          the 3D model loader plug-ins
    engine                the composition root: start and stop sequences

support/<name>/ holds our own code where Debian lacks a library; it may use
platform, math and core, and its own folder.

Usage: check_floors.py [ROOT]   (ROOT defaults to the repository)
"""
import pathlib
import re
import sys

FLOORS = [
    ["platform"],
    ["math"],
    ["core"],
    ["utils"],
    ["assets"],
    ["gpu"],
    ["geometry"],
    ["scene", "renderer_gl"],
    ["objects", "gui", "services", "loaders"],
    ["engine"],
]
RANK = {folder: rank for rank, names in enumerate(FLOORS) for folder in names}
SUPPORT_MAY_USE = {"platform", "math", "core"}
INCLUDE = re.compile(r'^\s*#\s*include\s*"qvk/([^"]+)"')


def folder_of(path_in_qvk):
    """'core/log.h' -> 'core', 'support/smolv/x.h' -> 'support/smolv', 'api.h' -> ''."""
    parts = path_in_qvk.split("/")
    if len(parts) == 1:
        return ""
    if parts[0] == "support" and len(parts) > 2:
        return "support/" + parts[1]
    return parts[0]


def allowed(own, target):
    if target == "" or target == own:
        return True
    if own.startswith("support/"):
        return target in SUPPORT_MAY_USE
    if target.startswith("support/"):
        return own in RANK
    if own not in RANK or target not in RANK:
        return False
    return RANK[target] < RANK[own]


def check(root):
    qvk = root / "qvk"
    problems = []
    for path in sorted(qvk.rglob("*")):
        if path.suffix not in (".h", ".hpp", ".cpp", ".c", ".inc"):
            continue
        own = folder_of(str(path.relative_to(qvk)))
        for number, line in enumerate(path.read_text(encoding="utf-8", errors="replace").splitlines(), 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            target = folder_of(m.group(1))
            if not allowed(own, target):
                where = path.relative_to(root)
                problems.append(f"{where}:{number}: {own or 'qvk'} includes qvk/{m.group(1)} "
                                f"({target or 'qvk'} is not below {own})")
    return problems


def main(argv):
    root = pathlib.Path(argv[1]) if len(argv) > 1 else pathlib.Path(__file__).resolve().parent.parent
    problems = check(root)
    for p in problems:
        print(p)
    if problems:
        print(f"floors: {len(problems)} include(s) climb above their floor")
        return 1
    print("floors: every include stays on or below its floor")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
