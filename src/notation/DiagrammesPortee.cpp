/*
 * Ties the staff's chord-diagram placements to drawable diagrams. CalculeDiagrammesAccordsPortee
 * resolves each placement to a diagram index, first by unique id in the score's custom library and
 * otherwise by matching its chord on the staff, and reports whether any index changed.
 * AfficheDiagrammesPortee maps each placement to the screen, works out its colours and draws it in
 * one of three ways: as a keyboard, as its own fretboard, or as the indexed diagram.
 */
#include "notation/DiagrammesPortee.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "model/AncresObjets.h"
#include "model/CvtTemps.h"
#include "model/DiagrammesAccord.h"
#include "model/Necks.h"
#include "model/NomsAccords.h"
#include "model/Partition.h"
#include "model/Portee.h"
#include "model/Ruban.h"
#include "notation/DiagrammesGraf.h"
#include "platform/Memory.h"
#include "platform/QuickDraw.h"
#include "system/BigRect.h"
#include "system/Couleurs.h"
#include "system/Handles.h"
#include "system/Resolution.h"
#include "system/Strings.h"

namespace {

// A placement stores its own fretboard from a base fret of 1 up; documents
// older than that leave it empty and take their diagram's.
bool BlocPropre(const PlacementDiagramme& p) { return p.caseBase != 0; }

// The time of a position: ticks, or piano-roll pixels x 32.
int32_t Temps(Partition** score, int32_t position, bool pixels) {
  return pixels ? CvtPixelRubanEnTemps(score, ZoomRuban(score, position) / 32) : position;
}

}  // namespace

int16_t CalculeDiagrammesAccordsPortee(Portee** staff) {
  if (!staff || !*staff) return 0;
  Partition** score = (*staff)->partition;
  Handle bibliotheque = score ? (*score)->diagrammesCustoms : nullptr;
  int16_t change = 0;
  int32_t n;
  // Called first for the count n; the list is fetched again for each read and for the write-back,
  // not kept across the lookups.
  PlacementsDiagrammes(staff, &n);
  for (int32_t i = 0; i < n; i++) {
    PlacementDiagramme p = PlacementsDiagrammes(staff, &n)[i];
    // An id found in the library keeps that index; otherwise the chord is matched on the staff,
    // which also yields a distance that is stored as the placement's shift.
    int32_t index = RechercheDiagrammeAccordParIdUnique(bibliotheque, p.idUnique);
    if (index < 0) {
      int16_t distance = 0;
      index = CvtDefAccordEnIndexDiagrammePortee(staff, &p.accord, &distance, false);
      DiagrammeAccord d;
      if (index >= 0 && CvtIndexEnDiagrammeEditPortee(staff, index, &d)) {
        // An own fretboard already shows the chord's frets: it is not moved.
        if (!BlocPropre(p)) p.decalage = uint16_t(distance);
        p.idUnique = d.idUnique;
      }
    }
    // An index beyond the int16 range is stored as -1, not found.
    if (index > INT16_MAX) index = -1;
    // Any placement whose stored index differs sets the result to 1.
    if (index != p.indexDiagramme) change = 1;
    p.indexDiagramme = int16_t(index);
    PlacementsDiagrammes(staff, &n)[i] = p;
  }
  return change;
}

void AfficheDiagrammeAccordPortee(const Portee* const* staff, int32_t index, int16_t shift, const Rect* rect,
                                  bool showName, int16_t gridColour, int16_t dotColour, int16_t nameColour,
                                  int16_t minTextSize) {
  DiagrammeAccord d;
  const bool trouve = CvtIndexEnDiagrammeEditPortee(staff, index, &d);
  AfficheDiagrammeAccordBrut(trouve ? &d : nullptr, nullptr, shift, rect, showName, gridColour, dotColour, nameColour,
                             minTextSize);
}

void AfficheDiagrammesPortee(const Portee* const* staff, const Rect* clip, int32_t xOffset, int32_t firstTime,
                             int32_t lastTime) {
  if (!staff || !*staff || !(*staff)->diagrammes) return;
  Partition** score = (*staff)->partition;
  Document* document = score ? (*score)->document : nullptr;
  SetForeColor(1);
  int32_t n;
  PlacementsDiagrammes(staff, &n);
  for (int32_t i = 0; i < n; i++) {
    // Copied: drawing may move the list's memory.
    const PlacementDiagramme p = PlacementsDiagrammes(staff, &n)[i];
    const bool pixels = p.modePosition != 0;
    const int32_t t1 = Temps(score, p.debut, pixels);
    const int32_t t2 = Temps(score, p.fin, pixels);
    const bool premierDehors = t1 < firstTime || t1 > lastTime;
    // A placement is skipped only when both ends are out. With a range of 100..200, a placement
    // 50..300 has its first end out, but its second is not counted out, since 50 is not after 100.
    const bool secondDehors = t2 < firstTime || (t2 > lastTime && t1 > firstTime);
    if (premierDehors && secondDehors) continue;
    const AireObjet aire{p.debut, p.fin, p.haut, p.bas};
    Rect r;
    // A negative x offset maps through the piano-roll area; otherwise the staff is mapped at that
    // offset.
    if (xOffset < 0) {
      BigRect ruban;
      CalculeAireObjetRuban(staff, &aire, pixels, 0, 0, &ruban);
      CvtAireRubanEnAireEcran(document, &ruban, &r);
    } else {
      CvtAireObjetEnAireEcran(document, staff, xOffset, &aire, 0, 0, pixels, &r);
    }
    Rect dedans;
    // Placements off the clip, or hidden, are not drawn.
    if ((clip && !SectRect(&r, clip, &dedans)) || p.cache != 0) continue;
    // A colour of 0 inherits: the grid takes the staff's line setting 2, the dots take the grid's,
    // and the name takes the dots'.
    const int16_t grille = p.couleurGrille ? int16_t(p.couleurGrille) : int16_t((*staff)->reglagesLignes[2]);
    const int16_t points = p.couleurPoints ? int16_t(p.couleurPoints) : grille;
    const int16_t nom = p.couleurNom ? int16_t(p.couleurNom) : points;
    // A piano neck draws a keyboard with the name under it, its keys shaded in the dot colour.
    if (p.accord.neck == kNeckPiano) {
      AfficheDiagrammeDefAccordPiano(&p.accord, &r, p.afficheNom != 0, false, grille, points, nom);
      continue;
    }
    const int16_t decalage = int16_t(p.decalage);
    if (BlocPropre(p)) {
      // The placement's own chord and fretboard.
      DiagrammeAccord d{};
      d.accord = p.accord;
      const BlocDiagramme bloc = BlocPlacementDiagramme(p);
      AfficheDiagrammeAccordBrut(&d, &bloc, decalage, &r, p.afficheNom != 0, grille, points, nom, 2);
    } else {
      AfficheDiagrammeAccordPortee(staff, p.indexDiagramme, decalage, &r, p.afficheNom != 0, grille, points, nom, 2);
    }
  }
}
