#include "notation/AjusteCoules.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "model/CvtTemps.h"
#include "model/ParamEffet.h"
#include "model/Partition.h"
#include "model/Portee.h"
#include "model/QRVPOBJ.h"
#include "model/QrvLiaison.h"
#include "model/Ruban.h"
#include "model/Signe.h"
#include "model/TabEltMesure.h"
#include "model/VecteursPortee.h"
#include "notation/PlacementMarks.h"
#include "notation/QrvLiaisonCoule.h"
#include "notation/TaillesPortee.h"
#include "notation/TraceLiaisons.h"
#include "platform/EtatFil.h"
#include "system/ContexteRequete.h"
#include "system/DonneesModeGraphique.h"
#include "system/Preferences.h"

namespace {

namespace {

// What this unit keeps from one call to the next, on each thread.
struct EtatUnite {
  // Nested scopes leave the settings to the outermost one.
  int profondeurCalcul = 0;
};

EtatUnite& etatUnite() { return BlocFil<EtatUnite>(); }

}  // namespace

// Shorter than a whole note: the stem counts.
constexpr int32_t kDureeRonde = 161280;

int8_t Octet(int32_t v) { return int8_t(std::clamp<int32_t>(v, -128, 127)); }

void InitTaillesRuban(Partition** score, Portee** staff) {
  if (staff) {
    InitTailleRubanPortee(score, staff);
    return;
  }
  for (int16_t i = 0; i < (*score)->nbPortees; i++)
    if (Portee** p = GetPorteeIndex(score, i)) InitTailleRubanPortee(score, p);
}

bool Signe_(Portee** staff, int32_t note, Signe* out) {
  int32_t n = 0;
  const Signe* s = staff ? GetSignesPortee(staff, &n) : nullptr;
  if (!s || note < 0 || note >= n) return false;
  *out = s[note];
  return true;
}

bool EnBas(Portee** staff, int32_t note) {
  Signe s;
  return Signe_(staff, note, &s) && (s.flags & kSigneQueueEnBas);
}

bool EstTablature(Portee** staff) { return (*staff)->type == kTypePorteeTablature; }

// A note's area on the piano roll, from the staff's slot (a head-sized box
// around the note's y when the staff has none).
BigRect AireNote(Portee** staff, int32_t note) {
  BigRect r{};
  if ((*staff)->vecteurs.CvtIndexNoteEnAireRuban && (*staff)->vecteurs.CvtIndexNoteEnAireRuban(staff, note, &r))
    return r;
  const int32_t x = CvtIndexNoteEnPixelRubanSelonSensCorps(staff, note);
  const int32_t y = CvtIndexNoteEnPosRubanLin(staff, note);
  const float il = (*staff)->interligneRuban > 0.0f ? (*staff)->interligneRuban : 6.0f;
  const int32_t h = std::max<int32_t>(1, int32_t(il / 2.0f));
  return BigRect{y - h, x, y + h, x + std::max<int32_t>(1, (*staff)->largeurNoteRuban)};
}

// A note's stem on the piano roll as shaping counts it: none from a whole
// note up.
int32_t TigeRuban(Portee** staff, int32_t note) {
  Signe s;
  if (!Signe_(staff, note, &s) || s.duree >= kDureeRonde) return 0;
  return GetTailleAfficheeTigeNote(staff, note);
}

// The extents of a note's marks above (negative or 0) and below, in points.
void Marks(Portee** staff, int32_t note, int32_t* up, int32_t* down) {
  int16_t h = 0, b = 0;
  CalculeDeltaYMarks(staff, note, &h, &b);
  *up = h;
  *down = b;
}

float InterligneRuban(Portee** staff) { return (*staff)->interligneRuban > 0.0f ? (*staff)->interligneRuban : 6.0f; }

int16_t HauteurControle(Portee** staff, float apex, int32_t ya, int32_t yb, bool above) {
  const float milieu = (float(ya) + float(yb)) / 2.0f;
  const int32_t v = int32_t(std::clamp((apex - milieu) * 1000.0f / InterligneRuban(staff), -32000.0f, 32000.0f));
  if (above) return int16_t(v >= 0 ? -1 : v);
  return int16_t(v <= 0 ? 1 : v);
}

bool Points(Portee** staff, int32_t note, BigPt* a, BigPt* c, BigPt* b, Portee*** autre, int32_t* j) {
  return CalculeCoordonneesLiaison(false, staff, note, false, kEffetDeLaNote, a, c, b, nullptr, false, autre, j) != 0;
}

struct Obstacle {
  int32_t x, y;
  int32_t gauche, droite;  // the note's area across
};

// Where the straight line from `e` through `o` stands at x.
float SurLigne(const BigPt& e, int32_t ox, float oy, int32_t x) {
  return float(e.y) + (oy - float(e.y)) * float(x - e.x) / float(ox - e.x);
}

// The curve is drawn through its ends and its control point: the parabola
// through the three, its height at x and the share of the control point's
// height in it.
float PartControle(const BigPt& a, const BigPt& c, const BigPt& b, float x) {
  return (x - float(a.x)) * (x - float(b.x)) / (float(c.x - a.x) * float(c.x - b.x));
}
// The shares of the start's and the end's heights.
float PartDebut(const BigPt& a, const BigPt& c, const BigPt& b, float x) {
  return (x - float(c.x)) * (x - float(b.x)) / (float(a.x - c.x) * float(a.x - b.x));
}
float PartFin(const BigPt& a, const BigPt& c, const BigPt& b, float x) {
  return (x - float(a.x)) * (x - float(c.x)) / (float(b.x - a.x) * float(b.x - c.x));
}
float SurCourbe(const BigPt& a, const BigPt& c, const BigPt& b, float x) {
  return float(a.y) * PartDebut(a, c, b, x) + float(c.y) * PartControle(a, c, b, x) + float(b.y) * PartFin(a, c, b, x);
}

// The head of a note's chord that stands farthest toward the slur's side: a
// slur that a file hangs on an inner or far note of a chord ends over (or
// under) the whole chord and its stem.
int32_t TeteExterieure(Portee** staff, int32_t note, bool above) {
  int32_t n = 0;
  const Signe* s = GetSignesPortee(staff, &n);
  if (!s || note < 0 || note >= n) return note;
  int32_t debut = note, fin = note;
  while (debut > 0 && (s[debut - 1].flags & kSigneAccordSuite)) debut--;
  while (fin + 1 < n && (s[fin].flags & kSigneAccordSuite)) fin++;
  int32_t tete = note, yTete = CvtIndexNoteEnPosRubanLin(staff, note);
  for (int32_t i = debut; i <= fin; i++) {
    Signe si;
    if (i == note || !Signe_(staff, i, &si) || si.kind < 0) continue;
    const int32_t y = CvtIndexNoteEnPosRubanLin(staff, i);
    if (above ? y < yTete : y > yTete) tete = i, yTete = y;
  }
  return tete;
}

// Stage one: the ends clear of the heads, stems and marks at each end.
void AjusteExtremites(Portee** staff, int32_t note, bool above, DataLiaison* d) {
  Partition** score = (*staff)->partition;
  BigPt a, c, b;
  Portee** autre = nullptr;
  int32_t j = -1;
  if (!Points(staff, note, &a, &c, &b, &autre, &j) || !autre) {
    SetLiaisonCouleDefautNote(staff, note, kLiaisonCoule);
    GetDataLiaisonNote(staff, note, d);
    return;
  }
  Signe sn;
  Signe_(staff, note, &sn);
  const bool commeLie = autre == staff && IsCoulePourLieIndex(staff, note, j);
  const int32_t k = int32_t(float(sn.taille) * (commeLie ? 0.05f : 0.08f));
  const bool sansTige = commeLie || EstTablature(staff);
  // An end beyond a stem stands beyond the stem's tip, which the chord's
  // outer head carries: that end is placed from it, then moved back to the
  // note the slur hangs on.
  const auto depuis = [&](Portee** p, int32_t i) {
    return sansTige || EnBas(p, i) == above ? i : TeteExterieure(p, i, above);
  };
  const int32_t ks = depuis(staff, note), kf = depuis(autre, j);
  int32_t up, down, farUp, farDown;
  Marks(staff, ks, &up, &down);
  Marks(autre, kf, &farUp, &farDown);
  int32_t s = sansTige ? 0 : DeZoomRuban(score, TigeRuban(staff, ks));
  int32_t sf = sansTige ? 0 : DeZoomRuban(score, TigeRuban(autre, kf));
  int32_t os = DeZoomRuban(score, CvtIndexNoteEnPosRubanLin(staff, ks) - CvtIndexNoteEnPosRubanLin(staff, note));
  int32_t of = DeZoomRuban(score, CvtIndexNoteEnPosRubanLin(autre, kf) - CvtIndexNoteEnPosRubanLin(autre, j));
  // Stems and marks are measured on the page; the record holds points of a
  // standard-size staff, which the drawing scales back to this staff.
  const float f = EchelleLiaison(staff);
  for (int32_t* v : {&up, &down, &farUp, &farDown, &s, &sf, &os, &of}) *v = int32_t(std::lround(float(*v) / f));
  const bool bas = EnBas(staff, ks), farBas = EnBas(autre, kf);
  auto finDessous = [&] {
    if (farBas) return farDown <= sf + 2 ? sf + 4 : farDown + 2;
    return std::max(farDown + 2, k);
  };
  auto finDessus = [&](int32_t tigeHaut) {
    return farBas ? std::min(farUp - 2, -k) : std::min(farUp - 2, tigeHaut - sf);
  };
  // The ends stand on the side the curve arches to: ends under the notes
  // with the arch over them would cross the stems and beams between.
  int32_t sdy, edy;
  if (bas) {
    if (above) {
      sdy = std::min(up - 2, -k);
      edy = finDessus(-7);
    } else {
      sdy = s + 2 > down ? s + 4 : down + 2;
      edy = finDessous();
    }
  } else if (!above) {
    sdy = std::max(down + 2, k);
    edy = finDessous();
  } else {
    sdy = std::min(up - 2, -6 - s);
    edy = finDessus(-6);
  }
  // Across: close in on the stem's own side, clear of it on the other.
  const bool dessous = !above;
  int32_t sdx, edx;
  if (dessous && bas) sdx = commeLie ? 4 : 0;
  else if (bas == dessous) sdx = 4;
  else sdx = commeLie ? 9 : 7;
  if (dessous && farBas) edx = commeLie ? -2 : 0;
  else if (farBas == dessous) edx = 4;
  else edx = commeLie ? 5 : 7;
  EcritForme(d, kFormeLiaisonDebutDx, Octet(sdx));
  EcritForme(d, kFormeLiaisonDebutDy, Octet(sdy + os));
  EcritForme(d, kFormeLiaisonFinDx, Octet(edx));
  EcritForme(d, kFormeLiaisonFinDy, Octet(edy + of));
  SetDataLiaisonNote(staff, note, d);
}

// Stages two and three: the control point lifts the curve over what lies
// between the ends, within the graphic mode's slopes.
void AjusteHauteur(Portee** staff, int32_t note, bool above, DataLiaison* d) {
  Partition** score = (*staff)->partition;
  BigPt a, c, b;
  Portee** autre = nullptr;
  int32_t j = -1;
  if (!Points(staff, note, &a, &c, &b, &autre, &j)) return;
  // A slur from one staff to the other (a piano's voice crossing) clears the
  // notes of both staves' records between its ends.
  if (!autre || EstTablature(staff) || EstTablature(autre)) return;
  if (!(c.x > a.x + 4 && c.x < b.x - 4)) return;
  Signe sn, sj;
  if (!Signe_(staff, note, &sn) || !Signe_(autre, j, &sj)) return;
  if (autre == staff && sn.kind == sj.kind &&
      int64_t(CvtIndexNoteEnTemps(staff, j)) <= int64_t(CvtIndexNoteEnTemps(staff, note)) + sn.duree)
    return;

  std::vector<Obstacle> obstacles;
  // The chords at the two ends are the ends' business: a note sharing the
  // start's or the end's time (another voice of that chord) is no obstacle.
  const int32_t t0 = CvtIndexNoteEnTemps(staff, note), t1 = CvtIndexNoteEnTemps(autre, j);
  const auto obstaclesDe = [&](Portee** p, int32_t premier, int32_t dernier) {
    for (int32_t i = premier; i < dernier; i++) {
      Signe sg;
      if (!Signe_(p, i, &sg) || sg.kind < 0 || (sg.flags & kSigneModele)) continue;
      const int32_t t = CvtIndexNoteEnTemps(p, i);
      if (t <= t0 || t >= t1) continue;
      const BigRect r = AireNote(p, i);
      int32_t up, down;
      Marks(p, i, &up, &down);
      // The marks' extents are in points, the areas on the piano roll.
      up = ZoomRuban(score, up);
      down = ZoomRuban(score, down);
      const int32_t h = r.bottom - r.top;
      const int32_t tige = TigeRuban(p, i);
      const bool basI = (sg.flags & kSigneQueueEnBas) != 0;
      // A mark on the stem's side already stands beyond the stem's tip: the
      // farther of the two counts, not their sum.
      const int32_t y = above ? r.top - h / 2 + (basI ? up : std::min(up, -tige))
                              : r.bottom + h / 2 + (basI ? std::max(down, tige + 4) : down);
      obstacles.push_back(Obstacle{(r.left + r.right) / 2, y, r.left, r.right});
    }
  };
  if (autre == staff) {
    obstaclesDe(staff, std::min(note, j) + 1, std::max(note, j));
  } else {
    int32_t n = 0;
    GetSignesPortee(staff, &n);
    obstaclesDe(staff, note + 1, std::min(n, CvtTempsEnIndexNote(staff, t1) + 1));
    obstaclesDe(autre, std::max(0, CvtTempsEnIndexNote(autre, t0)), j);
  }
  // The lowest apex whose curve passes over each obstacle, across the whole
  // width of its head and stem. The curve bulges past the straight lines from
  // its ends to its apex: aiming those lines over the obstacles would arch
  // the slur far above a flag or a stem tip it only needs to clear.
  float apex = above ? 99999.0f : -999999.0f;
  for (const Obstacle& o : obstacles)
    for (const int32_t x : {o.gauche, (o.gauche + o.droite) / 2, o.droite}) {
      if (x <= a.x || x >= b.x) continue;
      const float part = PartControle(a, c, b, float(x));
      if (part <= 0.0f) continue;
      const float fx = float(x);
      const float y = (float(o.y) - float(a.y) * PartDebut(a, c, b, fx) - float(b.y) * PartFin(a, c, b, fx)) / part;
      apex = above ? std::min(apex, y) : std::max(apex, y);
    }
  const float span = float(b.x - a.x);
  if (span <= 0.0f) return;
  const float aplat = float(100 - kMGAplatissementCoule);
  // A long slur over low notes stays low: its arch grows with its length
  // only up to a space and a half.
  const float penteMin = std::min((float(kMGPenteMinCoule) * 0.006f) * 10.0f * aplat / (8.0f * aplat + span),
                                  1.5f * InterligneRuban(staff) / span);
  const float penteMax = (float(kMGPenteMaxCoule) * 0.006f) * 10.0f * aplat / (8.0f * aplat + span);
  const float corde = float(c.x - a.x) * float(b.y - a.y) / span;
  float h = apex - float(a.y) - corde;
  h = above ? std::min(h, 0.0f) : std::max(h, 0.0f);
  const float r = std::fabs(h) / span;
  bool borne = false;
  if (r > penteMax || r < penteMin) {
    const float pente = r > penteMax ? penteMax : penteMin;
    apex = float(a.y) + corde + span * (above ? -pente : pente);
    borne = true;
  }
  EcritForme(d, kFormeLiaisonControleY, HauteurControle(staff, apex, a.y, b.y, above));
  SetDataLiaisonNote(staff, note, d);
  if (!borne || obstacles.empty()) return;

  // What still crosses the curve (taken as the segment from the nearer end
  // to the control point) lifts the whole curve, its ends and apex alike;
  // but no end rises beyond the obstacles themselves: past that, the apex
  // alone rises, just over them, so that a slur from a low chord to a high
  // one over higher chords still ends at its chord.
  if (!Points(staff, note, &a, &c, &b, &autre, &j)) return;
  auto plusLoin = [above](float v, float w) { return above ? std::min(v, w) : std::max(v, w); };
  float pire = 0.0f, extreme = above ? 99999.0f : -999999.0f;
  for (const Obstacle& o : obstacles) {
    extreme = plusLoin(extreme, float(o.y));
    const BigPt& e = o.x < c.x ? a : b;
    if (c.x == e.x) continue;
    pire = plusLoin(pire, float(o.y) - SurLigne(e, c.x, float(c.y), o.x));
  }
  // How far the ends may rise: up to the obstacles from the outer end.
  const float plafond =
      above ? std::min(0.0f, extreme - float(std::min(a.y, b.y))) : std::max(0.0f, extreme - float(std::max(a.y, b.y)));
  const float leve = above ? std::max(pire, plafond) : std::min(pire, plafond);
  // The control point moves the curve little near an end: what stands there
  // (a tall stem next to a low end) lifts that end alone, as far as it
  // reaches, where the arch would have to rise far past everything else.
  float leveDebut = 0.0f, leveFin = 0.0f;
  if (c.x > a.x && c.x < b.x) {
    for (const Obstacle& o : obstacles)
      for (const int32_t x : {o.gauche, o.droite}) {
        if (x <= a.x || x >= b.x || PartControle(a, c, b, float(x)) >= 0.3f) continue;
        const bool debut = x < c.x;
        const float part = debut ? PartDebut(a, c, b, float(x)) : PartFin(a, c, b, float(x));
        if (part <= 0.0f) continue;
        const float reste = float(o.y) - SurCourbe(a, c, b, float(x)) - leve;
        float& v = debut ? leveDebut : leveFin;
        v = plusLoin(v, reste / part);
      }
  }
  float monte = 0.0f;
  if (leve != pire && c.x > a.x && c.x < b.x) {
    // The stem stands at one side of the head: the curve clears the whole
    // width.
    for (const Obstacle& o : obstacles)
      for (const int32_t x : {o.gauche, o.droite}) {
        if (x <= a.x || x >= b.x) continue;
        const float part = PartControle(a, c, b, float(x));
        if (part < 0.3f) continue;
        // A lifted end moves the curve too, down a little beyond the middle.
        const float reste = float(o.y) - SurCourbe(a, c, b, float(x)) - leve -
                            leveDebut * PartDebut(a, c, b, float(x)) - leveFin * PartFin(a, c, b, float(x));
        monte = plusLoin(monte, reste / part);
      }
  }
  auto points = [&](float v) {
    return int32_t(std::lround(float(DeZoomRuban(score, int32_t(v))) / EchelleLiaison(staff)));
  };
  const int32_t dz = points(leve), dzDebut = points(leve + leveDebut), dzFin = points(leve + leveFin);
  if (dz == 0 && dzDebut == 0 && dzFin == 0 && int32_t(monte) == 0) return;
  EcritForme(d, kFormeLiaisonDebutDy, Octet(LitForme<int8_t>(d, kFormeLiaisonDebutDy) + dzDebut));
  EcritForme(d, kFormeLiaisonFinDy, Octet(LitForme<int8_t>(d, kFormeLiaisonFinDy) + dzFin));
  SetDataLiaisonNote(staff, note, d);
  if (!Points(staff, note, &a, &c, &b, &autre, &j)) return;
  EcritForme(d, kFormeLiaisonControleY, HauteurControle(staff, apex + leve + monte, a.y, b.y, above));
  SetDataLiaisonNote(staff, note, d);
}

bool Garde(const DataLiaison& d) { return LitForme<uint16_t>(&d, kFormeLiaisonGarde) != 0; }
bool Dessus(const DataLiaison& d) { return LitForme<int16_t>(&d, kFormeLiaisonControleY) < 0; }

// The note where the slur starting at `note` ends, on the same staff; -1.
int32_t FinSurPortee(Portee** staff, int32_t note) {
  Portee** autre = nullptr;
  const uint32_t id = GetLiaisonSourceNote(staff, note, &autre, kLiaisonCoule);
  if (!id || autre != staff) return -1;
  return LocIdLiaisonDestDepuis(staff, id, staff, kLiaisonCoule, note);
}

bool ALiaison(Partition** score) {
  for (int16_t k = 0; k < (*score)->nbPortees; k++) {
    Portee** p = GetPorteeIndex(score, k);
    int32_t n = 0;
    if (!p || !GetSignesPortee(p, &n)) continue;
    for (int32_t i = 0; i < n; i++)
      if (GetLiaisonSourceNote(p, i, nullptr, kLiaisonCoule)) return true;
  }
  return false;
}

}  // namespace

