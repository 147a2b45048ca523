#!/usr/bin/env python3
"""Step of tools/vers-contexte.py: a function-local static becomes a member of
its unit's block, the static a reference to it.

Usage: tools/vers-contexte-static.py FILE LINE [MEMBER...]
"""
import os, re, sys
# usage: file line member [member...]  : converts the function-local static at line into members of the unit's block
f=sys.argv[1]; ln=int(sys.argv[2]); members=sys.argv[3:]
t=open(f).read()
lines=t.split('\n')
src=lines[ln-1]
m=re.match(r'^(\s*)static (?:thread_local )?(.*);\s*(//.*)?$', src)
assert m, src
ind, decl = m.group(1), m.group(2)
# split declarators at top-level commas
parts=[];depth=0;cur=''
for ch in decl:
    if ch in '([{<': depth+=1
    if ch in ')]}>': depth-=1
    if ch==',' and depth==0: parts.append(cur); cur=''
    else: cur+=ch
parts.append(cur)
first=parts[0]
mt=re.match(r'^(.*?[\s*&])(\w+)(\s*(\[[^\]]*\])*)(.*)$', first)
typ=mt.group(1).strip()
names=[]
decls=[]
for k,p in enumerate(parts):
    if k==0: nm=mt.group(2); rest=mt.group(3)+mt.group(5)
    else:
        mm=re.match(r'^\s*(\w+)(.*)$', p); nm=mm.group(1); rest=mm.group(2)
    mem=members[k] if k<len(members) else nm
    names.append((nm,mem))
    decls.append(f'  {typ} {mem}{rest};')
refs=', '.join(f'&{nm} = etatUnite().{mem}' for nm,mem in names)
if len(names)==1:
    lines[ln-1]=f'{ind}auto& {names[0][0]} = etatUnite().{names[0][1]};'
else:
    lines[ln-1]=f'{ind}auto {refs[1:]};' if False else ind+'; '.join(f'auto& {nm} = etatUnite().{mem}' for nm,mem in names)+';'
t='\n'.join(lines)
if 'struct EtatUnite {' in t:
    i=t.index('struct EtatUnite {'); j=t.index('\n};', i)
    t=t[:j]+'\n'+'\n'.join(decls)+t[j:]
else:
    folder=f.split('/')[-2]; unit=f.split('/')[-1][:-4]
    eid='kEtat'+folder[0].upper()+folder[1:]+unit
    block=('namespace {\n\n// What this unit keeps from one call to the next, on each thread.\nstruct EtatUnite {\n'+'\n'.join(decls)+
           '\n};\n\nEtatUnite& etatUnite() { return BlocEtat<EtatUnite, '+eid+'>(); }\n\n}  // namespace\n')
    lines=t.split('\n')
    i=ln-1
    while i>0 and not (lines[i-1].strip()=='' and lines[i] and not lines[i][0].isspace() and lines[i][0]!='}'):
        i-=1
    lines.insert(i, block)
    t='\n'.join(lines)
    if '#include "platform/EtatFil.h"' not in t and '#include "system/ContexteRequete.h"' not in t:
        ls=t.split('\n'); k=max(x for x,l in enumerate(ls[:60]) if l.startswith('#include')); ls.insert(k+1,'#include "platform/EtatFil.h"'); t='\n'.join(ls)
    e=os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'src', 'platform', 'EtatFil.h'); et=open(e).read()
    if eid not in et:
        et=et.replace('  // -- end of blocks --', f'  {eid},\n  // -- end of blocks --'); open(e,'w').write(et)
open(f,'w').write(t)
print(f, lines[ln-1] if False else 'ok', decls)
