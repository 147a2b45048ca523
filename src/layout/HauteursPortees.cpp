/*
 * Computes and stores a staff's height and the offsets of its inner lines: the base line, the
 * chord line, the lyrics base line and the tablature's base line. Each setter takes a zoomed value
 * and turns it into a master value with DeZoom. It then builds the zoomed and piano-roll forms
 * from that master and flags the score's measure table. SetDefaultLignesInternesPortees runs these
 * steps in a fixed order: height, base line, tablature base line, chord line, lyrics line, then
 * CheckHauteurPortee. The order matters because each default reads fields the step before wrote.
 * CheckHauteurPortee can raise the stored height to fit what the staff holds, but never lowers it.
 */
#include "layout/HauteursPortees.h"

#include <algorithm>

#include "model/DonneesTablature.h"
#include "model/Partition.h"
#include "model/Portee.h"
#include "model/Ruban.h"
#include "model/TabEltMesure.h"
#include "stafftypes/Tablature.h"
#include "system/ContexteDessin.h"
#include "system/Strings.h"

namespace {

// The piano-roll form of a master length; a staff outside a score keeps the master.
int16_t FormeRuban(Portee** staff, int32_t v) {
  // ZoomRuban is called only when the staff belongs to a score; otherwise v goes to Sature16
  // unchanged.
  Partition** score = (*staff)->partition;
  return Sature16(score ? ZoomRuban(score, v) : v);
}

void MarqueModifie(Portee** staff) {
  // Only a staff inside a score has a measure table, so a staff outside one is changed without any
  // flag being set.
  if ((*staff)->partition) SetTabEltMesureModifie((*staff)->partition, kTabEltMarges);
}

// Negative offsets become 0 before Sature16, e.g. -5 gives 0 and 40 gives 40.
int16_t Positif(int32_t y) { return Sature16(std::max(y, 0)); }

// The chord line and the lyrics base line are kept at the score's own resolution.
class DpiPartition {
 public:
  // The destination dpi is saved before any switch, so the destructor restores it on every return
  // path. A staff outside a score leaves the dpi as it was, and it is still restored.
  explicit DpiPartition(Portee** staff) : ancien_(GetDpiDest()) {
    if ((*staff)->partition) SetDpiPartition((*staff)->partition);
  }
  ~DpiPartition() { SetDpiDest(ancien_); }
  // Copying is deleted so the saved dpi is restored exactly once.
  DpiPartition(const DpiPartition&) = delete;
  DpiPartition& operator=(const DpiPartition&) = delete;

 private:
  // The destination dpi in force when the guard was built.
  int16_t ancien_;
};

// Null when the staff has no tablature. Callers fetch the pointer again after other calls instead
// of keeping it.
Tablature* TablatureDe(Portee** staff) {
  Tablature** t = GetTablature(staff);
  return t ? *t : nullptr;
}

// Height of the staff's text lines: four rows of each shown line.
int32_t ExtraLignesTexte(const ContexteDessin& dc, const Portee& p) {
  int32_t extra = 0;
  // Index 0 holds the karaoke line and index 1 the chord line. With hauteurLigne 12 at zoom 1,
  // each shown line adds 48.
  if (p.karaoke) extra += 4 * dc.Zoom(p.lignesTexte[0].hauteurLigne);
  if (p.ligneAccords) extra += 4 * dc.Zoom(p.lignesTexte[1].hauteurLigne);
  return extra;
}

}  // namespace

float InterlignePortee(Portee** staff) {
  if (!staff) return 0.0f;
  const Portee& p = **staff;
  // A stored positive spacing wins. Otherwise the spacing comes from the font size (72 when
  // unset), e.g. 72 at 72 dpi gives 72*72/864 = 6, or 8 on a Gregorian staff.
  if (p.interligne > 0.0f) return p.interligne;
  const float taille = p.aspect.tailleUnite > 0 ? float(p.aspect.tailleUnite) : 72.0f;
  return taille * float(GetDpiDest()) / (p.type == kTypePorteeGregorien ? 648.0f : 864.0f);
}

int16_t GetHauteurTablaturePortee(Portee** staff) {
  Tablature* t = TablatureDe(staff);
  // Returns 0 both without a tablature and when the tablature's GetHauteurEcran slot is empty.
  if (!t || !t->vecteurs.GetHauteurEcran) return 0;
  return t->vecteurs.GetHauteurEcran(staff, 1);
}