ReglagesCalculCoules::ReglagesCalculCoules(Partition** score, Portee** staff)
    : score_(score), staff_(staff), zoom_(0), actif_(false) {
  auto& etatU = etatUnite();
  if (!score_ || etatU.profondeurCalcul > 0) {
    if (score_) etatU.profondeurCalcul++;
    return;
  }
  etatU.profondeurCalcul++;
  actif_ = true;
  zoom_ = (*score_)->zoom;
  (*score_)->zoom = kZoomCalculCoules;
  InitTaillesRuban(score_, staff_);
  // The zoom changes the bars' pixels, not the spacing columns (made at 72
  // dpi): columns owed nothing stand.
  const bool colonnes = !((*score_)->masqueModifieTabElt & kTabEltEspacement) && (*score_)->taquetsZorodava;
  SetTabEltMesureModifie(score_, kTabEltTout);
  {
    TabEltDiffere differee(score_,
                           colonnes ? uint16_t(kTabEltMarges | kTabEltColonnesTenues) : uint16_t(kTabEltMarges));
    UpdateTabEltMesure(score_, kTabEltEspacement | kTabEltTemps);
  }
  DisableCalculTabElt(score_);
}

ReglagesCalculCoules::~ReglagesCalculCoules() {
  if (!score_) return;
  etatUnite().profondeurCalcul--;
  if (!actif_) return;
  EnableCalculTabElt(score_);
  (*score_)->zoom = zoom_;
  InitTaillesRuban(score_, staff_);
  // Shaping moved slurs and marks, no note: the columns stand.
  SetTabEltMesureModifie(score_, kTabEltTout | kTabEltPixelsSeuls);
}

