#!/usr/bin/env python3
"""Writes large hostile inputs, always the same bytes, to time a build on
them: those the fuzz regressions keep no copy of (megabytes, or seconds each
under the sanitizers), and two they keep, in the same form at any scale.

Usage: tools/hostile-inputs.py OUTDIR [SCALE]

SCALE (default 1, fractions allowed) multiplies the notes, bars or voices of each file, so that
two scales show whether a step's cost grows faster than its input
(callgrind's instruction counts at scale 1 and 2).

  abc-notes-without-bars.abc       20,000 eighth notes and not one bar line
  abc-meter-change-at-every-bar.abc 2,000 bars, each with an inline meter
                                   (regressions/abc/meter-change-at-every-bar)
  abc-voices-of-one-bar.abc        10,000 voices of one bar each
                                   (regressions/abc/ten-thousand-voices-of-one-bar)
  musicxml-bar-of-notes.musicxml   one bar of 10,000 sixteenths
  mxl-bar-of-notes.mxl             one bar of 102,000 notes without a written type,
                                   compressed
  tab-bars-of-chords.tab           200 bars of 40 chords on six strings

The native document of 7,999 bars is written by the fuzz seed writer
(fuzz_seeds FOLDER: native/score-melody-7999-bars).
"""
import os
import sys
import zipfile

STEPS = "CDEFGAB"


def musicxml(notes, typed=True):
    kind = "<type>16th</type>" if typed else ""
    body = "".join(
        f"<note><pitch><step>{STEPS[i % 7]}</step><octave>4</octave></pitch>"
        f"<duration>1</duration>{kind}</note>"
        for i in range(notes)
    )
    return (
        '<?xml version="1.0" encoding="UTF-8"?>\n<score-partwise version="3.1">'
        '<part-list><score-part id="P1"><part-name>X</part-name></score-part></part-list>\n'
        '<part id="P1"><measure number="1"><attributes><divisions>4</divisions>'
        f"<time><beats>{notes // 4}</beats><beat-type>4</beat-type></time>"
        f"<clef><sign>G</sign><line>2</line></clef></attributes>{body}</measure></part></score-partwise>\n"
    )


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    k = float(sys.argv[2]) if len(sys.argv) > 2 else 1
    os.makedirs(out, exist_ok=True)

    def write(name, text):
        with open(os.path.join(out, name), "w") as f:
            f.write(text)

    letters = "CDEFGABcdefgab"
    write("abc-notes-without-bars.abc",
          "X:1\nT:Run\nM:4/4\nL:1/8\nK:C\n" + "".join(letters[i % 14] for i in range(int(20000 * k))) + "\n")
    bars = "".join("[M:3/4]CDE|" if i % 2 == 0 else "[M:4/4]CDEF|" for i in range(int(2000 * k)))
    write("abc-meter-change-at-every-bar.abc", "X:1\nM:4/4\nL:1/4\nK:C\n" + bars + "\n")
    voices = "".join(f"V:{v}\nC4|\n" for v in range(1, int(10000 * k) + 1))
    write("abc-voices-of-one-bar.abc", "X:1\nT:v\nM:4/4\nL:1/4\nK:C\n" + voices)
    write("musicxml-bar-of-notes.musicxml", musicxml(int(10000 * k)))
    with zipfile.ZipFile(os.path.join(out, "mxl-bar-of-notes.mxl"), "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
        # Fixed dates: the same bytes on every run.
        meta = zipfile.ZipInfo("META-INF/container.xml", (2026, 1, 1, 0, 0, 0))
        z.writestr(meta, '<?xml version="1.0" encoding="UTF-8"?><container><rootfiles>'
                   '<rootfile full-path="score.xml"/></rootfiles></container>', zipfile.ZIP_DEFLATED)
        z.writestr(zipfile.ZipInfo("score.xml", (2026, 1, 1, 0, 0, 0)), musicxml(int(102000 * k), False), zipfile.ZIP_DEFLATED)
    block = 25
    lines = []
    for b in range(0, int(200 * k), block):
        n = min(block, int(200 * k) - b)
        for s in "eBGDAE":
            lines.append(s + "|" + ("0" * 40 + "|") * n)
        lines.append("")
    write("tab-bars-of-chords.tab", "\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