int16_t GetHauteurLigneRubanPortee(Portee** staff) {
  const ContexteDessin dc = ContexteDessinRequete();
  if (!staff) return 0;
  const Portee& p = **staff;
  float interligne = p.interligneRuban;
  // The negated test also catches 0, negative values and NaN, which all fall back to a spacing
  // derived from the font size.
  if (!(interligne > 0.0f)) {
    const int32_t taille = p.aspect.tailleUnite > 0 ? p.aspect.tailleUnite : 72;
    // The size is put into piano-roll form before the division. With a size of 72 and an unchanged
    // ZoomRuban, a normal staff's lines are 6 apart.
    interligne = float(FormeRuban(staff, taille)) / (p.type == kTypePorteeGregorien ? 9.0f : 12.0f);
  }
  switch (p.type) {
    case kTypePorteeBatterie: return Sature16(int64_t(float(FormeRuban(staff, 2)) + 2.0f * interligne));
    case kTypePorteeParole: return FormeRuban(staff, 24);
    case kTypePorteeTablature:
      // The tablature's zoomed height is first taken back to the master with DeZoom and then put
      // into piano-roll form.
      return GetTablature(staff) ? FormeRuban(staff, dc.DeZoom(GetHauteurTablaturePortee(staff))) : int16_t(0);
    case kTypePorteeGregorien: return Sature16(int64_t(5.0f * interligne));
    case kTypePorteePisteNumerique: return FormeRuban(staff, 64);
    // A normal staff takes six spacings, e.g. 6 * 6 = 36.
    default: return Sature16(int64_t(6.0f * interligne));
  }
}

int16_t HauteurNormalePortee(const ContexteDessin& dc, Portee** staff) {
  if (!staff) return 0;
  const Portee& p = **staff;
  const float interligne = InterlignePortee(staff);
  const int32_t extra = ExtraLignesTexte(dc, p);
  // The tablature's height is added only for Gregorian and normal staves that carry a tablature. A
  // tablature-type staff uses it alone.
  const int32_t tablature = GetTablature(staff) ? GetHauteurTablaturePortee(staff) : 0;
  float h;
  switch (p.type) {
    case kTypePorteeBatterie: h = float(dc.Zoom(2) + extra) + 2.0f * interligne; break;
    case kTypePorteeParole: h = float(dc.Zoom(24) + extra); break;
    case kTypePorteeTablature: h = float(tablature); break;
    case kTypePorteeGregorien: h = float(extra) + 8.0f * interligne + float(tablature); break;
    case kTypePorteePisteNumerique: h = float(dc.Zoom(64) + extra); break;
    // With spacing 6, no text lines and no tablature, the result is 12 * 6 = 72 zoomed.
    default: h = float(extra) + 12.0f * interligne + float(tablature); break;
  }
  return Sature16(int64_t(h));
}
int16_t HauteurNormalePortee(Portee** staff) { return HauteurNormalePortee(ContexteDessinRequete(), staff); }

void SetHauteurPortee(const ContexteDessin& dc, Portee** staff, int16_t h) {
  if (!staff) return;
  // The other two forms are built from the master, so they share DeZoom's rounding. The check that
  // follows can raise the height again if the staff's lines need more room.
  const int16_t maitre = Sature16(dc.DeZoom(h));
  (*staff)->hauteurBaseRuban = maitre;
  (*staff)->hauteurEcran = Sature16(dc.Zoom(maitre));
  (*staff)->hauteurRuban = FormeRuban(staff, maitre);
  MarqueModifie(staff);
  CheckHauteurPortee(dc, staff);
}
void SetHauteurPortee(Portee** staff, int16_t h) { SetHauteurPortee(ContexteDessinRequete(), staff, h); }

void SetLigneBasePortee(const ContexteDessin& dc, Portee** staff, int16_t y) {
  if (!staff) return;
  const int16_t maitre = Sature16(dc.DeZoom(Positif(y)));
  (*staff)->decalageLigneBasBaseRuban = maitre;
  (*staff)->decalageLigneBas = Sature16(dc.Zoom(maitre));
  (*staff)->decalageLigneBasRuban = FormeRuban(staff, maitre);
  MarqueModifie(staff);
}
void SetLigneBasePortee(Portee** staff, int16_t y) { SetLigneBasePortee(ContexteDessinRequete(), staff, y); }

