#include "stafftypes/PorteeTablature.h"

#include <algorithm>

#include "model/CvtTemps.h"
#include "model/PartGroups.h"
#include "model/Partition.h"
#include "model/Portee.h"
#include "model/Signe.h"
#include "model/TabEltMesure.h"
#include "model/Tonalite.h"
#include "notation/BarresMesure.h"
#include "notation/NotesPortee.h"
#include "platform/Memory.h"
#include "platform/QuickDraw.h"
#include "stafftypes/PorteeQuarvel.h"
#include "stafftypes/Tablature.h"
#include "system/ContexteDessin.h"

namespace {

Tablature* Record(Portee** staff) {
  Tablature** t = GetTablature(staff);
  return t ? *t : nullptr;
}

int16_t S16(int64_t v) { return int16_t(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX)); }

// The y of the tablature's first line.
int16_t Haut(Portee** staff, const Tablature& t) { return S16(int32_t((*staff)->rect.top) + t.ligneBaseZoom); }

void TraceFondTablature(const ContexteDessin& dc, Portee** staff, const Rect* staffRect, int16_t headerEnd,
                        const Rect* clip, int32_t tick, uint8_t startLine) {
  Tablature* t = Record(staff);
  if (!t || !staffRect) return;
  Rect zone = *staffRect;
  if (clip && !SectRect(staffRect, clip, &zone)) return;
  if (t->vecteurs.TraceFond) t->vecteurs.TraceFond(dc, staff, staffRect, &zone, Haut(staff, *t), startLine);
  t = Record(staff);
  if (t && (t->flagsAffichage & kTablatureAfficheNotation))
    TraceFondPorteeQuarvel(dc, staff, staffRect, headerEnd, clip, tick, startLine);
}

void TraceArmatureTablature(const ContexteDessin& dc, Portee** staff, const Rect* rect, const Rect*, int32_t tick,
                            uint8_t withTime) {
  const Tablature* t = Record(staff);
  if (t && t->vecteurs.TraceArmature) t->vecteurs.TraceArmature(dc, staff, rect, tick, Haut(staff, *t), withTime);
}

int32_t TraceNotesTablature(const ContexteDessin&, Portee** staff, int16_t x, uint16_t xRef, Signe* signs, int32_t,
                            int32_t first, int32_t count, int16_t bar, int16_t graceIndex, uint8_t proportional) {
  Tablature** h = GetTablature(staff);
  if (!h || !signs || first < 0 || first >= count) return first + 1;
  signs[first].xRelatifMesure = 0;
  const uint8_t flags = (*h)->flagsAffichage;
  if (signs[first].kind == kSigneSilence && (flags & kTablatureAfficheSilences))
    TraceNotes(staff, x, xRef, signs, first, count, bar, 1, graceIndex, proportional, 0, nullptr);
  int32_t suivant = first + 1;
  if (flags & kTablatureAfficheNotation) {
    VecteursPortee& v = (*staff)->vecteurs;
    v.vect_Note2Ecr = &VectNoteToEcrCleSol;
    v.vect_Note2Ruban = &VectNoteToRubanCleSol;
    suivant = TraceNotes(staff, x, xRef, signs, first, count, bar, 1, graceIndex, proportional, 0, nullptr);
    if (Tablature** r = GetTablature(staff)) {
      (*staff)->vecteurs.vect_Note2Ecr = (*r)->vecteurs.CvtNoteToEcr;
      (*staff)->vecteurs.vect_Note2Ruban = (*r)->vecteurs.CvtNoteToRuban;
    }
  }
  h = GetTablature(staff);
  if (!h || !((*h)->flagsAffichage & kTablatureAfficheTablature)) return suivant;
  // Without stems the record's note slot writes every note: the walk only
  // moves on (stems of the standard kind would stand on the strings).
  if (!((*h)->flagsAffichage & kTablatureAfficheQueues)) return suivant;
  const int16_t sens = ((*h)->flagsAffichage & kTablatureQueuesEnBas) ? int16_t(-1) : int16_t(1);
  HLock(reinterpret_cast<Handle>(h));
  const int32_t r = TraceNotes(staff, x, xRef, signs, first, count, bar, 0, graceIndex, proportional, sens, *h);
  HUnlock(reinterpret_cast<Handle>(h));
  return r;
}

