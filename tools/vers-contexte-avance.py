#!/usr/bin/env python3
"""Step of tools/vers-contexte.py: moves a unit's block up to just before its
first use.

Usage: tools/vers-contexte-avance.py FILE...
"""
import re, sys
for f in sys.argv[1:]:
    t=open(f).read()
    a=t.index('namespace {\n\n// What this unit keeps from one call to the next, on each thread.\nstruct EtatUnite {')
    b=t.index('}  // namespace\n', a)+len('}  // namespace\n')
    block=t[a:b]
    t=t[:a]+t[b:]
    lines=t.split('\n')
    u=next(i for i,l in enumerate(lines) if 'etatUnite().' in l)
    # walk back to the blank line before the top-level declaration holding the use
    i=u
    while i>0 and not (lines[i-1].strip()=='' and lines[i] and not lines[i][0].isspace() and lines[i][0] not in '}'):
        i-=1
    lines.insert(i, block)
    open(f,'w').write('\n'.join(lines))
    print(f, 'moved before line', i+1, repr(lines[i+1][:60]))