void AjusteCoule(Portee** staff, int32_t note, bool above, bool force) {
  if (!Requete().pref.formeAutoCoules || !staff || !(*staff)->partition) return;
  DataLiaison d;
  if (!GetDataLiaisonNote(staff, note, &d)) return;
  if (Garde(d) && !force) return;
  ReglagesCalculCoules reglages((*staff)->partition, staff);

  int32_t lie = -1;
  if (IsCoulePourLie(staff, note, &lie)) {
    AdjustTie(&d, int8_t(above ? 1 : 0), EnBas(staff, note) ? 1 : 0, EnBas(staff, lie) ? 1 : 0, 0, 10);
    SetDataLiaisonNote(staff, note, &d);
    return;
  }
  const int32_t style = LitForme<int32_t>(&d, kFormeLiaisonStyle);
  if (style != 0 && style != 4 && style != 6 && style != 7) return;
  AjusteExtremites(staff, note, above, &d);
  AjusteHauteur(staff, note, above, &d);
}

void AjusteAutoCouleSymbole(Portee** staff, int32_t note, bool force) {
  if (!Requete().pref.formeAutoCoules || !staff || !(*staff)->partition) return;
  ReglagesCalculCoules reglages((*staff)->partition, staff);
  DataLiaison d;
  if (GetDataLiaisonNote(staff, note, &d) && !Garde(d)) AjusteCoule(staff, note, Dessus(d), force);
  Portee** autre = nullptr;
  const uint32_t id = GetLiaisonDestNote(staff, note, &autre, kLiaisonCoule);
  if (!id || !autre) return;
  const int32_t source = LocIdLiaisonSource(autre, id, staff, kLiaisonCoule);
  if (source >= 0 && GetDataLiaisonNote(autre, source, &d) && !Garde(d)) AjusteCoule(autre, source, Dessus(d), force);
}

