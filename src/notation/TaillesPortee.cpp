#include "notation/TaillesPortee.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "model/Alterations.h"
#include "model/CvtTemps.h"
#include "model/DonneesTablature.h"
#include "model/ParamEffet.h"
#include "model/Partition.h"
#include "model/Portee.h"
#include "model/QrvLiaison.h"
#include "model/Ruban.h"
#include "model/Signe.h"
#include "model/TablaturePortee.h"
#include "notation/LiaisonsAccroche.h"
#include "notation/PlacementMarks.h"
#include "notation/ValeursNotes.h"
#include "system/ContexteDessin.h"
#include "system/DonneesModeGraphique.h"
#include "system/Resolution.h"
#include "system/Strings.h"
#include "text/Fontes.h"

namespace {

// A note drawn at 0 % still divides as at 100 %.
float Pourcent(const Signe* note) { return note && note->taille ? float(note->taille) : 100.0f; }

// The staff's interlines; one never set (0) is the standard one of a staff at
// 72 units, so that no length divides by 0.
float InterligneEcran(const ContexteDessin& dc, Portee** staff) {
  const float il = staff ? (*staff)->interligne : 0.0f;
  return il > 0.0f ? il : float(dc.Zoom(72)) / 12.0f;
}
float InterligneRuban(Portee** staff) {
  const float il = staff ? (*staff)->interligneRuban : 0.0f;
  if (il > 0.0f) return il;
  Partition** score = staff ? (*staff)->partition : nullptr;
  return float(score ? ZoomRuban(score, 72) : 72) / 12.0f;
}

int16_t TailleStd() { return int16_t(kTailleQueueStd + kMGReglageQueue); }

int16_t YRuban(Portee** staff, int32_t index, const Signe& note) {
  VectNote2Y slot = (*staff)->vecteurs.vect_Note2Ruban;
  if (!slot) return 0;
  const int32_t t = note.debut >= 0 ? note.debut : CvtIndexNoteEnTemps(staff, index);
  uint8_t flags = 0;
  LignesSeules hauteur;
  return slot(staff, t, index, &note, &flags);
}

bool QueueEnBas(const Signe& s) { return (s.flags & kSigneQueueEnBas) != 0; }

// The ribbon x of a note's stem side: moved by the head width for a head on
// the other side of the stem (to the left under a stem down), and by the head
// width for a stem up.
int32_t XQueueRuban(Portee** staff, int32_t index, const Signe& s) {
  int64_t x = CvtIndexNoteEnPixelRuban(staff, index);
  const int32_t w = (*staff)->largeurNoteRuban;
  if (s.flags & (kSigneCache | kSigneTeteDecalee)) x += QueueEnBas(s) ? -w : w;
  if (!QueueEnBas(s)) x += w;
  return int32_t(std::clamp<int64_t>(x, INT32_MIN, INT32_MAX));
}

// The y of the line through (x1, y1) and (x2, y2) at x, in integers.
int64_t YSurLigne(int64_t x1, int64_t y1, int64_t x2, int64_t y2, int64_t x) {
  if (x2 == x1) return y1;
  return y1 + (y2 - y1) * (x - x1) / (x2 - x1);
}

}  // namespace

