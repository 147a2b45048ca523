#include "notation/Queues.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "model/DonneesTablature.h"
#include "model/Partition.h"
#include "model/Portee.h"
#include "model/Signe.h"
#include "notation/DecalagesAccord.h"
#include "notation/DessinCorps.h"
#include "notation/Nuplets.h"
#include "notation/TaillesPortee.h"
#include "notation/ValeursNotes.h"
#include "platform/QuickDraw.h"
#include "system/ContexteRequete.h"
#include "system/Couleurs.h"
#include "system/DonneesModeGraphique.h"
#include "system/Preferences.h"
#include "system/Resolution.h"
#include "system/Splines.h"
#include "text/Fontes.h"

namespace {

constexpr int16_t kCouleurGrise = 247;
// LastnBarres: no run yet (65535), and a run already drawn (65534).
constexpr int16_t kAucuneBarre = -1, kBarreTracee = -2;

int16_t S16(int64_t v) { return int16_t(std::clamp<int64_t>(v, -32767, 32767)); }

// The blocks a staff's stems, flags and beams read and write, fetched once
// where a group's stems start (TraceQueue) and given to every step below it.
struct BlocsQueues {
  EtatValeursNotes& valeurs;  // the stem table
  EtatQueues& queues;         // the beam pen and the run being drawn
  EtatDessinCorps& corps;     // a grace series' extent
  const EtatTaillesPortee& tailles;
  const EtatDonneesModeGraphique& mode;
};

int16_t UniteMusicale(Portee** staff) {
  return (*staff)->aspect.tailleUnite > 0 ? int16_t((*staff)->aspect.tailleUnite) : int16_t(72);
}

// Rhythm stems of a tablature: its display flags hold both bits 0 and 5.
bool ModeRythme(const Tablature* tablature) { return tablature && (tablature->flagsAffichage & 33) == 33; }

// The tablature record keeps no stem extension and no centred-stem option:
// stems are neither lengthened nor centred.
int16_t ExtensionQueueTablature(const Tablature*) { return 0; }

// The stem pen: graphic-mode word 26 at the destination resolution.
int16_t EpaisseurQueue(const BlocsQueues& b) {
  return int16_t(std::max<int32_t>(1, int32_t(b.mode.GModeGraphique.slot[26]) * GetDpiDest() / 288));
}

// The flags of a stem, rhythm stems and tuplets considered: below 1 is no flag;
// -1000..-998 mark long notes on rhythm stems; -996..-1 draws nothing.
int16_t CodeCrochets(const QueueEntry& e, bool rythme) {
  int32_t f = e.barres;
  if (rythme && f >= -10 && f <= 0) {
    if (e.base >= 645120) f = -1000;
    else if (e.base >= 322560) f = -999;
    else if (e.base >= 161280) f = -998;
    else if (e.base >= 80640) f = 0;
    else f = f + 1;
  }
  if (f <= 0 && (e.tuplet & 0xF) != 0) f = f != 0 ? -4 : -1000;
  return int16_t(f);
}

// The step between stacked flags in pixels: the staff's flag spacing (72-dpi
// units) zoomed, else three quarters of an interline, so that a 32nd shows
// three flags one above the other rather than one heap.
int32_t EspaceCrochets(Portee** staff, const QueueEntry& e) {
  const int32_t taille = e.taille > 0 ? e.taille : 100;
  if ((*staff)->espaceCrochets) return Zoom(int32_t((*staff)->espaceCrochets)) * taille / 100;
  const float il = (*staff)->interligne > 0.0f ? (*staff)->interligne : 6.0f;
  return std::max<int32_t>(1, int32_t(il * 0.75f * float(taille) / 100.0f + 0.5f));
}

void CouleurEntree(Portee** staff, const QueueEntry& e) {
  SetForeColor((*staff)->modeGrise == 1 ? kCouleurGrise : int16_t(e.couleur));
}

void GranditExtremitesGrace(EtatDessinCorps& eDessinCorps, int32_t x, int32_t y1, int32_t y2) {
  eDessinCorps.XMinTraceGrace = std::min(eDessinCorps.XMinTraceGrace, x);
  eDessinCorps.XMaxTraceGrace = std::max(eDessinCorps.XMaxTraceGrace, x);
  eDessinCorps.YMinTraceGrace = std::min({eDessinCorps.YMinTraceGrace, y1, y2});
  eDessinCorps.YMaxTraceGrace = std::max({eDessinCorps.YMaxTraceGrace, y1, y2});
}

// Flags as stubs: count of them from (x, y), stepping by the flag spacing
// towards the heads (down for an up stem).
void Bouts(const BlocsQueues& b, Portee** staff, int16_t entry, int16_t x, int16_t y, int16_t count, int32_t sens) {
  if (entry < 0 || entry >= kMaxQueues) return;
  const QueueEntry& e = b.valeurs.TabQueue[entry];
  const float l = float(Zoom(int32_t(UniteMusicale(staff)) * e.taille / 100));
  const float epaisseur = float(b.queues.LargeurBarre) * float(GetDpiDest()) / 288.0f;
  const int32_t pas = EspaceCrochets(staff, e);
  for (int16_t k = 0; k < count; k++) {
    const float yk = float(y + sens * k * pas);
    AntialiasedLine(Requete().pref.traitsAntialias != 0, float(x), yk, float(x) + l / 10.0f, yk, 1.0f, epaisseur);
  }
}

// The stem and flags of entry `index` alone; with `alone` its tuplet (entries
// index..last) is recorded.
void UneSeuleNote(const BlocsQueues& b, Portee** staff, int16_t index, int16_t last, uint8_t alone, uint8_t draw,
                  Tablature* tablature) {
  if (!staff || index < 0 || index >= kMaxQueues) return;
  QueueEntry& e = b.valeurs.TabQueue[index];
  const int32_t sm = UniteMusicale(staff);
  CouleurEntree(staff, e);
  TextFontMusicale(staff, S16(sm * e.taille / 100));
  // A note of a beam-link chain takes its tuplet mark over the chain.
  if (alone && draw && (e.tuplet & 0xF) != 0 && !e.accrocheSource && !e.accrocheDest)
    AjouteTuplets(staff, index, std::clamp<int16_t>(last, index, kMaxQueues - 1), 0);

  const bool rythme = ModeRythme(tablature);
  int16_t f = CodeCrochets(e, rythme);
  if (f >= -996 && f <= -1) return;
  const int16_t t = EpaisseurQueue(b);
  PenSize(t, t);
  const int32_t s = EspaceCrochets(staff, e);
  const int32_t grand = sm * Zoom(100) * e.taille;
  const int32_t S = grand / 7200;
  const int16_t fc = std::min<int16_t>(f, 7);
  const int32_t ext = tablature ? Zoom(ExtensionQueueTablature(tablature)) : 0;
  int32_t xCrochet;

  if (e.direction == 0) {
    e.extremiteHaut -= ext;
    e.extremiteBas -= ext;
    e.extremite = S16(e.extremite - ext);
    e.decalageQueue = S16(e.largeurTete - t);
    const int32_t xq = e.x + e.decalageQueue;
    GranditExtremitesGrace(b.corps, xq, e.extremiteHaut, e.extremiteBas);
    // A grace note's flag stands right of its stem: its series keeps clear of
    // the main note by the flag too.
    if (b.tailles.inDrawGrace && fc >= 1)
      GranditExtremitesGrace(b.corps, xq + CharWidthCaractereMusical(kGlypheCrochetHaut1), e.extremiteHaut,
                             e.extremiteHaut);
    if (!draw || e.extremiteBas - e.extremiteHaut <= 1) return;
    // A stem bound by a beam link is drawn by the link, up to its beam line,
    // and the link's beams replace its flags.
    if (e.accrocheSource || e.accrocheDest) return;
    const int32_t haut = e.extremiteHaut, bas = e.extremiteBas;
    const int32_t fe = std::min<int32_t>(f, 5);
    const int32_t allonge = fe <= 2 ? 0 : s + ((5 * fe - 15) * s) / 6;
    MoveTo(S16(xq), S16(haut - allonge));
    LineTo(S16(xq), S16(bas));
    xCrochet = xq + t - grand / 900000;
    const int32_t xEmpile = xCrochet - grand / 2880000;
    const bool enBarres = (*staff)->crochetsEnBarres != 0;
    auto empile = [&](int32_t y0, int first, int n) {
      for (int k = first; k < first + n; k++) {
        MoveTo(S16(xEmpile), S16(y0 - k * s));
        DrawCharMusical(kGlypheCrochetHautEmpile);
      }
    };
    switch (fc) {
      case 1:
      case 2:
        if (enBarres) {
          Bouts(b, staff, index, S16(xCrochet), S16(haut), fc, 1);
        } else {
          MoveTo(S16(xCrochet), S16(haut + S * 23 / 100));
          DrawCharMusical(fc == 1 ? kGlypheCrochetHaut1 : kGlypheCrochetHaut2);
        }
        break;
      case 3:
        if (enBarres) Bouts(b, staff, index, S16(xCrochet), S16(haut - s), fc, 1);
        else empile(haut + S * 19 / 100, 2, 3);
        break;
      case 4:
      case 5:
        if (enBarres) Bouts(b, staff, index, S16(xCrochet), S16(haut - (fc - 2) * s), fc, 1);
        else empile(haut + S * 15 / 100, 1, fc);
        break;
      case 6:
      case 7:
        if (enBarres) Bouts(b, staff, index, S16(xCrochet), S16(haut - 3 * s), fc, 1);
        else empile(haut + S * 15 / 100, 0, fc);
        break;
      default: break;
    }
  } else {
    e.extremiteHaut += ext;
    e.extremiteBas += ext;
    e.extremite = S16(e.extremite + ext);
    const int32_t xq = e.x + e.decalageQueue;
    GranditExtremitesGrace(b.corps, xq, e.extremiteHaut, e.extremiteBas);
    if (!draw || e.extremiteBas - e.extremiteHaut <= 1) return;
    // A stem bound by a beam link is drawn by the link, up to its beam line,
    // and the link's beams replace its flags.
    if (e.accrocheSource || e.accrocheDest) return;
    const int32_t haut = e.extremiteHaut, bas = e.extremiteBas;
    const int32_t fe = std::min<int32_t>(f, 5);
    const int32_t allonge = fe <= 2 ? 0 : s + ((5 * fe - 15) * s) / 6;
    MoveTo(S16(xq), S16(haut + 1));
    LineTo(S16(xq), S16(bas + allonge));
    xCrochet = xq + t - Zoom(80) * e.taille / 10000;
    const bool enBarres = (*staff)->crochetsEnBarres != 0;
    auto empile = [&](int32_t y0, int first, int n) {
      for (int k = first; k < first + n; k++) {
        MoveTo(S16(xCrochet), S16(y0 + k * s));
        DrawCharMusical(kGlypheCrochetBasEmpile);
      }
    };
    if (fc == 1 || fc == 2) {
      if (enBarres) {
        Bouts(b, staff, index, S16(xCrochet), S16(bas), fc, -1);
      } else {
        MoveTo(S16(xCrochet), S16(bas - S * 23 / 100));
        DrawCharMusical(fc == 1 ? kGlypheCrochetBas1 : kGlypheCrochetBas2);
      }
    } else if (fc >= 3) {
      if (enBarres) Bouts(b, staff, index, S16(xCrochet), S16(bas + (fc > 5 ? 2 : 1) * s), fc, -1);
      else if (fc == 3) empile(bas - S * 19 / 100, 2, 3);
      else empile(bas - S * 15 / 100, 1, fc);
    }
  }

  // Long notes on rhythm stems: short strokes across the stem end.
  if (draw && rythme && f <= -998 && f >= -1000) {
    const int32_t sp = Zoom(sm * e.taille / 100);
    const int16_t plume = int16_t(std::max<int32_t>(
        1, std::min<int32_t>(int32_t(b.mode.GModeGraphique.slot[26]) * 4 * GetDpiDest() / 288, sp / 30)));
    PenSize(plume, plume);
    const int n = f == -1000 ? 3 : f == -999 ? 2 : 1;
    for (int k = 0; k < n; k++) {
      const int32_t d = k * sp / 20;
      if (e.direction == 0) {
        MoveTo(S16(xCrochet), S16(e.extremiteHaut + d));
        Line(S16(-sp / 10), S16(sp / 20));
      } else {
        MoveTo(S16(xCrochet), S16(e.extremiteBas - d));
        Line(S16(sp / 10), S16(-sp / 20));
      }
    }
  }
  PenSize(1, 1);
}

// The beam count a stem brings to its run (rhythm stems and tuplets considered).
int32_t ValeurRun(const QueueEntry& e, bool rythme) {
  int32_t v = e.barres;
  if (rythme && v >= -10 && v <= 0) {
    if (e.base > 645119) v = -1000;
    else if (e.base > 322559) v = -999;
    else if (e.base > 161279) v = -998;
    else if (e.base > 80639) v = 0;
    else v = v + 1;
  }
  if (v <= 0 && (e.tuplet & 0xF) != 0) v = v != 0 ? -1 : -997;
  return v;
}

int32_t Pointe(const QueueEntry& e, uint8_t sens) { return sens == 0 ? e.extremiteHaut : e.extremiteBas; }
void FixePointe(QueueEntry& e, uint8_t sens, int32_t y) {
  if (sens == 0) e.extremiteHaut = y;
  else e.extremiteBas = y;
  e.extremite = S16(y);
}

struct Segment {
  int32_t x1, y1, x2, y2;
  int16_t barres;
};

// The part of the beam line between stems a and b (final tips) that one of
// them draws: from distance d1 to d2 of stem a (head distance dx).
Segment Morceau(const QueueEntry& a, const QueueEntry& b, int32_t d1, int32_t d2, int16_t barres) {
  const int32_t xa = a.x + a.decalageQueue, xb = b.x + b.decalageQueue;
  const int32_t dx = b.x - a.x;
  // Stems sharing an x: the beam keeps the first tip (no slope to follow).
  auto y = [&](int32_t d) {
    return dx != 0 ? a.extremite + (b.extremite - a.extremite) * d / dx : int32_t(a.extremite);
  };
  auto x = [&](int32_t d) { return dx != 0 ? xa + (xb - xa) * d / dx : xa; };
  Segment s{x(d1), y(d1), x(d2), y(d2), barres};
  if (s.x2 < s.x1) {
    std::swap(s.x1, s.x2);
    std::swap(s.y1, s.y2);
  }
  return s;
}

// The lengths stem a (right side, ca beams) and stem b (left side, cb beams)
// take of their distance: equal counts meet halfway; the stem with more beams
// gets the short stub.
void Partage(int32_t dx, int16_t ca, int16_t cb, int32_t h, int32_t* la, int32_t* lb) {
  const int32_t p = std::min(dx / 3, h);
  const int32_t q = h < dx / 3 ? dx - h : 2 * dx / 3;
  if (ca == cb) {
    *la = dx / 2;
    *lb = dx - dx / 2;
  } else if (ca < cb) {
    *la = q;
    *lb = p;
  } else {
    *la = p;
    *lb = q;
  }
}

void TraceRunEnAttente(const EtatQueues& eQueues, uint8_t draw, int16_t x2, int16_t y2) {
  if (draw && eQueues.LastnBarres >= 0)
    TraceBarres(eQueues.LargeurBarre, eQueues.EcartBarre, eQueues.LastnBarres, eQueues.LastColonne, eQueues.LastLigne,
                x2, y2, eQueues.LastSens);
}

void Segmente(EtatQueues& eQueues, const Segment& s, uint8_t draw, uint8_t sens) {
  if (s.barres != -1 && s.barres != eQueues.LastnBarres) {
    TraceRunEnAttente(eQueues, draw, S16(s.x1), S16(s.y1));
    eQueues.LastnBarres = s.barres;
    eQueues.LastColonne = S16(s.x1);
    eQueues.LastLigne = S16(s.y1);
  }
  eQueues.LastColDest = S16(s.x2);
  eQueues.LastLinDest = S16(s.y2);
  eQueues.LastSens = sens;
}

void TraceRun(const BlocsQueues& bq, Portee** staff, int16_t debut, int16_t fin, uint8_t draw, Tablature* tablature,
              int32_t h) {
  EtatValeursNotes& eValeursNotes = bq.valeurs;
  EtatQueues& eQueues = bq.queues;
  const bool rythme = ModeRythme(tablature);
  const uint8_t sens = eValeursNotes.TabQueue[debut].direction;
  QueueEntry& a = eValeursNotes.TabQueue[debut];
  QueueEntry& b = eValeursNotes.TabQueue[fin];
  if (sens == 0)
    LimitePenteBarre(int8_t((*staff)->penteMaxBarre), fin - debut + 1, (*staff)->interligne, false, &a.extremiteHaut,
                     &b.extremiteHaut);
  else
    LimitePenteBarre(int8_t((*staff)->penteMaxBarre), fin - debut + 1, (*staff)->interligne, true, &a.extremiteBas,
                     &b.extremiteBas);
  // Inner stems follow the line between the end tips; the run moves away from
  // the heads by the most any stem falls short.
  const int32_t ta = Pointe(a, sens), tb = Pointe(b, sens);
  const int32_t dxRun = b.x - a.x;
  int32_t manque = 0;
  for (int16_t k = debut; k <= fin; k++) {
    QueueEntry& e = eValeursNotes.TabQueue[k];
    const int32_t ligne = dxRun != 0 ? ta + (e.x - a.x) * (tb - ta) / dxRun : (ta + tb) / 2;
    const int32_t propre = Pointe(e, sens);
    manque = std::max(manque, sens == 0 ? ligne - propre : propre - ligne);
    e.extremite = S16(ligne);
  }
  int32_t m = 0;
  for (int16_t k = debut; k <= fin; k++) m = std::max(m, ValeurRun(eValeursNotes.TabQueue[k], rythme));
  if (m >= 3) manque += Zoom(eQueues.LargeurBarre + eQueues.EcartBarre) * (m - 2) / 4;
  for (int16_t k = debut; k <= fin; k++) {
    QueueEntry& e = eValeursNotes.TabQueue[k];
    FixePointe(e, sens, sens == 0 ? e.extremite - manque : e.extremite + manque);
  }
  // Up stems stand at the heads' right edge, down stems at their left.
  const int16_t t = EpaisseurQueue(bq);
  if (sens == 0)
    for (int16_t k = debut; k <= fin; k++)
      eValeursNotes.TabQueue[k].decalageQueue =
          S16(eValeursNotes.TabQueue[k].largeurTete - std::max<int32_t>(1, Zoom(bq.mode.GModeGraphique.slot[26]) / 4));

  const bool impression = (*staff)->partition && (*(*staff)->partition)->impressionEnCours;
  eQueues.LastnBarres = kAucuneBarre;
  for (int16_t k = debut; k <= fin; k++) {
    QueueEntry& e = eValeursNotes.TabQueue[k];
    const int32_t xq = e.x + e.decalageQueue;
    GranditExtremitesGrace(bq.corps, xq, e.extremiteHaut, e.extremiteBas);
    if (draw) {
      if (e.barres >= 0 && !e.accrocheSource && !e.accrocheDest) {
        CouleurEntree(staff, e);
        PenSize(t, t);
        MoveTo(S16(xq), S16(e.extremiteHaut + 1));
        LineTo(S16(xq), S16(e.extremiteBas));
        PenSize(1, 1);
      } else if (!impression) {
        // A stem drawn elsewhere: a grey chevron marks where its beam ends.
        SetRGBForeColor(0xC000, 0xC000, 0xC000);
        MoveTo(S16(xq), e.extremite);
        Line(2, 2);
        Move(-2, 0);
        Line(2, -2);
      }
    }
    int16_t gauche, droite;
    GetBeamLeftRight(debut, fin, k, rythme ? 1 : 0, &gauche, &droite);
    CouleurEntree(staff, e);
    if (k > debut && gauche >= -1 && !e.accrocheDest) {
      const QueueEntry& p = eValeursNotes.TabQueue[k - 1];
      int16_t gp, dp;
      GetBeamLeftRight(debut, fin, int16_t(k - 1), rythme ? 1 : 0, &gp, &dp);
      int32_t la, lb;
      Partage(e.x - p.x, dp, gauche, h, &la, &lb);
      Segmente(eQueues, Morceau(p, e, (e.x - p.x) - lb, e.x - p.x, gauche), draw, e.direction);
    }
    if (k < fin && droite >= -1 && !e.accrocheSource) {
      const QueueEntry& n = eValeursNotes.TabQueue[k + 1];
      int16_t gn, dn;
      GetBeamLeftRight(debut, fin, int16_t(k + 1), rythme ? 1 : 0, &gn, &dn);
      int32_t la, lb;
      Partage(n.x - e.x, droite, gn, h, &la, &lb);
      Segmente(eQueues, Morceau(e, n, 0, la, droite), draw, e.direction);
    }
  }
  if (eQueues.LastnBarres != kBarreTracee) {
    TraceRunEnAttente(eQueues, draw, eQueues.LastColDest, eQueues.LastLinDest);
    eQueues.LastnBarres = kBarreTracee;
    eQueues.LastColonne = eQueues.LastColDest;
    eQueues.LastLigne = eQueues.LastLinDest;
    eQueues.LastColDest = eQueues.LastLinDest = -1;
  }
}

}  // namespace

