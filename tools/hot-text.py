#!/usr/bin/env python3
"""Writes the link's lists of the code a small request runs.

A request runs a few hundred kilobytes of the plug-in's and the host's code,
spread over megabytes of text: each 64 KB of it the request touches costs a
page fault, and on a virtual machine a fault costs tens of microseconds. The
link puts the functions listed here together, those most runs use first: a
one-page preview then faulted the plug-in's code in 20 windows instead of 38.

Usage: tools/hot-text.py BUILD [INPUT...]
  runs BUILD/tamrel-ql preview and thumbnail on each INPUT under callgrind
  (valgrind must be installed; default inputs: the one-page corpus file and
  the examples) and writes src/plugin/CodeChaud.txt and src/host/CodeChaud.txt,
  the symbol order the links give the linker.

A function renamed or added since the lists were made is simply linked where
it would be without them: the lists change where code lies, never what it
does. The functions most runs used come first.
"""
import os
import re
import subprocess
import sys
import tempfile
from collections import defaultdict

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFAULT_INPUTS = [
    "tests/data/pages/corpus/01b-Pitches-Intervals.xml",
    "examples/lantern-song.musicxml",
    "examples/hillside-waltz.abc",
    "examples/evening-round.qrv",
    "examples/morning-steps.tab",
]


def executed(build, mode, path, tmp):
    """Per object (plug-in, host): the names of the functions a run executed."""
    out = os.path.join(tmp, "cg.out")
    dest = os.path.join(tmp, "out." + ("pdf" if mode == "preview" else "png"))
    subprocess.run(
        ["valgrind", "--tool=callgrind", "--demangle=no", "--compress-strings=no", "--compress-pos=no",
         "--callgrind-out-file=" + out, os.path.join(build, "tamrel-ql"), "--time-limit", "0", mode, path, "-o",
         dest],
        check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    found = {"plugin": set(), "host": set()}
    ob = None
    with open(out) as f:
        for line in f:
            if line.startswith("ob="):
                name = line[3:].strip()
                ob = ("plugin" if name.endswith("TamrelQL.so") else "host" if name.endswith("/tamrel-ql") else
                      "both" if name == "???" else None)
            elif line.startswith("fn=") and ob:
                # Code the profiler could not place: listed for both links,
                # where a name the link lacks is passed over.
                for o in (("plugin", "host") if ob == "both" else (ob,)):
                    found[o].add(re.sub(r"'\d+$", "", line[3:].strip()))
    os.remove(out)
    return found


def order(names_by_group):
    """The symbols in the order the link places their sections."""
    lines = []
    for names in names_by_group:
        lines += sorted(n for n in names if not n.startswith("0x") and re.match(r"^[A-Za-z_.$][A-Za-z0-9_.$]*$", n))
    return "\n".join(lines) + "\n"


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    build = os.path.abspath(sys.argv[1])
    inputs = [os.path.abspath(os.path.join(ROOT, p)) for p in (sys.argv[2:] or DEFAULT_INPUTS)]
    runs = []
    with tempfile.TemporaryDirectory() as tmp:
        for path in inputs:
            for mode in ("preview", "thumbnail"):
                runs.append(executed(build, mode, path, tmp))
    for key, dest in (("plugin", "src/plugin/CodeChaud.txt"), ("host", "src/host/CodeChaud.txt")):
        # The functions most runs use first: each run's code then lies as
        # close together as the others' lets it.
        counts = defaultdict(int)
        for r in runs:
            for n in r[key]:
                counts[n] += 1
        groups = [{n for n, c in counts.items() if c == k} for k in range(len(runs), 0, -1)]
        with open(os.path.join(ROOT, dest), "w") as f:
            f.write(order(groups))
    return 0


if __name__ == "__main__":
    sys.exit(main())
