#include "system/ContexteRequete.h"
#!/usr/bin/env python3
"""Second half of tools/vers-contexte.py: every use of a moved global that the
compiler no longer finds becomes the block's member. Compiles each unit of
BUILD_DIR/compile_commands.json with clang, syntax only, and repeats until no
moved name is missing. Extra NAME=ACCESSOR pairs map more names (the request
record's members: pref=Requete().pref).

Usage: tools/vers-contexte-usages.py BUILD_DIR [NAME=EXPR ...]
"""
import json
import os
import re
import shlex
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
DIAG = re.compile(r"^([^: ]+):(\d+):(\d+): error: (?:use of undeclared identifier '(\w+)'|[\u2018'](\w+)[\u2019'] was not declared in this scope|unknown type name '(\w+)')")


def syntax(entry):
    args = shlex.split(entry["command"])
    out = ["clang++"]
    skip = False
    for a in args[1:]:
        if skip:
            skip = False
            continue
        if a == "-o":
            skip = True
            continue
        if a in ("-c",) or a.startswith("-fno-semantic-interposition"):
            continue
        out.append(a)
    out += ["-fsyntax-only", "-ferror-limit=0", "-Wno-everything"]
    r = subprocess.run(out, cwd=entry["directory"], capture_output=True, text=True)
    return entry["file"], r.stderr


def main(argv):
    build = os.path.abspath(argv[0])
    noms = json.load(open(os.path.join(build, "vers-contexte-noms.json")))
    extra = dict(a.split("=", 1) for a in argv[1:])
    entries = json.load(open(os.path.join(build, "compile_commands.json")))
    jobs = int(os.environ.get("TAMREL_JOBS", "4"))
    todo = entries
    if os.environ.get("VERS_CONTEXTE_LOG"):  # a build's errors instead of a compile
        logs = [("log", open(os.environ["VERS_CONTEXTE_LOG"]).read())]
    else:
        logs = None
    for rnd in range(1 if logs else 6):
        edits = {}
        others = []
        if logs:
            results = logs
        else:
            with ThreadPoolExecutor(jobs) as ex:
                results = list(ex.map(syntax, todo))
        failing = []
        for unit, err in results:
            hit = False
            for line in err.splitlines():
                m = DIAG.match(line)
                if not m:
                    if " error: " in line:
                        others.append(line)
                    continue
                f, ln, col = os.path.normpath(os.path.join(build, m.group(1))), int(m.group(2)), int(m.group(3))
                name = m.group(4) or m.group(5) or m.group(6)
                rel = os.path.relpath(f, ROOT)
                acc = noms["local"].get(rel, {}).get(name) or noms["shared"].get(name) or extra.get(name)
                if not acc:
                    others.append(line)
                    continue
                edits.setdefault(f, {})[(ln, col)] = (name, acc)
                hit = True
            if hit or " error: " in err:
                failing.append(unit)
        if not edits:
            break
        for f, es in edits.items():
            lines = open(f, encoding="utf-8").read().split("\n")
            for (ln, col), (name, acc) in sorted(es.items(), reverse=True):
                s = lines[ln - 1]
                c = col - 1
                if s[c:c + len(name)] != name:
                    print(f"vers-contexte-usages: {f}:{ln}:{col}: '{name}' not there", file=sys.stderr)
                    continue
                rep = acc if "." in acc or acc.endswith(")") and acc.split("(")[0] == name else acc + "." + name
                if acc.startswith("=") :
                    rep = acc[1:]
                lines[ln - 1] = s[:c] + rep + s[c + len(name):]
            open(f, "w", encoding="utf-8").write("\n".join(lines))
        print(f"vers-contexte-usages: round {rnd}: {sum(len(e) for e in edits.values())} uses in {len(edits)} files")
        todo = [e for e in entries if e["file"] in failing]
    for line in sorted(set(others))[:200]:
        print(line)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
