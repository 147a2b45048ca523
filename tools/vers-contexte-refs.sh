#!/usr/bin/env bash
# Step 1: the references into the request record go; their uses become Requete().member.
set -e
cd "$(dirname "$0")/.."
grep -rhn "= contexteRequete\.\w*;" src | sed -E 's/.*[&(] *([A-Za-z_]\w*)\)?(\[[0-9]+\])? = contexteRequete\.(\w*);.*/\1=Requete().\3/' | sort -u > /tmp/h65c-extras.txt
for f in $(grep -rl "= contexteRequete\.\w*;" src); do sed -i -E '/^(static )?[A-Za-z0-9_:<>* ]*(& *\w+|\(& *\w+\)\[[0-9]+\]) = contexteRequete\.\w*;/d' $f; done
for n in $(cut -d= -f1 /tmp/h65c-extras.txt); do
  for f in $(grep -rlE "^extern .*[&(] *$n\b" src); do sed -i -E "/^extern [A-Za-z0-9_:<>* ]*(& *$n|\(& *$n\)\[[0-9]+\]);/d" $f; done
done
grep -rl "contexteRequete\." src tests tools | xargs -r sed -i 's/\bcontexteRequete\./Requete()./g'
sed -i '/^\/\/ Why the load failed: the request.s (in its context)\.$/d' src/plugin/PiloteRequete.cpp
