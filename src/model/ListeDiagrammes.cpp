/*
 * Keeps a staff's chord-diagram placements in a handle, with their count stored beside it in
 * nbDiagrammes. Every reader goes through PlacementsDiagrammes, which bounds that count by the
 * handle's size. Loops that call something able to resize or move the handle fetch the list again
 * each turn rather than holding a pointer. PreservePositionDiagrammes and
 * RestaurePositionDiagrammes go in pairs, and a counter in the score lets only the outermost pair
 * convert.
 */
#include "model/ListeDiagrammes.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "model/AncresObjets.h"
#include "model/CvtTemps.h"
#include "model/Partition.h"
#include "model/Portee.h"
#include "platform/Memory.h"
#include "system/Handles.h"
#include "system/Strings.h"

namespace {

// Slides the later placements down one slot, then shrinks the handle and the count by one; an
// index outside the list changes nothing.
void SupprimePlacement(Portee** staff, int32_t index) {
  int32_t n;
  PlacementDiagramme* l = PlacementsDiagrammes(staff, &n);
  if (index < 0 || index >= n) return;
  std::memmove(l + index, l + index + 1, size_t(n - index - 1) * sizeof *l);
  RetailleHandle((*staff)->diagrammes, Size(n - 1) * Size(sizeof(PlacementDiagramme)));
  (*staff)->nbDiagrammes = int16_t(n - 1);
}

}  // namespace

PlacementDiagramme* PlacementsDiagrammes(Portee** staff, int32_t* n) {
  const Portee* const* lue = staff;
  return const_cast<PlacementDiagramme*>(PlacementsDiagrammes(lue, n));
}

const PlacementDiagramme* PlacementsDiagrammes(const Portee* const* staff, int32_t* n) {
  Handle h = (*staff)->diagrammes;
  // Without a handle the capacity is 0, so the count comes out 0 and the pointer null.
  const int32_t capacite = h ? int32_t(GetHandleSize(h) / Size(sizeof(PlacementDiagramme))) : 0;
  // The count never reaches past the handle, whatever wrote it.
  *n = std::clamp<int32_t>((*staff)->nbDiagrammes, 0, capacite);
  return h ? reinterpret_cast<const PlacementDiagramme*>(*h) : nullptr;
}

void DisposeDiagrammes(Portee** staff) {
  if (!staff) return;
  if ((*staff)->diagrammes) DisposeHandle((*staff)->diagrammes);
  (*staff)->diagrammes = nullptr;
  (*staff)->nbDiagrammes = 0;
}

int32_t NewDiagramme(Portee** staff) {
  if (!staff) return -1;
  const int32_t n = (*staff)->nbDiagrammes < 0 ? 0 : (*staff)->nbDiagrammes;
  // The count is stored in 16 bits, so the list stops at INT16_MAX entries; a negative count is
  // taken as an empty list and then overwritten.
  if (n >= INT16_MAX) return -1;
  if (!(*staff)->diagrammes) (*staff)->diagrammes = NewHandle(0);
  if (!(*staff)->diagrammes || !RetailleHandle((*staff)->diagrammes, Size(n + 1) * Size(sizeof(PlacementDiagramme))))
    return -1;
  std::memset(reinterpret_cast<PlacementDiagramme*>(*(*staff)->diagrammes) + n, 0, sizeof(PlacementDiagramme));
  (*staff)->nbDiagrammes = int16_t(n + 1);
  return n;
}

void DisposeDiagrammesAccordsCustomsPortee(Portee** staff) {
  if (!staff) return;
  if ((*staff)->diagrammesCustoms) DisposeHandle((*staff)->diagrammesCustoms);
  (*staff)->diagrammesCustoms = nullptr;
}

int CompareDiagrammes(const PlacementDiagramme* a, const PlacementDiagramme* b) {
  if (a->debut != b->debut) return a->debut < b->debut ? -1 : 1;
  if (a->haut < b->haut) return -1;
  if (a->bas > b->bas) return 1;
  return 0;
}

void PrepareDiagrammesPortee(Portee** staff) {
  if (!staff || !*staff) return;
  int32_t n;
  PlacementDiagramme* l = PlacementsDiagrammes(staff, &n);
  // An insertion sort: stable, in place, and within its range with an order
  // that is not strict for every pair at equal starts.
  for (int32_t i = 1; i < n; i++) {
    const PlacementDiagramme p = l[i];
    int32_t j = i;
    // Shifts only while the held placement compares strictly below its neighbour, so placements
    // that compare 0 keep their order.
    for (; j > 0 && CompareDiagrammes(&p, &l[j - 1]) < 0; j--) l[j] = l[j - 1];
    l[j] = p;
  }
}

