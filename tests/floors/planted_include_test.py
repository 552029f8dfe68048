#!/usr/bin/env python3
"""The floor check fails on includes that climb, names file and line, and passes on legal ones."""
import pathlib
import subprocess
import sys
import tempfile

CASES = [
    # (file, include, must fail)
    ("core/resource.h", "qvk/scene/node.h", True),
    ("platform/egl.cpp", "qvk/core/log.h", True),
    ("assets/image.h", "qvk/gpu/pixel_format.h", True),
    ("gui/imgui.cpp", "qvk/services/socket.h", True),
    ("support/smolv/smolv.cpp", "qvk/gpu/renderer.h", True),
    ("engine/kernel.cpp", "qvk/renderer_gl/renderer_opengl.h", False),
    ("gpu/renderer.h", "qvk/support/smolv/smolv.h", False),
    ("support/gltf/gltf.cpp", "qvk/core/log_mgr.h", False),
    ("math/vec.h", "qvk/api.h", False),
]


def run(checker, rel, include):
    with tempfile.TemporaryDirectory() as root:
        path = pathlib.Path(root, "qvk", rel)
        path.parent.mkdir(parents=True)
        path.write_text(f'#pragma once\n\n#include "{include}"\n')
        done = subprocess.run([sys.executable, checker, root], capture_output=True, text=True)
        return done.returncode, done.stdout


def main(checker):
    failures = 0
    for rel, include, must_fail in CASES:
        code, out = run(checker, rel, include)
        named = f"qvk/{rel}:3:" in out
        if must_fail and not (code == 1 and named):
            print(f"FAIL: {rel} including {include} was not caught with its line:\n{out}")
            failures += 1
        elif not must_fail and code != 0:
            print(f"FAIL: {rel} including {include} was refused:\n{out}")
            failures += 1
    print(f"{len(CASES) - failures} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
