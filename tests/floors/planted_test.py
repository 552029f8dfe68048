#!/usr/bin/env python3
"""The floor check passes on a copy of the tree's shape, fails on each planted breach and names where.

The fixture mirrors the repository's qvk/ folders (empty) and its README.md in
a temporary root; each row plants one file, removes one folder or edits the
README, runs the check and looks for its verdict and the place it names.
"""
import pathlib
import shutil
import subprocess
import sys
import tempfile

KERNEL_CALL = "void f() { qvk::Kernel::get().load_plugin(\"x.so\", true, true); }\n"
KERNEL_IN_COMMENT = "// Kernel::get() is the engine's to call.\nconst char* t = \"Kernel::get()\";\n"

# (what is planted, argument, text or replacement, must fail, what the output names)
CASES = [
    # includes that climb
    ("include", "core/resource.h", "qvk/scene/node.h", True, "qvk/core/resource.h:3:"),
    ("include", "platform/egl.cpp", "qvk/core/log.h", True, "qvk/platform/egl.cpp:3:"),
    ("include", "assets/image.h", "qvk/gpu/pixel_format.h", True, "qvk/assets/image.h:3:"),
    # includes beside: the GL back-end and the scene graph, the floor of services
    ("include", "renderer_gl/renderer_opengl.cpp", "qvk/scene/mesh.h", True,
     "qvk/renderer_gl/renderer_opengl.cpp:3:"),
    ("include", "scene/mesh.cpp", "qvk/renderer_gl/gl_state_cache.h", True, "qvk/scene/mesh.cpp:3:"),
    ("include", "objects/grid.cpp", "qvk/services/socket_core.h", True, "qvk/objects/grid.cpp:3:"),
    ("include", "loaders/loader3d_obj.cpp", "qvk/objects/mesh_box.h", True, "qvk/loaders/loader3d_obj.cpp:3:"),
    # a narrowed row: renderer_gl may not use utils though utils is below it
    ("include", "renderer_gl/gl_info.cpp", "qvk/utils/files.h", True, "qvk/renderer_gl/gl_info.cpp:3:"),
    # support folders: only platform, math, core and their own; only folders above core use them
    ("include", "support/smolv/smolv.cpp", "qvk/gpu/renderer.h", True, "qvk/support/smolv/smolv.cpp:3:"),
    ("include", "support/smolv/smolv.cpp", "qvk/support/shapes/shapes.h", True, "qvk/support/smolv/smolv.cpp:3:"),
    ("include", "core/log.cpp", "qvk/support/smolv/smolv.h", True, "qvk/core/log.cpp:3:"),
    # Kernel's members are called from the engine only
    ("file", "utils/plugins.cpp", KERNEL_CALL, True, "qvk/utils/plugins.cpp:1:"),
    ("file", "scene/scene_mgr.cpp", KERNEL_CALL, True, "qvk/scene/scene_mgr.cpp:1:"),
    # the folders on disk and the table
    ("file", "newfloor/thing.h", "#pragma once\n", True, "qvk/newfloor/"),
    ("remove", "loaders", None, True, "qvk/loaders/"),
    # the README's layout table
    ("readme", "| 7 | `qvk/geometry/` |", "| 7 | `qvk/geometry/` | scene |", True, "README.md"),
    ("readme", "<!-- end of floors -->", "", True, "README.md"),
    # what stays allowed
    ("include", "engine/kernel.cpp", "qvk/renderer_gl/renderer_opengl.h", False, ""),
    ("include", "renderer_gl/renderer_opengl.cpp", "qvk/geometry/geometry_core.h", False, ""),
    ("include", "gpu/renderer.h", "qvk/support/smolv/smolv.h", False, ""),
    ("include", "support/gltf/gltf.cpp", "qvk/core/log_mgr.h", False, ""),
    ("include", "support/gltf/gltf_read.cpp", "qvk/support/gltf/gltf.h", False, ""),
    ("include", "math/vec.h", "qvk/api.h", False, ""),
    ("file", "engine/utils_plugins.cpp", KERNEL_CALL, False, ""),
    ("file", "utils/plugins.cpp", KERNEL_IN_COMMENT, False, ""),
]


def mirror(repository, root):
    for folder in sorted((repository / "qvk").rglob("*")):
        if folder.is_dir():
            (root / folder.relative_to(repository)).mkdir(parents=True, exist_ok=True)
    shutil.copy(repository / "README.md", root / "README.md")


def plant(root, kind, arg, text):
    qvk = root / "qvk"
    if kind == "include":
        path = qvk / arg
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(f'#pragma once\n\n#include "{text}"\n')
    elif kind == "file":
        path = qvk / arg
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)
    elif kind == "remove":
        shutil.rmtree(qvk / arg)
    elif kind == "readme":
        readme = root / "README.md"
        before = readme.read_text()
        assert arg in before, f"the README has no line with {arg!r} to edit"
        readme.write_text(before.replace(arg, text, 1))


def run(checker, root):
    done = subprocess.run([sys.executable, checker, str(root)], capture_output=True, text=True)
    return done.returncode, done.stdout


def main(checker, repository):
    repository = pathlib.Path(repository)
    failures = 0
    with tempfile.TemporaryDirectory() as tmp:
        bare = pathlib.Path(tmp, "bare")
        mirror(repository, bare)
        code, out = run(checker, bare)
        if code != 0:
            print(f"FAIL: the check refuses the tree's bare shape:\n{out}")
            return 1
        for number, (kind, arg, text, must_fail, names) in enumerate(CASES):
            root = pathlib.Path(tmp, str(number))
            shutil.copytree(bare, root)
            plant(root, kind, arg, text)
            code, out = run(checker, root)
            what = f"{kind} {arg} {text!r}"
            if must_fail and not (code == 1 and names in out):
                print(f"FAIL: {what} was not caught naming {names}:\n{out}")
                failures += 1
            elif not must_fail and code != 0:
                print(f"FAIL: {what} was refused:\n{out}")
                failures += 1
    print(f"{len(CASES) - failures} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