void AjusteCouleEnglobeSymbole(Portee** staff, int32_t note) {
  if (!Requete().pref.formeAutoCoules || !staff || !(*staff)->partition) return;
  ReglagesCalculCoules reglages((*staff)->partition, staff);
  AjusteAutoCouleSymbole(staff, note, false);
  int32_t n = 0;
  if (!GetSignesPortee(staff, &n)) return;
  for (int32_t i = 0; i < note && i < n; i++) {
    DataLiaison d;
    if (!GetDataLiaisonNote(staff, i, &d) || FinSurPortee(staff, i) <= note) continue;
    AjusteCoule(staff, i, Dessus(d), false);
  }
}

void AjusteCouleRange(Portee** staff, int32_t first, int32_t last, bool force) {
  if (!Requete().pref.formeAutoCoules || !staff || !(*staff)->partition) return;
  int32_t n = 0;
  if (!GetSignesPortee(staff, &n) || n == 0) return;
  last = std::min(last, n - 1);
  first = std::clamp(first, 0, std::max(last, 0));
  ReglagesCalculCoules reglages((*staff)->partition, staff);
  // A slur from before the range that reaches into it.
  bool entrant = false;
  for (int32_t i = 0; i < first && !entrant; i++) entrant = FinSurPortee(staff, i) >= first;
  if (entrant) {
    AjusteCouleEnglobeSymbole(staff, first);
    if (last > first) AjusteCouleEnglobeSymbole(staff, last - 1);
  }
  for (int32_t i = first; i < last; i++) {
    DataLiaison d;
    if (GetDataLiaisonNote(staff, i, &d)) AjusteCoule(staff, i, Dessus(d), force);
  }
}

void AjusteCoulesPartition(Partition** score) {
  if (!Requete().pref.formeAutoCoules || !score) return;
  // A score without slurs is left as it is: nothing to rebuild for it.
  if (!ALiaison(score)) return;
  ReglagesCalculCoules reglages(score, nullptr);
  for (int16_t k = 0; k < (*score)->nbPortees; k++) {
    Portee** staff = GetPorteeIndex(score, k);
    int32_t n = 0;
    if (staff && GetSignesPortee(staff, &n)) AjusteCouleRange(staff, 0, n, false);
  }
}