void SetLigneBaseTablature(const ContexteDessin& dc, Portee** staff, int16_t y) {
  Tablature* t = TablatureDe(staff);
  if (!t) return;
  const int16_t maitre = Sature16(dc.DeZoom(Positif(y)));
  const int16_t ruban = FormeRuban(staff, maitre);
  // The tablature pointer is fetched again after FormeRuban instead of being reused.
  t = TablatureDe(staff);
  t->ligneBase = maitre;
  t->ligneBaseZoom = Sature16(dc.Zoom(maitre));
  t->ligneBaseRuban = ruban;
  MarqueModifie(staff);
}
void SetLigneBaseTablature(Portee** staff, int16_t y) { SetLigneBaseTablature(ContexteDessinRequete(), staff, y); }

void SetLigneAccordPortee(Portee** staff, int16_t y) {
  if (!staff) return;
  // The guard is built before the context is requested, so the request runs with the score's dpi
  // set. The previous dpi returns when the function exits.
  DpiPartition dpi(staff);
  const ContexteDessin dc = ContexteDessinRequete();
  const int16_t maitre = Sature16(dc.DeZoom(Positif(y)));
  (*staff)->ligneAccord = maitre;
  (*staff)->lignesTexte[1].decalageHaut = uint16_t(Positif(dc.Zoom(maitre)));
  (*staff)->ligneAccordRuban = FormeRuban(staff, maitre);
  MarqueModifie(staff);
}

void SetLigneBaseKaraoke(Portee** staff, int16_t y) {
  if (!staff) return;
  DpiPartition dpi(staff);
  const ContexteDessin dc = ContexteDessinRequete();
  const int16_t maitre = Sature16(dc.DeZoom(Positif(y)));
  (*staff)->hauteurBaseLigneTexte = uint16_t(maitre);
  (*staff)->lignesTexte[0].decalageHaut = uint16_t(Positif(dc.Zoom(maitre)));
  (*staff)->ligneBaseKaraokeRuban = FormeRuban(staff, maitre);
  MarqueModifie(staff);
}

void SetDefaultLignesAccordPortee(const ContexteDessin& dc, Portee** staff) {
  if (!staff) return;
  const float interligne = InterlignePortee(staff);
  int32_t y;
  if ((*staff)->type == kTypePorteeTablature && GetTablature(staff)) {
    // On a tablature staff the chord line sits right under the strings: their zoomed base line
    // plus their height.
    y = TablatureDe(staff)->ligneBaseZoom + GetHauteurTablaturePortee(staff);
  } else {
    y = int32_t(float((*staff)->decalageLigneBas) - 6.0f * interligne - float(dc.Zoom(4)));
    if (y < 0) y = dc.Zoom(4);
  }
  SetLigneAccordPortee(staff, Sature16(y));
}
void SetDefaultLignesAccordPortee(Portee** staff) { SetDefaultLignesAccordPortee(ContexteDessinRequete(), staff); }

void SetDefaultLignesBaseKaraoke(Portee** staff) {
  if (!staff) return;
  const float interligne = InterlignePortee(staff);
  const uint32_t type = (*staff)->type;
  float y;
  if (type == kTypePorteeParole || type == kTypePorteePisteNumerique) {
    // Lyric and digital-track staves put the lyrics at the top of the frame.
    y = 0.0f;
  } else if (GetTablature(staff)) {
    y = float(GetHauteurTablaturePortee(staff) + TablatureDe(staff)->ligneBaseZoom) + 3.0f * interligne;
  } else {
    y = float((*staff)->decalageLigneBas) + 2.0f * interligne;
  }
  SetLigneBaseKaraoke(staff, Positif(int32_t(y)));
}

