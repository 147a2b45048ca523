#!/usr/bin/env python3
"""Lists the engine's longest functions.

Reads every .cpp under src/ (or the files and folders given), finds each
function defined at namespace scope (a body whose opening brace follows a
parameter list, outside any class), and prints those longer than the limit,
longest first, with their file, first line and length in lines (from the line
of the name to the closing brace).

Usage: tools/long-functions.py [--over N] [PATH...]   (default N: 200)
"""
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SRC = os.path.join(HERE, "..", "src")


def blank(text):
    """The text with comments, strings and character literals blanked (newlines kept)."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c == 'R' and text.startswith('R"', i):
            m = re.match(r'R"([^(]*)\(', text[i:])
            end = text.find(")" + m.group(1) + '"', i) if m else -1
            j = n if end < 0 else end + len(m.group(1)) + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            j = min(j + 1, n)
            out.append(c + " " * (j - i - 2) + c if j - i >= 2 else text[i:j])
            i = j
        else:
            out.append(c)
            i += 1
    return "".join(out)


def functions(path):
    """(name, first line, length in lines) of each function body at namespace scope."""
    text = blank(open(path, encoding="utf-8", errors="replace").read())
    found = []
    # Each open brace: whether it opens a scope that may hold functions
    # (a namespace or extern "C"), or something else (function, class, init).
    stack = []
    start = 0  # where the text before the next brace at this level begins
    for i, c in enumerate(text):
        if c == "{":
            head = text[start:i]
            in_scope = all(kind == "scope" for kind, _, _ in stack)
            if re.search(r"\bnamespace\b[^;{}()]*$", head) or re.search(r'\bextern\s+"C"\s*$', head):
                stack.append(("scope", None, i))
            elif in_scope and re.search(r"\)\s*(const\s*)?(noexcept\s*)?(->[^{;]*)?$", head):
                m = re.search(r"([~\w:<>]+)\s*\((?:[^()]|\([^()]*\))*\)\s*(const\s*)?(noexcept\s*)?(->[^{;]*)?$", head)
                name = m.group(1) if m else "?"
                first = text.count("\n", 0, start + (m.start(1) if m else 0)) + 1
                stack.append(("function", (name, first), i))
            else:
                stack.append(("other", None, i))
            start = i + 1
        elif c == "}":
            if stack:
                kind, info, _ = stack.pop()
                if kind == "function":
                    last = text.count("\n", 0, i) + 1
                    found.append((info[0], info[1], last - info[1] + 1))
            start = i + 1
        elif c == ";" and all(kind == "scope" for kind, _, _ in stack):
            start = i + 1
    return found


def main(argv):
    limit = 200
    paths = []
    it = iter(argv)
    for a in it:
        if a == "--over":
            limit = int(next(it))
        else:
            paths.append(a)
    files = []
    for p in paths or [SRC]:
        if os.path.isdir(p):
            for d, _, names in os.walk(p):
                files += [os.path.join(d, f) for f in names if f.endswith(".cpp")]
        else:
            files.append(p)
    rows = []
    for f in sorted(files):
        for name, line, length in functions(f):
            if length > limit:
                rows.append((length, os.path.relpath(f, os.path.join(HERE, "..")), line, name))
    for length, f, line, name in sorted(rows, reverse=True):
        print(f"{length:5} {f}:{line} {name}")
    print(f"long-functions: {len(rows)} functions over {limit} lines")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
