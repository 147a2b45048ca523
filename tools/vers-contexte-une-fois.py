#!/usr/bin/env python3
"""Step of tools/vers-contexte.py: in each function that reaches a block more
than once, the block is reached once, into a local reference.

Usage: tools/vers-contexte-une-fois.py FILE...
"""
import re, sys, importlib
import os; sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
v=importlib.import_module('vers-contexte')
ACC=re.compile(r'\b(etat[A-Z]\w*)\(\)\.')
def funcs(text):
    """(open_brace_index, close_brace_index) of top-level function bodies."""
    m=v.mask(text)
    res=[];stack=[];start=0
    for i,c in enumerate(m):
        if c=='{':
            head=m[start:i].strip()
            at_ns=all(k in('ns',) for k in stack)
            if at_ns:
                if re.search(r'(^|\s)namespace(\s+[\w:]+)?$',head) or re.search(r'extern\s+"C"$',head):
                    stack.append('ns'); start=i+1; continue
                if re.search(r'\)\s*(const|noexcept|override|final)?\s*(->\s*[\w:<>, *&]+)?$',head) and not re.search(r'=\s*\[',head) and not re.match(r'(struct|class|union|enum)\b',head):
                    stack.append(('f',i)); continue
                stack.append('b'); continue
            stack.append('i')
        elif c=='}':
            k=stack.pop() if stack else None
            if isinstance(k,tuple): res.append((k[1],i))
            if all(x=='ns' for x in stack): start=i+1
        elif c==';' and all(x=='ns' for x in stack):
            start=i+1
    return res,m
for f in sys.argv[1:]:
    t=open(f).read()
    fs,m=funcs(t)
    edits=[]
    for a,b in fs:
        body=t[a+1:b]
        mb=m[a+1:b]
        accs={}
        for mm in ACC.finditer(mb):
            accs.setdefault(mm.group(1),[]).append(mm.start())
        # lambdas capturing by copy: skip the function
        if re.search(r'\[\s*=|\[\s*\w', mb) and re.search(r'\]\s*\(', mb) and '[=' in mb: continue
        # a lambda that captures nothing cannot see the local
        if re.search(r'\[\]\s*(\(|\{)', mb): continue
        ins=''
        newbody=body
        for acc,pos in accs.items():
            if len(pos)<2: continue
            local='etatU' if acc=='etatUnite' else 'e'+acc[4:]
            if re.search(r'\b'+local+r'\b', body): continue
            newbody=re.sub(r'\b'+acc+r'\(\)\.', local+'.', newbody)
            ins+=f'\n  auto& {local} = {acc}();'
        if ins:
            edits.append((a+1,b,ins+newbody if not newbody.startswith('\n') else ins+newbody))
    for a,b,nb in sorted(edits,reverse=True):
        t=t[:a]+nb+t[b:]
    if edits:
        open(f,'w').write(t)
        print(f, len(edits))