void TraceQueue(Portee** staff, int16_t first, int16_t last, uint8_t draw, Tablature* tablature) {
  const BlocsQueues b{etatValeursNotes(), etatQueues(), etatDessinCorps(), etatTaillesPortee(),
                      etatDonneesModeGraphique()};
  EtatValeursNotes& eValeursNotes = b.valeurs;
  if (!staff || first < 0 || last < first || last >= kMaxQueues) return;
  // A lone stem takes its tuplet mark with it, unless it is nested in
  // another tuplet: then both are drawn, as for a group.
  const Signe* seule = eValeursNotes.TabQueue[first].signe;
  if (first == last && !(seule && (seule->tupletExterne & 0xF) != 0)) {
    UneSeuleNote(b, staff, first, first, 1, draw, tablature);
    return;
  }
  // A partial beam (the 16th of a dotted-eighth figure) runs a head's width
  // when the staff sets no limit; at 0 it would not show at all.
  const int32_t h = (*staff)->longueurBarrePartielle ? Zoom((*staff)->longueurBarrePartielle)
                                                     : std::max<int32_t>(1, (*staff)->largeurTete);
  // Only values with beams join a beamed run: an eighth joined to a quarter
  // (through a tie or a tuplet span) keeps its own flag.
  const bool rythme = ModeRythme(tablature);
  const auto joint = [&](int16_t a) {
    return eValeursNotes.TabQueue[a].barreSuivante &&
           (rythme || (eValeursNotes.TabQueue[a].barres >= 1 && eValeursNotes.TabQueue[a + 1].barres >= 1));
  };
  int16_t k = first;
  while (k <= last) {
    b.queues.LastnBarres = kAucuneBarre;
    if (k == last || !joint(k)) {
      UneSeuleNote(b, staff, k, k, 0, draw, tablature);
      k++;
      continue;
    }
    int16_t fin = k;
    while (fin < last && joint(fin)) fin++;
    // A run of one stem (its beam goes on past the group) is a lone stem.
    if (fin == k) UneSeuleNote(b, staff, k, k, 0, draw, tablature);
    else TraceRun(b, staff, k, fin, draw, tablature, h);
    k = int16_t(fin + 1);
  }
  SetForeColorSigne(staff, (*staff)->couleur);

  // Tuplets: stretches of one ratio and display go to the tuplet stage.
  // Stems of a tuplet nested in another give the enclosing one's word to
  // its stretch, which stands clear of the nested one; the nested stretch
  // shows its own ratio.
  const auto externe = [&eValeursNotes](int16_t k) -> uint16_t {
    const Signe* s = eValeursNotes.TabQueue[k].signe;
    if (!s || (s->tupletExterne & 0xF) == 0) return 0;
    return uint16_t((eValeursNotes.TabQueue[k].tuplet & 0xF000) | (uint16_t(s->tupletExterneAffichage & 0xF) << 8) |
                    s->tupletExterne);
  };
  bool imbrique = false;
  for (int16_t k = first; k <= last && !imbrique; k++) imbrique = externe(k) != 0;
  const auto etirements = [&](uint8_t niveau) {
    int16_t debut = first;
    while (debut <= last) {
      int16_t fin = debut;
      // A stretch of one ratio, split where the loader says a tuplet starts
      // (two tuplets under one beam).
      while (fin < last &&
             (eValeursNotes.TabQueue[fin + 1].tuplet & 0xFFF) == (eValeursNotes.TabQueue[debut].tuplet & 0xFFF) &&
             PlaceTuplet(eValeursNotes.TabQueue[fin + 1].signe, niveau) != kTupletPlacePremiere)
        fin++;
      if (fin > first && !eValeursNotes.TabQueue[fin - 1].barreSuivante)
        eValeursNotes.TabQueue[fin].decalageQueue = (*staff)->largeurTete;
      if ((eValeursNotes.TabQueue[debut].tuplet & 0xF) != 0) {
        bool autour = false;
        for (int16_t k = debut; niveau == 0 && k <= fin && !autour; k++) autour = externe(k) != 0;
        TextFontMusicale(staff, S16(int32_t(UniteMusicale(staff)) * eValeursNotes.TabQueue[debut].taille / 100));
        AjouteTuplets(staff, debut, fin, 1, niveau, autour ? Zoom(3 * kCrochetTupletDefaut + 3) : 0);
      }
      debut = int16_t(fin + 1);
    }
  };
  if (!imbrique) {
    etirements(0);
    return;
  }
  std::vector<uint16_t> mots;
  for (int16_t k = first; k <= last; k++) mots.push_back(eValeursNotes.TabQueue[k].tuplet);
  for (int16_t k = first; k <= last; k++)
    if (const uint16_t w = externe(k)) eValeursNotes.TabQueue[k].tuplet = w;
  etirements(0);
  for (int16_t k = first; k <= last; k++) {
    const uint16_t mot = mots[size_t(k - first)];
    const Signe* s = eValeursNotes.TabQueue[k].signe;
    eValeursNotes.TabQueue[k].tuplet =
        externe(k) ? uint16_t((mot & 0xFF00) | (s->tupletAffiche ? s->tupletAffiche : (mot & 0xFF))) : 0;
  }
  etirements(1);
  for (int16_t k = first; k <= last; k++) eValeursNotes.TabQueue[k].tuplet = mots[size_t(k - first)];
}