void DeleteMesuresDiagrammesPortee(Portee** staff, int16_t firstBar, int16_t count) {
  if (!staff || !*staff || count <= 0) return;
  Partition** score = (*staff)->partition;
  // Ticks of the first deleted bar and of the first bar after the run, for placements positioned
  // by time.
  const int32_t t1 = CvtMesureEnTemps(score, firstBar);
  const int32_t t2 = CvtMesureEnTemps(score, firstBar + count);
  // Piano-roll positions are compared with bar numbers x 10000.
  const int64_t b1 = int64_t(firstBar) * 10000, b2 = int64_t(firstBar + count) * 10000, db = int64_t(count) * 10000;
  int32_t n;
  PlacementsDiagrammes(staff, &n);
  int32_t i = 0;
  while (i < n) {
    // The reference is taken afresh each turn, because a deletion resizes the handle and may move
    // it.
    PlacementDiagramme& p = PlacementsDiagrammes(staff, &n)[i];
    bool supprime = false;
    // Bar-number mode: with firstBar 3 and count 2, b1 is 30000, b2 50000 and db 20000; a start of
    // 52500 moves to 32500 and its end moves as far, a start from 30000 to 49999 is deleted, and
    // earlier ones stay.
    if (p.modePosition != 0) {
      if (p.debut >= b2) {
        p.debut = Sature32(p.debut - db);
        p.fin = Sature32(p.fin - db);
      } else if (p.debut >= b1) {
        supprime = true;
      }
    } else if (p.debut >= t2) {
      p.debut = Sature32(int64_t(p.debut) - (t2 - t1));
      p.fin = Sature32(int64_t(p.fin) - (t2 - t1));
    } else if (p.debut >= t1) {
      supprime = true;
    }
    if (supprime) {
      // The next placement moves into this slot: it is examined next.
      SupprimePlacement(staff, i);
      PlacementsDiagrammes(staff, &n);
    } else {
      i++;
    }
  }
}

void PreservePositionDiagrammes(Partition** score, int16_t mode) {
  if (!score) return;
  // Only the call that raises the level from 0 to 1 stores anchors; nested calls only count, so an
  // inner edit cannot overwrite the outer anchors.
  if (++(*score)->niveauPreserveDiagrammes != 1) return;
  for (int16_t s = 0; s < (*score)->nbPortees; s++) {
    Portee** staff = (*score)->portees[s];
    if (!staff || !*staff) continue;
    int32_t n;
    PlacementsDiagrammes(staff, &n);
    for (int32_t i = 0; i < n; i++) {
      const PlacementDiagramme p = PlacementsDiagrammes(staff, &n)[i];
      int32_t decalage = 0;
      // The start becomes an anchor plus an offset; the list is fetched again after the conversion
      // before the result is written.
      const int32_t ancre = AireAbsolueToRelative(score, staff, p.modePosition != 0, p.debut, mode != 0, &decalage);
      PlacementDiagramme& q = PlacementsDiagrammes(staff, &n)[i];
      q.ancrePreserve = ancre;
      q.decalagePreserve = decalage;
    }
  }
}

void RestaurePositionDiagrammes(Partition** score, int16_t mode) {
  if (!score) return;
  // A restore without its preserve leaves the counter at 0, so that the next
  // pair still converts.
  if ((*score)->niveauPreserveDiagrammes <= 0) {
    (*score)->niveauPreserveDiagrammes = 0;
    return;
  }
  // Only the outermost restore converts back; deeper ones only lower the level.
  if ((*score)->niveauPreserveDiagrammes == 1) {
    for (int16_t s = 0; s < (*score)->nbPortees; s++) {
      Portee** staff = (*score)->portees[s];
      if (!staff || !*staff) continue;
      int32_t n;
      PlacementsDiagrammes(staff, &n);
      for (int32_t i = 0; i < n; i++) {
        const PlacementDiagramme p = PlacementsDiagrammes(staff, &n)[i];
        int32_t debut = p.debut;
        AireRelativeToAbsolue(score, staff, p.modePosition != 0, mode != 0, p.ancrePreserve, p.decalagePreserve,
                              &debut);
        // The end keeps its distance from the start.
        PlacementDiagramme& q = PlacementsDiagrammes(staff, &n)[i];
        // Example: start 1000 and end 1500, with the start restored to 1200, give end 1700.
        q.fin = Sature32(int64_t(q.fin) - q.debut + debut);
        q.debut = debut;
      }
    }
  }
  (*score)->niveauPreserveDiagrammes--;
}
