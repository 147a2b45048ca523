#!/usr/bin/env python3
"""Moves mutable globals into blocks of the thread's engine state.

Replayable rewrite: for every global that tools/count-globals.py lists and
tools/shared-globals-allowed.txt does not keep shared, the definition leaves
namespace scope for a member of a block record:
- a global only its own unit sees goes into `struct EtatUnite` of that unit (in its
  anonymous namespace), reached through `etatUnite()`;
- a global a header declares `extern` goes into `struct Etat<Header>` in that
  header, reached through `etat<Header>()`.
Each block gets its slot in the list of platform/EtatFil.h. Then every
unit is compiled (clang, syntax only) and each use the compiler no longer finds
becomes the member (`x` -> `etat().x`): a local that shadows a global keeps its
own meaning, since the compiler finds it.

Usage: tools/vers-contexte.py BUILD_DIR [--only FOLDER/UNIT ...] [--uses-only]
"""
import json
import os
import re
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
SRC = os.path.join(ROOT, "src")
ENUM_BEGIN = "  // -- blocks (tools/vers-contexte.py) --\n"
ENUM_END = "  // -- end of blocks --\n"


def read(p):
    with open(p, encoding="utf-8") as f:
        return f.read()


def write(p, s):
    with open(p, "w", encoding="utf-8") as f:
        f.write(s)


def allowed():
    keep = set()
    path = os.path.join(ROOT, "tools", "shared-globals-allowed.txt")
    if os.path.exists(path):
        for line in read(path).splitlines():
            line = line.strip()
            if line and not line.startswith("#"):
                keep.add(line)
    return keep


def globals_to_move(build):
    out = subprocess.run([sys.executable, os.path.join(ROOT, "tools", "count-globals.py"), "--list", build],
                         capture_output=True, text=True, check=True).stdout
    keep = allowed()
    res = {}
    for line in out.splitlines():
        m = re.match(r"^(\S+)\s+(globals|statics)\s+(?:shared\s+|thread\s+)?(\S+): (.*)$", line)
        if not m:
            continue
        folder, kind, source, name = m.groups()
        if f"{source}: {name.replace('(anonymous namespace)::', '')}" in keep or kind != "globals" or line.split()[2] == "thread":
            continue
        short = name.split("::")[-1]
        res.setdefault(source, []).append(short)
    return res


def mask(text):
    """Same length text with comments, strings, chars and preprocessor lines blanked."""
    out = list(text)
    i, n = 0, len(text)
    line_start = True
    while i < n:
        c = text[i]
        if line_start and c == "#":
            j = i
            while j < n and text[j] != "\n":
                if text[j] == "\\" and j + 1 < n and text[j + 1] == "\n":
                    j += 2
                    continue
                j += 1
            for k in range(i, j):
                if out[k] != "\n":
                    out[k] = " "
            i = j
            continue
        if c in " \t":
            i += 1
            continue
        line_start = c == "\n"
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            for k in range(i, j):
                out[k] = " "
            i = j
            continue
        if text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            for k in range(i, j):
                if out[k] != "\n":
                    out[k] = " "
            i = j
            continue
        if c == 'R' and text.startswith('R"', i):
            m = re.match(r'R"([^(]*)\(', text[i:])
            end = text.find(")" + m.group(1) + '"', i)
            j = end + len(m.group(1)) + 2
            for k in range(i + 1, j):
                if out[k] != "\n":
                    out[k] = " "
            out[i] = '"'
            i = j
            continue
        if c in "\"'":
            if c == "'" and i > 0 and (text[i - 1].isalnum()):  # digit separator
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            for k in range(i + 1, j):
                out[k] = " "
            i = j + 1
            continue
        i += 1
    return "".join(out)


def statements(text):
    """Namespace-scope statements: (start, end) of text ending with ';' at namespace scope, and whether
    they sit in an anonymous namespace."""
    m = mask(text)
    res = []
    stack = []  # 'ns', 'anon', 'block', 'init'
    start = 0
    i = 0
    n = len(m)
    while i < n:
        c = m[i]
        at_ns = all(k in ("ns", "anon") for k in stack)
        if c == "{":
            if at_ns:
                head = m[start:i].strip()
                if re.search(r"(^|\s)namespace(\s+[\w:]+)?$", head) or re.search(r'extern\s+"C"$', head):
                    stack.append("anon" if re.search(r"namespace$", head) else "ns")
                    start = i + 1
                elif re.search(r"=\s*$", head) or re.search(r"[\w\]>]\s*$", head) and not re.search(
                        r"\)\s*(const|noexcept|override|final|->[\w:<>, *&]+)?\s*$", head) and not re.search(
                            r"^(template\s*<.*>\s*)?(struct|class|union|enum)\b", head):
                    stack.append("init")
                else:
                    stack.append("block")
            else:
                stack.append("inner")
        elif c == "}":
            kind = stack.pop() if stack else None
            if kind in ("ns", "anon"):
                start = i + 1
            elif all(k in ("ns", "anon") for k in stack) and kind == "block":
                # a function body or a record: a record's ';' follows
                j = i + 1
                while j < n and m[j] in " \t\n":
                    j += 1
                if j < n and m[j] == ";":
                    i = j
                start = i + 1
        elif c == ";" and at_ns:
            s0 = start
            while s0 < i and m[s0] in " \t\n":
                s0 += 1
            res.append((s0, i + 1, "anon" in stack))
            start = i + 1
        i += 1
    return res, m


