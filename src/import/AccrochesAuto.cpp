#include "import/AccrochesAuto.h"

#include <cstdint>

#include "model/Signe.h"
#include "notation/AffichePortee.h"
#include "notation/ValeursNotes.h"

namespace {

// True when every member of the chord first..last is a note drawn with a
// flag (an eighth or shorter) outside any tuplet.
bool AvecCrochet(const Signe* s, int32_t first, int32_t last) {
  for (int32_t k = first; k <= last; k++) {
    // Tuplet members are joined by their own span, never to a neighbour.
    const int n = s[k].motTuplet & 0xF, normal = (s[k].motTuplet >> 4) & 0xF;
    // Nor is a note that is not drawn (size 0) beamed to its neighbours.
    if (s[k].kind < 0 || s[k].taille == 0 || (n >= 2 && n != normal)) return false;
    NotePossible np{};
    uint8_t egal = 0;
    CalculeNotePossible(s[k].duree, s[k].duree, &egal, s[k].motTuplet, &np, s[k].kind);
    if (np.crochets < 1) return false;
  }
  return true;
}

}  // namespace

void AccrocheParTemps(Partition** score, Portee** staff) {
  int32_t n;
  Signe* s = GetSignesPortee(staff, &n);
  if (!s || !score) return;
  int64_t t = 0;
  for (int32_t i = 0; i < n;) {
    int32_t fin = i;
    while (fin + 1 < n && (s[fin].flags & kSigneAccordSuite)) fin++;
    const int64_t suivantT = t + s[fin].duree;
    int32_t j = fin + 1, finSuivant = j;
    while (finSuivant + 1 < n && (s[finSuivant].flags & kSigneAccordSuite)) finSuivant++;
    const bool joint =
        j < n && suivantT <= INT32_MAX && AvecCrochet(s, i, fin) && AvecCrochet(s, j, finSuivant) &&
        CvtTempsEnNumGroupeAccroche(score, int32_t(t)) == CvtTempsEnNumGroupeAccroche(score, int32_t(suivantT));
    if (joint)
      for (int32_t k = i; k <= fin; k++) s[k].flags |= kSigneAccroche;
    t = suivantT;
    i = j;
  }
}