int16_t InitTaillePortee(const ContexteDessin& dc, Portee** staff) {
  if (!staff || !*staff) return 0;
  Tablature** tab = GetTablature(staff);
  if (Partition** score = (*staff)->partition) InitTailleRubanPortee(score, staff);
  const int32_t z = dc.Zoom((*staff)->aspect.tailleUnite > 0 ? (*staff)->aspect.tailleUnite : 72);
  InitTailleCaracteresSelonFonte(staff);
  Portee* p = *staff;
  p->huitiemeEcran = int16_t(std::clamp<int32_t>(z / 8, INT16_MIN, INT16_MAX));
  p->quinziemeEcran = int16_t(std::clamp<int32_t>(z / 15, INT16_MIN, INT16_MAX));
  p->hauteurEcran = int16_t(std::clamp<int32_t>(dc.Zoom(p->hauteurBaseRuban), INT16_MIN, INT16_MAX));
  p->decalageLigneBas = int16_t(std::clamp<int32_t>(dc.Zoom(p->decalageLigneBasBaseRuban), INT16_MIN, INT16_MAX));
  p->lignesTexte[1].decalageHaut = uint16_t(std::clamp<int32_t>(dc.Zoom(p->ligneAccord), 0, UINT16_MAX));
  // The tablature's base line at the destination, then its inner graphics.
  if (tab) (*tab)->ligneBaseZoom = int16_t(std::clamp<int32_t>(dc.Zoom((*tab)->ligneBase), INT16_MIN, INT16_MAX));
  if (tab && (*tab)->vecteurs.ReCalculeInterneGraph) (*tab)->vecteurs.ReCalculeInterneGraph(staff);
  p = *staff;
  p->lignesTexte[0].decalageHaut = uint16_t(std::clamp<int32_t>(dc.Zoom(p->hauteurBaseLigneTexte), 0, UINT16_MAX));
  return int16_t(std::min<int32_t>(p->lignesTexte[1].decalageHaut, INT16_MAX));
}
int16_t InitTaillePortee(Portee** staff) { return InitTaillePortee(ContexteDessinRequete(), staff); }

bool GetPlaceTremolo(Portee** staff, const Signe* note, int32_t noteIndex, PlaceTremolo* out) {
  if (out) *out = PlaceTremolo{};
  if (!staff || !note || note->kind < 0 || !out) return false;
  const ParamEffet* e = GetParamEffetNote(staff, note);
  if (!e || !e->marks) return false;
  const int32_t nb = GetNbMarks(e->marks);
  const Mark* marks = reinterpret_cast<const Mark*>(*e->marks);
  int32_t traits = 0;
  for (int32_t i = 0; i < nb; i++)
    if (marks[i].code >= 51 && marks[i].code <= 54 && marks[i].param1 == kPosMarkTige)
      traits = std::max<int32_t>(traits, marks[i].code - 50);
  if (traits == 0) return false;
  // The strokes' pen in interlines: thickness and gap follow the staff's
  // tremolo pen (or its beams', as drawn), the slant of each stroke is 4
  // points of the staff's unit.
  const Portee& p = **staff;
  const int32_t epaisseur = p.epaisseurTremolo ? p.epaisseurTremolo : p.epaisseurBarre ? p.epaisseurBarre : 12;
  const int32_t ecart = p.ecartTremolo ? p.ecartTremolo : p.ecartBarre ? p.ecartBarre : 6;
  const float unite = float(p.aspect.tailleUnite > 0 ? p.aspect.tailleUnite : 72);
  const float pile = float(traits - 1) * float(epaisseur + ecart) / 24.0f + float(epaisseur) / 24.0f + 48.0f / unite;
  // Flags hang a few interlines from the tip, beams take their own width.
  NotePossible np{};
  CalculeNotePossible(note->duree, note->duree, nullptr, note->motTuplet ? note->motTuplet : kDivisionSimple, &np,
                      note->kind);
  // Beamed: joined to a neighbour whose stem goes the same way (stems that
  // turn keep their flags).
  bool barre = false;
  int32_t n = 0;
  const Signe* s = GetSignesPortee(staff, &n);
  if (s && noteIndex >= 0 && noteIndex < n) {
    // The chord holding note i: its first and last records, and whether one
    // of them is joined to the next chord.
    const auto accord = [&](int32_t i, int32_t* premier, int32_t* dernier) {
      *premier = *dernier = i;
      while (*premier > 0 && (s[*premier - 1].flags & kSigneAccordSuite)) --*premier;
      while (*dernier + 1 < n && (s[*dernier].flags & kSigneAccordSuite)) ++*dernier;
      bool joint = false;
      for (int32_t k = *premier; k <= *dernier; k++) joint = joint || (s[k].flags & kSigneAccroche);
      return joint;
    };
    const bool bas = QueueEnBas(*note);
    int32_t premier, dernier, p2, d2;
    if (accord(noteIndex, &premier, &dernier) && dernier + 1 < n && QueueEnBas(s[dernier + 1]) == bas) barre = true;
    if (premier > 0 && accord(premier - 1, &p2, &d2) && QueueEnBas(s[p2]) == bas) barre = true;
  } else {
    barre = (note->flags & kSigneAccroche) != 0;
  }
  float crochets = 0.0f;
  if (np.crochets > 0) crochets = (barre ? 0.5f : 2.0f) + 0.75f * float(np.crochets - 1);
  out->traits = traits;
  out->tete = 1.0f;
  out->pointe = 0.75f + crochets;
  out->longueur = out->tete + pile + out->pointe;
  return true;
}