def declares(stmt_masked, name):
    s = stmt_masked
    if re.match(r"\s*(extern|typedef|using|template|friend)\b", s):
        return False
    # top-level (outside initializer braces and parentheses) declarator names
    depth = 0
    top = []
    for ch in s:
        if ch in "({[":
            depth += 1
            top.append(ch if depth == 1 else " ")
        elif ch in ")}]":
            depth -= 1
            top.append(ch if depth == 0 else " ")
        else:
            top.append(ch if depth == 0 else " ")
    t = "".join(top)
    return re.search(r"[\s*&]" + re.escape(name) + r"\s*(=|\[|;|,|\{|\()", t) is not None


def clean_member(text):
    t = text.strip()
    t = re.sub(r"^(\[\[[^\]]*\]\]\s*)*", "", t)
    t = re.sub(r"\b(static|constinit|inline)\s+", "", t, count=3)
    return t


def find_externs(name, files):
    hits = []
    pat = re.compile(r"^[ \t]*extern\b[^;(]*[\s*&,]" + re.escape(name) + r"\s*(\[[^\]]*\]\s*)*[;,][^\n]*\n?", re.M)
    for f, text in files.items():
        for m in pat.finditer(text):
            hits.append((f, m.start(), m.end()))
    return hits


def block_name(rel):
    base = os.path.splitext(os.path.basename(rel))[0]
    return re.sub(r"\W", "", base)


def camel(s):
    return s[0].upper() + s[1:]


