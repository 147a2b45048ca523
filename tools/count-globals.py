#!/usr/bin/env python3
"""Counts the engine's mutable process state from a build's object files.

A mutable global is a defined data object (objdump -t, flag O) in a writable
data or zero-filled section (.data*, .bss*, .tdata*, .tbss*, but not
.data.rel.ro*, where references and const tables with addresses live) of an
object of the engine or platform libraries whose source is still in src/; a
function-local static is one of them whose mangled name starts with _ZZ.
Guard variables, vtables, typeinfo and the compiler's own symbols are left
out. Run after `scripts/build normal`, so that the count is repeatable.

Usage: tools/count-globals.py [--list] [BUILD_DIR]
  --list  print each symbol with its folder and object.
"""
import os
import subprocess
import sys

WRITABLE = (".data", ".bss", ".tdata", ".tbss")
SKIP_PREFIX = ("_ZGV", "_ZTV", "_ZTI", "_ZTS", "__", ".", "DW.ref.")


def objects(build):
    src = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src")
    base = os.path.join(build, "src", "CMakeFiles")
    for lib in ("tamrel_engine.dir", "tamrel_platform.dir"):
        root = os.path.join(base, lib)
        for dirpath, _, names in os.walk(root):
            for name in sorted(names):
                if name.endswith(".cpp.o"):
                    path = os.path.join(dirpath, name)
                    source = os.path.relpath(path, root)[: -len(".o")]
                    if os.path.exists(os.path.join(src, source)):  # not an object left from a moved file
                        yield source, path


def main(argv):
    show = "--list" in argv
    args = [a for a in argv if not a.startswith("--")]
    build = args[0] if args else os.path.join(os.path.dirname(__file__), "..", "build")
    per_folder = {}
    total = {"globals": 0, "statics": 0}
    for source, path in objects(build):
        out = subprocess.run(["objdump", "-t", path], capture_output=True, text=True, check=True).stdout
        folder = source.split("/")[0]
        for line in out.splitlines():
            parts = line.split()
            if len(parts) < 6 or parts[-4] != "O":
                continue
            section, symbol = parts[-3], parts[-1]
            if not section.startswith(WRITABLE) or section.startswith(".data.rel.ro"):
                continue
            if symbol.startswith(SKIP_PREFIX):
                continue
            kind = "statics" if symbol.startswith("_ZZ") else "globals"
            total[kind] += 1
            per_folder.setdefault(folder, {"globals": 0, "statics": 0})[kind] += 1
            if show:
                name = subprocess.run(["c++filt", symbol], capture_output=True, text=True).stdout.strip()
                print(f"{folder:11} {kind:7} {source}: {name}")
    for folder in sorted(per_folder):
        c = per_folder[folder]
        print(f"{folder:11} {c['globals']:4} globals {c['statics']:3} function-local statics")
    print(f"count-globals: {total['globals']} mutable globals, {total['statics']} function-local statics")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