int16_t GetTailleStdTigeNote(Portee** staff, const Signe* note, int32_t noteIndex, uint8_t standardOnly) {
  auto& eTaillesPortee = etatTaillesPortee();
  if (!note) return TailleStd();
  const int8_t propre = int8_t(note->longueurQueue);
  if (propre != 0) return propre;
  int16_t std = TailleStd();
  // A stem crossed by tremolo strokes lengthens to hold them between the head
  // and its flags or beams.
  PlaceTremolo tremolo;
  if (!eTaillesPortee.inDrawGrace && GetPlaceTremolo(staff, note, noteIndex, &tremolo))
    std = int16_t(std::max<float>(std, std::ceil(tremolo.longueur * 620.0f / Pourcent(note))));
  int32_t n = 0;
  const Signe* s = staff ? GetSignesPortee(staff, &n) : nullptr;
  if (noteIndex < 0 || standardOnly || !s || noteIndex >= n || eTaillesPortee.inDrawGrace) return std;
  const Signe copie = *note;
  const int16_t y = YRuban(staff, noteIndex, copie);
  const Portee& p = **staff;
  const float demi = InterligneRuban(staff) / 2.0f;
  const int32_t pos = -4 - int32_t(std::lround(float(y - p.aireRuban.top - p.decalageLigneBasRuban) / demi));
  const bool bas = QueueEnBas(copie);
  if (pos == 0 || (pos > 0 && !bas) || (pos < 0 && bas)) return std;
  const int32_t ext = int32_t(float(std::abs(pos)) * 310.0f / Pourcent(note));
  // The slant of the beam this stem hangs from.
  int32_t d = 0;
  s = GetSignesPortee(staff, &n);
  if ((copie.flags & kSigneAccroche) && noteIndex < n - 1) {
    const int8_t suivante = s[noteIndex + 1].kind;
    d = suivante > copie.kind ? 1 : suivante < copie.kind ? -1 : 0;
  }
  int32_t j = noteIndex - 1;
  while (j >= 0 && (s[j].flags & kSigneAccordSuite)) j--;
  if (j >= 0 && (s[j].flags & kSigneAccroche) && s[j].kind != copie.kind) d += copie.kind > s[j].kind ? -1 : 1;
  return int16_t(std::clamp<int32_t>(std::max<int32_t>(bas ? ext + d : ext - d, std), INT16_MIN, INT16_MAX));
}

int16_t GetTailleEcranTigeNote(Portee** staff, const Signe* note, int32_t noteIndex, uint8_t standardOnly) {
  const ContexteDessin dc = ContexteDessinRequete();
  const int16_t std = GetTailleStdTigeNote(staff, note, noteIndex, standardOnly);
  const float taille = note ? float(note->taille) : 100.0f;
  // Saturated: a staff of absurd spacing makes an absurd length, not an overflow.
  return Sature16(taille * float(std) * InterligneEcran(dc, staff) / 620.0f);
}

int16_t GetTailleRubanTigeNote(Portee** staff, const Signe* note, int32_t noteIndex) {
  const int16_t std = GetTailleStdTigeNote(staff, note, noteIndex, 0);
  const float taille = note ? float(note->taille) : 100.0f;
  return Sature16(float(std) * InterligneRuban(staff) / 620.0f * taille);
}

int16_t GetTailleTigeFnEcran(Portee** staff, int16_t screenLength) {
  const ContexteDessin dc = ContexteDessinRequete();
  return Sature16(float(screenLength) * 6.2f / InterligneEcran(dc, staff));
}