int16_t TraceBarreMesureTablature(const ContexteDessin& dc, Portee** staff, int16_t bar, int16_t x, int16_t,
                                  uint8_t drawLine, uint8_t option) {
  Tablature** h = GetTablature(staff);
  Partition** score = staff ? (*staff)->partition : nullptr;
  if (!h || !score) return x;
  Handle table = GetTabEltMesureEcran(score);
  const int32_t rows = table ? GetNbLignesTabElt(table) : 0;
  const TabEltMesure* lignes = table ? GetLignesTabElt(table) : nullptr;
  const bool dedans = bar >= 0 && bar < (*score)->nbMesures;
  // The courtesy signs after a system: the bar opens no line there and its
  // signs follow each other from x.
  const bool signesSeuls = SignesSeuls(option);
  TabEltMesure row = lignes && bar >= 0 && bar < rows ? lignes[bar] : TabEltMesure{};
  if (signesSeuls) {
    row.marquePagination = 0;
    row.largeurRupture = 0;
  }
  const bool ouvre = !signesSeuls && OuvreSystemeSuivant(dc, staff, bar, x);
  if ((*h)->vecteurs.TraceClefChange && dedans && !ouvre)
    (*h)->vecteurs.TraceClefChange(dc, staff, bar, S16(int32_t(x) + row.largeurRupture));
  // Courtesy signs come without the bar's lines and repeats.
  if (!signesSeuls) {
    int16_t propre = 0;
    const int16_t haut = Haut(staff, **h);
    // Under notation the band's lines run over its strings alone; the
    // staff's own stop at its bottom line.
    LignesBarre lignes{(*staff)->yBarreHaut, (*staff)->yBarreBas};
    int16_t cordes = lignes.haut;
    if (CoupureBarreMesureTablature(staff, nullptr, &cordes)) lignes.haut = cordes;
    const bool rupture = AfficheRuptures(dc, score, staff, bar, x, haut, !drawLine, &propre,
                                         PassageRupturesBarre(staff, bar, x), lignes);
    h = GetTablature(staff);
    if (h && drawLine && (!rupture || (dedans && !propre && row.continueLigneSuivante)) && (*h)->vecteurs.TraceBarre)
      (*h)->vecteurs.TraceBarre(dc, staff, bar, x, lignes.haut, lignes.bas);
    if (!h) return x;
  }
  // SEAM(stafftypes): the bar lines of the staff's lyric lines are drawn with
  // the text lines.
  h = GetTablature(staff);
  if (!h) return x;
  const uint8_t flags = (*h)->flagsAffichage;
  // The piece's first bar and each system's first bar open a header.
  if ((bar == 0 || (dedans && row.marquePagination)) && !ouvre && (*h)->vecteurs.TraceArmature) {
    const Rect& a = (*staff)->rect;
    const Rect r{a.top, x, a.bottom, a.right};
    // From bar 1 on the time-signature change slot draws the signature.
    const uint8_t signature = bar == 0 && (CvtMesureEnVisible(staff, bar) & kVisibleSignature) ? 1 : 0;
    (*h)->vecteurs.TraceArmature(dc, staff, &r, CvtMesureEnTemps(score, bar), Haut(staff, **h), signature);
  }
  if (flags & kTablatureAfficheNotation) {
    Portee** proprietaire = GetPorteeFromTablature(score, h);
    if (!proprietaire) proprietaire = staff;
    const Handle garde = (*proprietaire)->tablature;
    const uint32_t type = (*staff)->type;
    int16_t y1 = CalculePosLigneEcranBarreMesure(staff, 1), y2 = CalculePosLigneEcranBarreMesure(staff, 2);
    // The staff's lines from where the band's bar lines leave off above it
    // (joined to the staff over it, or its own top line) to its bottom line.
    if (CoupureBarreMesureTablature(staff, &y2, nullptr)) y1 = std::min((*staff)->yBarreHaut, y1);
    (*proprietaire)->tablature = nullptr;
    (*staff)->type = kTypePorteeStandard;
    TraceBarreMesureNotation(dc, staff, bar, x, drawLine, option, LignesBarre{y1, y2});
    (*proprietaire)->tablature = garde;
    (*staff)->type = type;
  } else if ((*staff)->type == kTypePorteeTablature && (*staff)->flagNumeroMesure && dedans && !signesSeuls) {
    AfficheNumeroMesure(dc, staff, x, bar, (*staff)->yBarreHaut);
  }
  return x;
}

}  // namespace

void InitPorteeTablature(Portee** staff) {
  Tablature** t = GetTablature(staff);
  if (!t) return;
  Portee* p = *staff;
  p->type = kTypePorteeTablature;
  p->flagGrilleAccord = 1;
  VecteursPortee& v = p->vecteurs;
  v.vect_init_portee = &InitPorteeStd;
  v.vect_trace_fond_portee = &TraceFondTablature;
  v.vect_trace_armature = &TraceArmatureTablature;
  v.vect_Note2Ecr = (*t)->vecteurs.CvtNoteToEcr;
  v.vect_Note2Ruban = (*t)->vecteurs.CvtNoteToRuban;
  v.HauteurRuban2Note = nullptr;
  v.vect_Ruban2Note = &VectRuban2NoteCleSol;
  v.vect_trace_notes = &TraceNotesTablature;
  v.vect_trace_barre_mesure = &TraceBarreMesureTablature;
  // Menus and clicks are never called here.
  v.vect_installe_menu = nullptr;
  v.vect_click_shift = nullptr;
  v.vect_traite_option_menu = nullptr;
  v.CvtIndexNoteEnAireRuban = &VectCvtIndexNoteEnAireRubanStd;
  p->codeMiseEnPage1 = 4;
  p->codeMiseEnPage2 = 3;
  p->flagAffichage = 1;
}