void SetDefaultLignesInternesPortees(Portee** staff) {
  const ContexteDessin dc = ContexteDessinRequete();
  if (!staff) return;
  // The height is set to the normal value first, because the base line below reads hauteurEcran,
  // which the check inside SetHauteurPortee may already have raised.
  const int16_t normale = HauteurNormalePortee(dc, staff);
  SetHauteurPortee(dc, staff, normale);
  const float interligne = InterlignePortee(staff);
  float b;
  switch ((*staff)->type) {
    case kTypePorteeBatterie: b = 2.0f * interligne; break;
    case kTypePorteeParole:
    case kTypePorteePisteNumerique: b = 16.0f; break;
    case kTypePorteeTempo: b = 0.0f; break;
    case kTypePorteeGregorien: b = 8.0f * interligne; break;
    // For example, with spacing 6 and Zoom(11) = 11, the offset is 60 - 11 = 49.
    default: b = 10.0f * interligne - float(dc.Zoom(11)); break;
  }
  // Notation drawn on a tablature staff takes a notation staff's place above
  // the strings; without it the strings start at the top of the frame, which
  // is as high as they need.
  const Tablature* tablature = TablatureDe(staff);
  const bool seuleTablature =
      (*staff)->type == kTypePorteeTablature && tablature && !(tablature->flagsAffichage & kTablatureAfficheNotation);
  if (seuleTablature) SetLigneBasePortee(dc, staff, 0);
  else SetLigneBasePortee(dc, staff, Positif(int32_t(b + float(((*staff)->hauteurEcran - normale) / 2))));
  if (Tablature* t = TablatureDe(staff)) {
    // On a tablature staff the strings start 16 zoomed units below the base line. Otherwise they
    // start below the staff's frame, plus the tablature's own decalage.
    const float y = (*staff)->type == kTypePorteeTablature ? float((*staff)->decalageLigneBas + dc.Zoom(16))
                                                           : float((*staff)->hauteurEcran) + t->decalage;
    SetLigneBaseTablature(dc, staff, Positif(int32_t(y)));
  }
  // The height was raised for the strings where they were before.
  if (seuleTablature) SetHauteurPortee(dc, staff, normale);
  SetDefaultLignesAccordPortee(dc, staff);
  SetDefaultLignesBaseKaraoke(staff);
  // The final check runs once all lines are set, so the height covers every one of them.
  CheckHauteurPortee(dc, staff);
}

int16_t CheckHauteurPortee(const ContexteDessin& dc, Portee** staff) {
  if (!staff) return 0;
  Tablature* t = TablatureDe(staff);
  // The tablature's internal graphics are recalculated first, so the heights read below are
  // current. The pointer is then fetched again.
  if (t && t->vecteurs.ReCalculeInterneGraph) t->vecteurs.ReCalculeInterneGraph(staff);
  t = TablatureDe(staff);
  // Stems asked under the band hang four staff spaces under its last line's
  // numbers: the staff holds them, the system under it starts past them.
  constexpr uint8_t kQueuesDessous = kTablatureAfficheTablature | kTablatureAfficheQueues | kTablatureQueuesEnBas;
  // All three display flags must be set. With spacing 6 the overhang is DeZoom(24), and the +0.5
  // rounds the product to the nearest unit.
  const int32_t queues = t && (t->flagsAffichage & kQueuesDessous) == kQueuesDessous
                             ? int32_t(dc.DeZoom(int32_t(4.0f * InterlignePortee(staff) + 0.5f)))
                             : 0;
  const int32_t tablature =
      t ? int32_t(dc.DeZoom(GetHauteurTablaturePortee(staff))) + TablatureDe(staff)->ligneBase + queues : 0;
  const Portee& p = **staff;
  int32_t m;
  switch (p.type) {
    // Every minimum is in master units. A drum staff needs its base line plus 2, a normal staff
    // its base line plus 4.
    case kTypePorteeBatterie: m = p.decalageLigneBasBaseRuban + 2; break;
    case kTypePorteeParole: m = 24; break;
    case kTypePorteeTempo: m = 32; break;
    case kTypePorteeTablature: m = tablature; break;
    case kTypePorteePisteNumerique: m = 2; break;
    default:
      m = p.decalageLigneBasBaseRuban + 4;
      if (t) m = std::max(m, tablature);
      break;
  }
  if (p.karaoke) m = std::max(m, int32_t(p.hauteurBaseLigneTexte) + p.lignesTexte[0].hauteurLigne);
  // The chord block reaches the chord line plus one line height for each chord line, e.g. 2 * 10 +
  // 30 = 50.
  if (p.ligneAccords) m = std::max(m, int32_t(p.nbLignesAccords) * p.lignesTexte[1].hauteurLigne + p.ligneAccord);
  // Returns 1 only when the height was raised.
  if (p.hauteurBaseRuban >= m) return 0;
  (*staff)->hauteurBaseRuban = Sature16(m);
  (*staff)->hauteurEcran = Sature16(dc.Zoom(m));
  return 1;
}
int16_t CheckHauteurPortee(Portee** staff) { return CheckHauteurPortee(ContexteDessinRequete(), staff); }
