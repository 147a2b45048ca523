#!/usr/bin/env python3
"""Counts the engine's mutable process state from a build's object files.

A mutable global is a defined symbol of the writable data or zero-filled
sections (nm types B, b, D, d, V, u) of an object of src/, compiled from the
engine or platform libraries; a function-local static is one of them whose
mangled name starts with _ZZ. Guard variables, vtables, typeinfo and the
compiler's own symbols are left out; const tables (read-only sections) are not
counted. Run after `scripts/build normal`, so that the count is repeatable.

Usage: tools/count-globals.py [--list] [BUILD_DIR]
  --list  print each symbol with its folder and object.
"""
import os
import subprocess
import sys

WRITABLE = {"B", "b", "D", "d", "V", "u"}
SKIP_PREFIX = ("_ZGV", "_ZTV", "_ZTI", "_ZTS", "__", ".")


def objects(build):
    base = os.path.join(build, "src", "CMakeFiles")
    for lib in ("tamrel_engine.dir", "tamrel_platform.dir"):
        root = os.path.join(base, lib)
        for dirpath, _, names in os.walk(root):
            for name in sorted(names):
                if name.endswith(".cpp.o"):
                    path = os.path.join(dirpath, name)
                    yield os.path.relpath(path, root)[: -len(".o")], path


def main(argv):
    show = "--list" in argv
    args = [a for a in argv if not a.startswith("--")]
    build = args[0] if args else os.path.join(os.path.dirname(__file__), "..", "build")
    per_folder = {}
    total = {"globals": 0, "statics": 0}
    for source, path in objects(build):
        out = subprocess.run(["nm", "--defined-only", path], capture_output=True, text=True, check=True).stdout
        folder = source.split("/")[0]
        for line in out.splitlines():
            parts = line.split()
            if len(parts) != 3 or parts[1] not in WRITABLE or parts[2].startswith(SKIP_PREFIX):
                continue
            kind = "statics" if parts[2].startswith("_ZZ") else "globals"
            total[kind] += 1
            per_folder.setdefault(folder, {"globals": 0, "statics": 0})[kind] += 1
            if show:
                name = subprocess.run(["c++filt", parts[2]], capture_output=True, text=True).stdout.strip()
                print(f"{folder:11} {kind:7} {source}: {name}")
    for folder in sorted(per_folder):
        c = per_folder[folder]
        print(f"{folder:11} {c['globals']:4} globals {c['statics']:3} function-local statics")
    print(f"count-globals: {total['globals']} mutable globals, {total['statics']} function-local statics")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