def main(argv):
    build = argv[0] if argv and not argv[0].startswith("--") else os.path.join(ROOT, "build")
    only = set()
    if "--only" in argv:
        i = argv.index("--only") + 1
        while i < len(argv) and not argv[i].startswith("--"):
            only.add(argv[i])
            i += 1
    build = os.path.abspath(build)
    moves = globals_to_move(build)
    if only:
        moves = {k: v for k, v in moves.items() if os.path.splitext(k)[0] in only or k in only}
    all_files = {}
    for d in ("src", "tests", "tools"):
        for dp, _, names in os.walk(os.path.join(ROOT, d)):
            for nm in names:
                if nm.endswith((".h", ".cpp")):
                    p = os.path.join(dp, nm)
                    all_files[os.path.relpath(p, ROOT)] = read(p)

    blocks = []  # enum ids
    uses = {}  # name -> accessor, per unit for locals
    local_names = {}  # unit rel path -> {name: accessor}
    shared_names = {}  # name -> accessor
    header_members = {}  # header -> list of member statements
    header_positions = {}  # header -> list of (start,end) of extern decls to remove
    cpp_edits = {}  # cpp rel -> list of (start, end, replacement)

    for source, names in sorted(moves.items()):
        rel = os.path.join("src", source)
        text = all_files[rel]
        stmts, m = statements(text)
        unit = block_name(rel)
        local_members = []
        removals = []
        bystmt = {}
        for name in names:
            found = [(a, b, anon) for a, b, anon in stmts if declares(m[a:b], name)]
            if not found:
                print(f"vers-contexte: {source}: {name}: definition not found", file=sys.stderr)
                continue
            a, b, anon = found[-1]
            externs = [] if anon else [h for h in find_externs(name, all_files) if h[0] != rel]
            bystmt.setdefault((a, b), []).append((name, externs))
        for (a, b), items in bystmt.items():
            headers = [ex[0][0] for _, ex in items if ex]
            header = headers[0] if headers else None
            removals.append((a, b, header))
            for name, externs in items:
                if header:
                    shared_names[name] = "etat" + camel(block_name(header)) + "()"
                    for f, s, e in externs:
                        header_positions.setdefault(f, []).append((s, e))
                else:
                    local_names.setdefault(rel, {})[name] = "etatUnite()"
        # statements, in file order, grouped by destination
        removals.sort()
        loc = [r for r in removals if not r[2]]
        shr = [r for r in removals if r[2]]
        edits = []
        for a, b, header in removals:
            # take the comment lines right above along
            ls = text.rfind("\n", 0, a) + 1
            stmt = text[a:b]
            # the whole line when the statement is alone on it
            le = text.find("\n", b)
            le = len(text) if le < 0 else le + 1
            tail = text[b:le]
            lead = text[ls:a]
            if lead.strip() == "" and (tail.strip() == "" or tail.strip().startswith("//")):
                cut_a, cut_b = ls, le
                member = clean_member(stmt) + ("  " + tail.strip() if tail.strip() else "")
            else:
                cut_a, cut_b = a, b
                member = clean_member(stmt)
            # comments just above
            ca = cut_a
            while True:
                pl = text.rfind("\n", 0, ca - 1) + 1
                line = text[pl:ca]
                if ca > 0 and line.strip().startswith("//") and m[pl:ca].strip() == "":
                    ca = pl
                else:
                    break
            comment = text[ca:cut_a]
            if cut_a == ls:
                cut_a = ca
            else:
                comment = ""
            member = "".join("  " + l.strip() + "\n" for l in comment.splitlines()) + "  " + member.replace(
                "\n", "\n  ") + "\n"
            if header:
                header_members.setdefault(header, []).append(member)
            else:
                local_members.append(member)
            edits.append([cut_a, cut_b, ""])
        if local_members:
            eid = "kEtat" + camel(os.path.dirname(source)) + unit
            blocks.append(eid)
            last = max(e for e in edits if True)[0]
            # the record goes where the last moved definition was
            idx = max(range(len(edits)), key=lambda k: edits[k][0] if not loc or True else 0)
            last_local = [e for e, r in zip(edits, removals) if not r[2]][-1]
            last_local[2] = ("namespace {\n\n// What this unit keeps from one call to the next, on each thread.\n"
                             "struct EtatUnite {\n" + "".join(local_members) + "};\n\nEtatUnite& etatUnite() { return BlocEtat<EtatUnite, " +
                             eid + ">(); }\n\n}  // namespace\n")
        if edits:
            cpp_edits[rel] = edits
            if local_members and '#include "platform/EtatFil.h"' not in text:
                cpp_edits[rel].append([-1, -1, '#include "platform/EtatFil.h"\n'])

    for header, members in sorted(header_members.items()):
        base = block_name(header)
        eid = "kEtat" + camel(os.path.basename(os.path.dirname(header))) + base + "Partage"
        blocks.append(eid)
        text = all_files[header]
        pos = sorted(set(header_positions[header]))
        rec = ("// What these units keep from one call to the next, on each thread.\nstruct Etat" + camel(base) +
               " {\n" + "".join(members) + "};\n\ninline Etat" + camel(base) + "& etat" + camel(base) +
               "() { return BlocEtat<Etat" + camel(base) + ", " + eid + ">(); }\n")
        new = text
        for k, (s, e) in enumerate(reversed(pos)):
            new = new[:s] + (rec if k == 0 else "") + new[e:]
        if '#include "platform/EtatFil.h"' not in new:
            new = add_include(new)
        all_files[header] = new
        write(os.path.join(ROOT, header), new)
        # other files' extern declarations (in .cpp) are removed with the same pass

    for rel, edits in cpp_edits.items():
        text = all_files[rel]
        inc = [e for e in edits if e[0] < 0]
        edits = sorted([e for e in edits if e[0] >= 0], reverse=True)
        for a, b, rep in edits:
            text = text[:a] + rep + text[b:]
        if inc:
            text = add_include(text)
        all_files[rel] = text
        write(os.path.join(ROOT, rel), text)

    if blocks:
        ctx = os.path.join(SRC, "platform", "EtatFil.h")
        t = read(ctx)
        a = t.index(ENUM_BEGIN) + len(ENUM_BEGIN)
        b = t.index(ENUM_END)
        existing = [l.strip().rstrip(",") for l in t[a:b].splitlines() if l.strip()]
        ids = existing + [x for x in blocks if x not in existing]
        t = t[:a] + "".join(f"  {x},\n" for x in ids) + t[b:]
        write(ctx, t)

    names = {"local": local_names, "shared": shared_names}
    write(os.path.join(build, "vers-contexte-noms.json"), json.dumps(names, indent=1))
    print(f"vers-contexte: {sum(len(v) for v in local_names.values())} unit globals, {len(shared_names)} shared ones,"
          f" {len(blocks)} blocks")
    return 0


def add_include(text):
    # after the last #include line of the first include group
    lines = text.split("\n")
    incs = []
    for i, l in enumerate(lines):  # the first group of includes only
        if l.startswith("#include") or l.startswith("#pragma once"):
            incs.append(i)
        elif incs and l.strip() and not l.startswith(("#", "//")):
            break
    lines.insert(incs[-1] + 1 if incs else 0, '#include "platform/EtatFil.h"')
    return "\n".join(lines)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
