#!/usr/bin/env python3
"""Counts the engine's mutable state from a build's object files.

A mutable global is a defined data object (objdump -t, flag O) in a writable
data or zero-filled section (.data*, .bss*, .tdata*, .tbss*, but not
.data.rel.ro*, where references and const tables with addresses live) of an
object of the engine or platform libraries whose source is still in src/; a
function-local static is one of them whose mangled name starts with _ZZ.
Guard variables, vtables, typeinfo and the compiler's own symbols are left
out. Run after `scripts/build normal`, so that the count is repeatable.

Requests run on threads of one process (docs/architecture.md): state in a
thread-local section (.tdata, .tbss) is each thread's own; the rest is shared
between threads. Shared state is allowed only where
tools/shared-globals-allowed.txt lists it with its reason (built once and
then only read, or behind a lock or an atomic); a line may hold "*"
wildcards, for one kind of symbol every unit has.

Usage: tools/count-globals.py [--list] [--check] [BUILD_DIR]
  --list   print each symbol with its folder, object and whether it is shared.
  --check  fail when shared state is not on the allow-list, or a line of the
           list no longer matches a symbol.
"""
import fnmatch
import os
import subprocess
import sys

WRITABLE = (".data", ".bss", ".tdata", ".tbss")
PER_THREAD = (".tdata", ".tbss")
SKIP_PREFIX = ("_ZGV", "_ZTV", "_ZTI", "_ZTS", "_ZTH", "_ZTW", "__", ".", "DW.ref.")
HERE = os.path.dirname(os.path.abspath(__file__))


def objects(build):
    src = os.path.join(HERE, "..", "src")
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


def allowed():
    entries = {}
    with open(os.path.join(HERE, "shared-globals-allowed.txt")) as f:
        for line in f:
            line = line.strip()
            if line.startswith("#"):
                continue
            if line:
                source, _, name = line.partition(": ")
                entries[(source.strip(), name.strip())] = False
    return entries


def main(argv):
    show = "--list" in argv
    check = "--check" in argv
    args = [a for a in argv if not a.startswith("--")]
    build = args[0] if args else os.path.join(HERE, "..", "build")
    sanctioned = allowed()
    per_folder = {}
    kinds = ("globals", "statics", "shared")
    total = dict.fromkeys(kinds + ("refused",), 0)
    refused = []
    # A symbol that is one object in the link (an inline variable or a
    # template's static, flagged unique or weak) is counted once, at the
    # first object that defines it.
    seen = set()
    for source, path in objects(build):
        out = subprocess.run(["objdump", "-t", path], capture_output=True, text=True, check=True).stdout
        folder = source.split("/")[0]
        for line in out.splitlines():
            # "address flags section<TAB>size [.hidden] name"
            parts = line.split()
            if len(parts) < 5 or "\t" not in line:
                continue
            head, _, tail = line.partition("\t")
            head = head.split()
            tail = tail.split()
            if len(head) < 2 or len(tail) < 2:
                continue
            section, symbol, flags = head[-1], tail[-1], head[1:-1]
            if flags and flags[0] in ("u", "w") or "w" in flags:
                if symbol in seen:
                    continue
                seen.add(symbol)
            # Data objects are flagged O; thread-local ones carry no type flag.
            if "O" not in flags and not (section.startswith(PER_THREAD) and flags in (["g"], ["l"])):
                continue
            if not section.startswith(WRITABLE) or section.startswith(".data.rel.ro"):
                continue
            if symbol.startswith(SKIP_PREFIX):
                continue
            kind = "statics" if symbol.startswith("_ZZ") else "globals"
            counts = per_folder.setdefault(folder, dict.fromkeys(kinds, 0))
            total[kind] += 1
            counts[kind] += 1
            shared = not section.startswith(PER_THREAD)
            name = subprocess.run(["c++filt", symbol], capture_output=True, text=True).stdout.strip()
            if shared:
                total["shared"] += 1
                counts["shared"] += 1
                key = (source, name.replace("(anonymous namespace)::", ""))
                matches = [k for k in sanctioned if k == key or ("*" in k[0] + k[1] and fnmatch.fnmatchcase(
                    key[0], k[0]) and fnmatch.fnmatchcase(key[1], k[1]))]
                if matches:
                    for k in matches:
                        sanctioned[k] = True
                else:
                    refused.append(f"{source}: {key[1]}")
            if show:
                print(f"{folder:11} {kind:7} {'shared' if shared else 'thread'} {source}: {name}")
    for folder in sorted(per_folder):
        c = per_folder[folder]
        print(f"{folder:11} {c['globals']:4} globals {c['statics']:3} function-local statics, {c['shared']:3} shared")
    print(
        f"count-globals: {total['globals']} mutable globals, {total['statics']} function-local statics; "
        f"{total['shared']} shared between threads ({total['shared'] - len(refused)} on the allow-list)"
    )
    if not check:
        return 0
    stale = [f"{s}: {n}" for (s, n), seen in sanctioned.items() if not seen]
    for r in refused:
        print(f"count-globals: shared between threads, not on tools/shared-globals-allowed.txt: {r}")
    for s in stale:
        print(f"count-globals: allow-list line matches no shared symbol: {s}")
    return 1 if refused or stale else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