int16_t GetTailleAfficheeTigeNote(Portee** staff, int32_t noteIndex) {
  int32_t n = 0;
  const Signe* s = staff ? GetSignesPortee(staff, &n) : nullptr;
  if (!s || noteIndex < 0 || noteIndex >= n) return 0;
  const Signe note = s[noteIndex];
  const bool accroche = (note.flags & kSigneAccroche) || (noteIndex > 0 && (s[noteIndex - 1].flags & kSigneAccroche));
  if (!accroche || GetLiaisonSourceNote(staff, noteIndex, nullptr, kLiaisonAccroche) ||
      GetLiaisonDestNote(staff, noteIndex, nullptr, kLiaisonAccroche))
    return GetTailleRubanTigeNote(staff, &note, noteIndex);
  s = GetSignesPortee(staff, &n);
  int32_t premier = noteIndex, dernier = noteIndex;
  while (premier > 0 && (s[premier - 1].flags & kSigneAccroche)) premier--;
  while (dernier < n - 1 && (s[dernier].flags & kSigneAccroche)) dernier++;
  struct Extremite {
    int64_t x, y, tip;
  };
  auto extremite = [staff](int32_t i) {
    int32_t m;
    const Signe e = GetSignesPortee(staff, &m)[i];
    Extremite r{XQueueRuban(staff, i, e), YRuban(staff, i, e), 0};
    const int64_t l = GetTailleRubanTigeNote(staff, &e, i);
    r.tip = QueueEnBas(e) ? r.y + l : r.y - l;
    return r;
  };
  // Most beamed notes end their group (groups of two, or the outer notes):
  // such a note is measured once, as the end it is.
  Extremite a = extremite(premier);
  Extremite b = dernier == premier ? a : extremite(dernier);
  const Extremite c = noteIndex == premier ? a : noteIndex == dernier ? b : extremite(noteIndex);
  // The beam as drawn: its slope held to the staff's limit, then moved away
  // from the heads by the most any stem of its direction falls short (a low
  // note starting a run that climbs has a stem longer than its own).
  const bool bas = QueueEnBas(note);
  int32_t ta = int32_t(std::clamp<int64_t>(a.tip, INT32_MIN, INT32_MAX));
  int32_t tb = int32_t(std::clamp<int64_t>(b.tip, INT32_MIN, INT32_MAX));
  LimitePenteBarre(int8_t((*staff)->penteMaxBarre), dernier - premier + 1, (*staff)->interligneRuban, bas, &ta, &tb);
  a.tip = ta;
  b.tip = tb;
  int64_t manque = 0;
  for (int32_t i = premier; i <= dernier && i - premier < 64; i++) {
    int32_t m;
    const Signe* t = GetSignesPortee(staff, &m);
    if (!t || i >= m || t[i].kind < 0 || QueueEnBas(t[i]) != bas) continue;
    const Extremite e = i == premier ? a : i == dernier ? b : extremite(i);
    const int64_t ligne = YSurLigne(a.x, a.tip, b.x, b.tip, e.x);
    manque = std::max(manque, bas ? e.tip - ligne : ligne - e.tip);
  }
  const int64_t ligne = YSurLigne(a.x, a.tip, b.x, b.tip, c.x) + (bas ? manque : -manque);
  return int16_t(std::min<int64_t>(std::llabs(ligne - c.y), INT16_MAX));
}

void LimitePenteBarre(int32_t pente, int32_t stems, float interligne, bool stemsDown, int32_t* tipStart,
                      int32_t* tipEnd) {
  if (pente == 100 || !tipStart || !tipEnd) return;
  const float il = interligne > 0.0f ? interligne : 6.0f;
  const int64_t limite = int64_t(pente) * stems * int32_t(il) / 50;
  const int64_t a = *tipStart, b = *tipEnd;
  // Up stems lengthen upwards (smaller y), down stems downwards.
  if (!stemsDown) {
    if (a - b > limite) *tipStart = int32_t(b + limite);
    else if (b - a > limite) *tipEnd = int32_t(a + limite);
  } else {
    if (b > a + limite) *tipStart = int32_t(b - limite);
    else if (b + limite < a) *tipEnd = int32_t(a - limite);
  }
}
