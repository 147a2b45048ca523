/*
 * Finds the tablature record that serves a staff, either its own or one shared by the group of
 * merged staves it belongs to. It also finds the staff that owns a record, gives the height of a
 * record's lines and clears a record's computed flag. The flag clearing and the visibility test
 * both go through GetTablature, so they follow the same group rule.
 */
#include "model/TablaturePortee.h"

#include <algorithm>

#include "model/DonneesTablature.h"
#include "model/Partition.h"
#include "model/Portee.h"
#include "model/QRVPOBJ.h"

namespace {

Tablature* Record(Portee** staff) {
  Tablature** t = GetTablature(staff);
  return t ? *t : nullptr;
}

}  // namespace

Tablature** GetTablature(const Portee* const* staff) {
  if (!staff) return nullptr;
  Partition** score = (*staff)->partition;
  const int16_t i = (*staff)->index;
  if (!score || i < 0 || i >= (*score)->nbPortees) return nullptr;
  // A staff that is not at its own index in the score is not followed into a group: its own handle
  // is returned.
  if ((*score)->portees[i] != staff) return reinterpret_cast<Tablature**>((*staff)->tablature);
  const int16_t n = (*score)->nbPortees;
  // From the group's first staff onward, while staves merge with the next, the first record that
  // is this staff's own or is marked shared serves it.
  for (int16_t j = CvtIndexPorteeEnIndexPorteeDebutFusion(score, i); j < n; j++) {
    Portee** membre = (*score)->portees[j];
    if (!membre) break;
    if (Handle h = (*membre)->tablature) {
      Tablature** t = reinterpret_cast<Tablature**>(h);
      if (membre == staff || (*t)->partageGroupe) return t;
    }
    if (!(*membre)->fusionneAvecSuivante) break;
  }
  return nullptr;
}

Portee** GetPorteeFromTablature(Partition** score, Tablature** tablature) {
  if (!score || !tablature) return nullptr;
  for (int16_t i = 0; i < (*score)->nbPortees; i++) {
    Portee** s = (*score)->portees[i];
    if (s && (*s)->tablature == reinterpret_cast<Handle>(tablature)) return s;
  }
  return nullptr;
}

bool IsTablatureVisible(const Portee* const* staff) { return GetTablature(staff) != nullptr; }

int16_t GetHauteurUtileTablature(Tablature** tablature) {
  if (!tablature) return 0;
  const Tablature& t = **tablature;
  float h = float(t.hauteur);
  if (t.kind != kTablatureHarmonica && t.kind != kTablatureAccordeon) {
    // Lute numbering spans at most five gaps: 6 strings at interligne 8 give 40, and more strings
    // still give 40.
    if (t.modeNumeros == kModeLuth) h = float(std::min<int32_t>(t.nbCordes - 1, 5)) * t.interligne;
    else if (t.modeNumeros == kModeKountigui) h = t.interligne;
  }
  return int16_t(int32_t(h));
}

void FixeTablatureNonCalculee(Portee** staff) {
  if (Tablature* t = Record(staff)) t->calculee = 0;
}

void FixeTablatureNonCalculeePourOttava(Portee** staff) {
  if (Tablature* t = Record(staff); t && t->suitOctaves) t->calculee = 0;
}
