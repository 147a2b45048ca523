#include "layout/Zorodava.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <unordered_map>
#include <vector>

#include "model/Alterations.h"
#include "model/CvtTemps.h"
#include "model/Document.h"
#include "model/ModeAffichage.h"
#include "model/ParamEffet.h"
#include "model/Partition.h"
#include "model/Portee.h"
#include "model/QRVPOBJ.h"
#include "model/QrvText.h"
#include "model/Ruban.h"
#include "model/Signe.h"
#include "model/TabEltMesure.h"
#include "notation/DecalagesAccord.h"
#include "notation/DessinMarks.h"
#include "notation/SCleGraf.h"
#include "platform/Memory.h"
#include "stafftypes/PorteeKaraoke.h"
#include "stafftypes/Tablature.h"
#include "system/BudgetRequete.h"
#include "system/ContexteRequete.h"
#include "system/Handles.h"
#include "system/PortLayer.h"
#include "system/Preferences.h"
#include "system/QrvFiles.h"
#include "system/Reporters.h"
#include "system/Strings.h"
#include "text/LecturePrimitives.h"

namespace {

constexpr int32_t kPasTabTaquet = 100;
constexpr int32_t kTempsNoire = 40320;
constexpr int32_t kDureeQuadrupleCroche = 2520;
// Onsets this close (ticks) are the same onset.
constexpr int32_t kToleranceTemps = 3;

// One entry per bar-table row at the head of the score's column cache.
struct EntreeCacheTaquets {
  uint32_t offset;  // of the bar's columns in the cache; 0: not computed
  uint32_t count;
};

// A note of a staff with its start tick, walked in time order.
struct NoteDatee {
  int32_t index;
  int32_t debut;
};

// What a walk of the bars in order carries from one bar to the next, per
// staff: the bar its walk of notes starts from (that of the earliest note
// still sounding) and the cutting of the notes that run on. A note lasting
// many bars, or one staff's, then costs no walk from its start at each bar.
struct SuitesNotes {
  int32_t bar = -1;  // the bar they stand after
  std::vector<int32_t> depuis;
  std::unordered_map<uint64_t, SuitePieces> pieces, suivantes;  // by staff and note index
};

void OublieOnsetsRetenus();

uint64_t ClePieces(int16_t staff, int32_t index) { return (uint64_t(uint16_t(staff)) << 32) | uint32_t(index); }

// The notes of a staff that start in [debut, fin), in order: the walk starts
// at the first note of `depuis` (a bar) and keeps the start ticks.
template <typename F>
void PourNotesMesure(Partition** score, Portee** staff, int32_t depuis, int32_t debut, int32_t fin, F&& f) {
  int32_t n;
  if (!GetSignesPortee(staff, &n) || n <= 0) return;
  int32_t i = CvtMesureEnIndexNote(score, staff, depuis);
  if (i < 0) i = 0;
  int64_t t = CvtIndexNoteEnTemps(staff, i);
  for (; i < n && t < fin; i++) {
    const Signe* s = GetSignesPortee(staff, &n);
    if (!s || i >= n) break;
    const int32_t duree = s[i].duree > 0 ? s[i].duree : 0;
    const bool accord = (s[i].flags & kSigneAccordSuite) != 0;
    if (t + duree > debut || t >= debut) f(NoteDatee{i, int32_t(t)}, s[i]);
    if (!accord) t += duree;
  }
}

bool AgranditTabTaquet(EtatZorodava& eZorodava) {
  const int32_t capacite = int32_t(eZorodava.nbMaxTaquet) + kPasTabTaquet;
  if (capacite > INT16_MAX) return false;
  auto* nouveau = reinterpret_cast<Taquet*>(NewPtrClear(Size(capacite) * Size(sizeof(Taquet))));
  if (!nouveau) return false;
  if (eZorodava.tabTaquet && eZorodava.nbTaquets > 0)
    std::memcpy(nouveau, eZorodava.tabTaquet, size_t(eZorodava.nbTaquets) * sizeof(Taquet));
  if (eZorodava.tabTaquet) DisposePtr(reinterpret_cast<Ptr>(eZorodava.tabTaquet));
  eZorodava.tabTaquet = nouveau;
  eZorodava.nbMaxTaquet = int16_t(capacite);
  return true;
}

// A space of the setup in x units: the largest staff size of the bar over 72.
int32_t EnUnites(int64_t space, int32_t unite) { return Sature32(space * unite / 72); }

// A column of small notes alone (cue notes) takes the room of small notes:
// its spaces and accidentals shrink with the heads.
int64_t ALaTaille(const Taquet& c, int64_t espace) {
  return c.taille > 0 && c.taille < 100 ? espace * c.taille / 100 : espace;
}

int32_t EspaceGauche(const ZorodavaSetup& z, const Taquet& c, bool premiere, bool parPortee) {
  int64_t g = int64_t(z.grace) * c.graceBefore;
  int64_t a = 0;
  if (c.hasAccidental) a += z.accidental;
  else if (!premiere) a += z.gap;
  if (c.extraWide) a += z.accidental;
  // A chord's accidentals stacked in columns, and its arpeggio left of them,
  // each take an accidental's width more: the first chord of a bar would
  // otherwise print them over the bar line.
  if (c.accidentalColumns > 1) a += int64_t(z.accidental) * (c.accidentalColumns - 1);
  if (c.arpeggio) a += z.accidental;
  if (parPortee) {
    if (c.wideAccidental) a += z.accidental;
    if (c.extraHalf) a += z.accidental / 2;
  }
  g += ALaTaille(c, a);
  return Sature32(std::max<int64_t>(g, c.lyricLeft));
}

int32_t EspaceDroit(const ZorodavaSetup& z, const Taquet& c, int32_t duree) {
  int64_t d = CvtDureeNoteEnSpaceUnit(&z, duree);
  if (c.shortNote) d += z.shortExtra;
  d = ALaTaille(c, d) + int64_t(z.grace) * c.graceAfter;
  return Sature32(std::max<int64_t>(d, c.lyricRight));
}

// Shared columns: one row of columns for every staff.
void EspaceTaquetsPartages(EtatZorodava& eZorodava, const ZorodavaSetup& z, int32_t unite) {
  Taquet* tab = eZorodava.tabTaquet;
  const int32_t n = eZorodava.nbTaquets;
  // The drawn columns are spaced; a column of notes not drawn takes no room
  // and stands between its neighbours in proportion to time.
  auto suivante = [&](int32_t i) {
    while (i < n && tab[i].cache && i != n - 1) i++;
    return i;
  };
  int64_t x = 0;
  int32_t precedente = -1;
  bool premiere = true;
  for (int32_t i = suivante(0); i < n; i = suivante(i + 1)) {
    Taquet& c = tab[i];
    if (i == n - 1) {
      c.x = Sature32(x);
    } else {
      x += EnUnites(EspaceGauche(z, c, premiere, false), unite);
      c.x = Sature32(x);
      const int32_t j = suivante(i + 1);
      if (j < n) x += EnUnites(EspaceDroit(z, c, tab[j].time - c.time), unite);
    }
    premiere = false;
    for (int32_t k = precedente + 1; k < i; k++) {
      const int32_t t0 = precedente >= 0 ? tab[precedente].time : tab[k].time;
      const int32_t x0 = precedente >= 0 ? tab[precedente].x : 0;
      tab[k].x = c.time == t0 ? x0 : Sature32(int64_t(LMulDiv(tab[k].time - t0, c.x - x0, c.time - t0)) + x0);
    }
    precedente = i;
  }
}

// The columns of each staff, in order: indexes into tabTaquet by key, made
// in one pass, so that a bar of many staves is not walked once per staff.
using ColonnesPortees = std::vector<std::vector<int32_t>>;

// Into parCle, whose lists keep their room from bar to bar; nombres is scratch.
void ColonnesParPortee(const EtatZorodava& eZorodava, const std::vector<uint16_t>& cles, ColonnesPortees& parCle,
                       std::vector<int32_t>& nombres) {
  uint16_t maxCle = 0;
  for (uint16_t cle : cles) maxCle = std::max(maxCle, cle);
  parCle.resize(cles.empty() ? 0 : size_t(maxCle) + 1);
  for (std::vector<int32_t>& colonnes : parCle) colonnes.clear();
  // Counted first: each staff's list is made once at its size, not regrown
  // column by column (a bar of a hundred staves is a hundred lists).
  nombres.assign(parCle.size(), 0);
  // A column of notes not drawn is in no staff's list: it takes no room, and
  // the staves' alignment puts it where the drawn columns around it stand.
  for (int32_t j = 0; j < eZorodava.nbTaquets; j++)
    if (eZorodava.tabTaquet[j].key < parCle.size() && !eZorodava.tabTaquet[j].cache)
      nombres[eZorodava.tabTaquet[j].key]++;
  for (size_t k = 0; k < parCle.size(); k++) parCle[k].reserve(size_t(nombres[k]));
  for (int32_t j = 0; j < eZorodava.nbTaquets; j++)
    if (eZorodava.tabTaquet[j].key < parCle.size() && !eZorodava.tabTaquet[j].cache)
      parCle[eZorodava.tabTaquet[j].key].push_back(j);
}

// Per-staff columns: each staff on its own columns (those of its key); columns
// of one staff at one time share the largest room and one x.
void EspaceTaquetsPortee(EtatZorodava& eZorodava, const ZorodavaSetup& z, int32_t unite,
                         const std::vector<int32_t>& colonnes) {
  int64_t x = 0;
  bool premiere = true;
  const size_t n = colonnes.size();
  size_t i = 0;
  while (i < n) {
    const int32_t t = eZorodava.tabTaquet[colonnes[i]].time;
    // The group of this time, and the staff's next time after it.
    size_t suivant = i;
    while (suivant < n && eZorodava.tabTaquet[colonnes[suivant]].time == t) suivant++;
    if (suivant == n) {
      for (size_t j = i; j < n; j++) eZorodava.tabTaquet[colonnes[j]].x = Sature32(x);
      return;
    }
    const int32_t duree = eZorodava.tabTaquet[colonnes[suivant]].time - t;
    int32_t gauche = 0, droite = 0;
    for (size_t j = i; j < suivant; j++) {
      gauche = std::max(gauche, EspaceGauche(z, eZorodava.tabTaquet[colonnes[j]], premiere, true));
      droite = std::max(droite, EspaceDroit(z, eZorodava.tabTaquet[colonnes[j]], duree));
    }
    x += EnUnites(gauche, unite);
    for (size_t j = i; j < suivant; j++) eZorodava.tabTaquet[colonnes[j]].x = Sature32(x);
    x += EnUnites(droite, unite);
    premiere = false;
    i = suivant;
  }
}

// Where a staff stands while the staves are aligned: its previous and next
// own columns and how far its columns were pushed right.
struct Alignement {
  uint16_t cle;
  int32_t t0, x0, t1, x1, decalage;
  size_t curseur;  // where the search of its next column stands in its columns
};

// The first own column of the staff after index `apres` at a later time than
// t, from the staff's columns in order and where its walk stands in them.
int32_t ProchainTaquetPortee(const Taquet* tab, const std::vector<int32_t>& colonnes, size_t* curseur, int32_t apres,
                             int32_t t) {
  size_t& k = *curseur;
  while (k < colonnes.size() && (colonnes[k] <= apres || tab[colonnes[k]].time <= t)) k++;
  return k < colonnes.size() ? colonnes[k] : -1;
}

// etats and positions are scratch kept from bar to bar.
void AligneTaquetsPortees(EtatZorodava& eZorodava, const std::vector<uint16_t>& cles, const ColonnesPortees& parCle,
                          std::vector<Alignement>& etats, std::vector<int32_t>& positions) {
  etats.clear();
  etats.reserve(cles.size());
  for (uint16_t cle : cles) {
    if (cle >= parCle.size() || parCle[cle].empty()) continue;
    // Each staff starts at its own first column: its room before the bar's
    // first onset (an accidental, grace notes) is kept.
    const Taquet& c = eZorodava.tabTaquet[parCle[cle][0]];
    etats.push_back(Alignement{cle, c.time, c.x, c.time, c.x, 0, 0});
  }
  int32_t i = 0;
  while (i < eZorodava.nbTaquets) {
    const int32_t T = eZorodava.tabTaquet[i].time;
    int32_t fin = i;
    while (fin < eZorodava.nbTaquets && eZorodava.tabTaquet[fin].time == T) fin++;
    int32_t M = INT32_MIN;
    positions.assign(etats.size(), 0);
    for (size_t s = 0; s < etats.size(); s++) {
      const Alignement& a = etats[s];
      // A staff with no later column (or at its first) stands still.
      positions[s] = a.t1 == a.t0 ? a.x0 : Sature32(int64_t(LMulDiv(T - a.t0, a.x1 - a.x0, a.t1 - a.t0)) + a.x0);
      M = std::max(M, positions[s]);
    }
    if (etats.empty()) M = eZorodava.tabTaquet[i].x;
    for (size_t s = 0; s < etats.size(); s++) {
      Alignement& a = etats[s];
      if (a.t1 != T) continue;
      a.x1 = Sature32(int64_t(a.x1) + M - positions[s]);
      a.decalage = Sature32(int64_t(a.decalage) + M - positions[s]);
    }
    for (int32_t j = i; j < fin; j++) eZorodava.tabTaquet[j].x = M;
    for (Alignement& a : etats) {
      if (a.t1 != T) continue;
      a.t0 = T;
      a.x0 = a.x1;
      const int32_t k = ProchainTaquetPortee(eZorodava.tabTaquet, parCle[a.cle], &a.curseur, fin - 1, T);
      if (k >= 0) {
        a.t1 = eZorodava.tabTaquet[k].time;
        a.x1 = Sature32(int64_t(eZorodava.tabTaquet[k].x) + a.decalage);
      }
    }
    i = fin;
  }
}

// The x of the first column at a time (the columns sorted by time); 0 when none.
int32_t XTaquetTemps(const EtatZorodava& eZorodava, int32_t t) {
  const Taquet* fin = eZorodava.tabTaquet + eZorodava.nbTaquets;
  const Taquet* c = std::lower_bound(static_cast<const Taquet*>(eZorodava.tabTaquet), fin, t,
                                     [](const Taquet& a, int32_t v) { return a.time < v; });
  return c != fin && c->time == t ? c->x : 0;
}

// The lyric widths of a bar: per lyric column, the widest of the verses'
// syllables there, times lyricFactor / 12.
int16_t LargeursParolesMesure(Portee** staff, const ZorodavaSetup& z, int32_t bar, TaquetKaraoke* colonnes,
                              int16_t* largeurs) {
  const LigneTexte& ligne = (*staff)->lignesTexte[0];
  const int16_t n = CalculeTableauTaquetKaraokeMesure(colonnes, staff, ligne.modeTaquets, ligne.parametreTaquets,
                                                      int16_t(bar), 0, 1, 1);
  if (n <= 0) return 0;
  const int16_t nb = std::min<int16_t>(n, int16_t(kMaxTaquetsMesure));
  std::fill(largeurs, largeurs + kMaxTaquetsMesure, int16_t(0));
  const int16_t versets = std::max<int16_t>(1, ligne.nbLignes);
  int16_t mesure[kMaxTaquetsMesure];
  // Measured in the scratch port, at 72 dpi (the caller's resolution).
  CGrafPtr ancien = SetPortTemporaire();
  for (int16_t v = 0; v < versets; v++) {
    const int16_t m = CalculeTaillesTexteKaraoke(staff, int16_t(bar), v, nb, mesure);
    for (int16_t i = 0; i < m && i < nb; i++)
      if (mesure[i] > largeurs[i]) largeurs[i] = Sature16(int32_t(z.lyricFactor) * mesure[i] / 12);
  }
  SetPort(ancien);
  return nb;
}

// A chord name of a staff's chord line in the bar: its time and its width
// in x units.
struct NomAccord {
  int32_t temps;
  int32_t largeur;
};

// A width drawn in points (72 dpi) as x units. A bar of natural width N is
// given N x kDureeRonde x kSerrageColonnes / 100 thousandths of its width in
// proportion to time, a whole note kDureeRonde x kPixelsParTemps points: one
// unit is drawn that many points over 100000. Texts are measured as drawn
// (at their own size, not the staff's): the staff size plays no part.
int32_t PointsEnUnites(int64_t points) {
  constexpr double kPointsParUnite =
      double(kDureeRonde) * double(kPixelsParTemps) * double(kSerrageColonnes) / 100000.0;
  return Sature32(int64_t(std::ceil(double(points) / kPointsParUnite)));
}

void NomsAccordsMesure(Portee** staff, int32_t bar, int32_t debutMesure, std::vector<NomAccord>* noms) {
  if (!(*staff)->ligneAccordsAffichee) return;
  const LigneTexte& ligne = (*staff)->lignesTexte[kLigneTexteAccords - 1];
  TaquetKaraoke colonnes[kMaxTaquetsMesure];
  const int16_t n = CalculeTableauTaquetKaraokeMesure(colonnes, staff, ligne.modeTaquets, ligne.parametreTaquets,
                                                      int16_t(bar), 0, 1, 1);
  if (n <= 0) return;
  const int16_t nb = std::min<int16_t>(n, int16_t(kMaxTaquetsMesure));
  int16_t largeurs[kMaxTaquetsMesure];
  // Measured in the scratch port, at 72 dpi, in the font and size they are drawn.
  CGrafPtr ancien = SetPortTemporaire();
  const int16_t m = CalculeTaillesTexteKaraoke(staff, kLigneTexteAccords, int16_t(bar), 0, nb, largeurs);
  SetPort(ancien);
  for (int16_t i = 0; i < m && i < nb; i++)
    if (largeurs[i] > 0)
      noms->push_back({Sature32(int64_t(debutMesure) + colonnes[i].temps), PointsEnUnites(largeurs[i])});
}

// The x a time of the bar is drawn at: its column's, else in proportion to
// time between the columns around it, as a text where no note starts is
// placed (the columns sorted by time; 0 before every column).
int32_t XTaquetInterpole(const EtatZorodava& eZorodava, int32_t t) {
  const Taquet* tab = eZorodava.tabTaquet;
  const int32_t n = eZorodava.nbTaquets;
  int32_t i = -1;
  while (i + 1 < n && tab[i + 1].time <= t) i++;
  if (i < 0) return 0;
  const Taquet& c = tab[i];
  if (c.time == t || i + 1 >= n) return c.x;
  const Taquet& d = tab[i + 1];
  return Sature32(int64_t(c.x) + int64_t(d.x - c.x) * (int64_t(t) - c.time) / (int64_t(d.time) - c.time));
}

// Moves the columns from time t on to the right by dx.
void PousseTaquets(EtatZorodava& eZorodava, int32_t t, int64_t dx) {
  for (int32_t i = 0; i < eZorodava.nbTaquets; i++)
    if (eZorodava.tabTaquet[i].time >= t) eZorodava.tabTaquet[i].x = Sature32(int64_t(eZorodava.tabTaquet[i].x) + dx);
}

// Chord names are not drawn over each other: a name that would run into the
// next one (or past the bar's end) pushes the columns from the next name's
// time on to the right, by what it lacks. Each name is counted where it is
// drawn: over a held note or a rest, between the columns around its time.
void EcarteNomsAccords(EtatZorodava& eZorodava, std::vector<NomAccord> noms, int32_t finMesure, int32_t unite,
                       int32_t ecart) {
  std::sort(noms.begin(), noms.end(), [](const NomAccord& a, const NomAccord& b) { return a.temps < b.temps; });
  const auto place = [&](int32_t de, int32_t a) {
    return int64_t(XTaquetInterpole(eZorodava, a)) - XTaquetInterpole(eZorodava, de);
  };
  for (size_t k = 0; k < noms.size(); k++) {
    const int32_t suivant = k + 1 < noms.size() ? noms[k + 1].temps : std::max(finMesure, noms[k].temps);
    if (suivant <= noms[k].temps) continue;
    const int64_t besoin = int64_t(noms[k].largeur) + EnUnites(ecart, unite);
    const int64_t avant = place(noms[k].temps, suivant);
    if (avant >= besoin) continue;
    PousseTaquets(eZorodava, suivant, besoin - avant);
    // Between columns both names move with the push, each in its share: the
    // room grows in proportion to it, and the rest is pushed once more.
    const int64_t apres = place(noms[k].temps, suivant);
    if (apres < besoin && apres > avant)
      PousseTaquets(eZorodava, suivant, ((besoin - apres) * (besoin - avant) + (apres - avant) - 1) / (apres - avant));
  }
}

// Grace notes around a note: before and after it.
void GracesNote(Portee** staff, const Signe& note, int16_t* avant, int16_t* apres) {
  *avant = *apres = 0;
  const ParamEffet* e = GetParamEffetNote(staff, &note);
  if (!e || e->sansGraces) return;
  for (int k = 0; k < kNbGraceNotes && e->graces[k].utilise; k++) {
    if (e->graces[k].apres) ++*apres;
    else ++*avant;
  }
}

// The rows of a bar table and the bar's row, or null.
TabEltMesure* LigneTable(Handle table, int32_t bar) {
  const int32_t n = GetNbLignesTabElt(table);
  TabEltMesure* r = GetLignesTabElt(table);
  return r && bar >= 0 && bar < n ? r + bar : nullptr;
}

int32_t LargeurNaturelle(const TabEltMesure* row) {
  if (!row) return 1;
  return row->echelleZorodava >= 1 && row->echelleZorodava <= uint32_t(INT32_MAX) ? int32_t(row->echelleZorodava) : 1;
}

// Stores tabTaquet as the bar's columns in the score's cache, making the
// cache's index (one entry per ribbon row) on first use.
void StockeTaquetsCache(const EtatZorodava& eZorodava, Partition** score, int32_t bar) {
  Partition* p = *score;
  if (!p->taquetsZorodava) {
    const int32_t lignes = GetNbMesuresTabEltRuban(score);
    if (lignes <= 0) return;
    Handle h = NewHandleClear(Size(lignes) * Size(sizeof(EntreeCacheTaquets)));
    if (!h) return;
    (*score)->taquetsZorodava = h;
    (*score)->nbTaquetsZorodava = lignes;
  }
  if (bar < 0 || bar >= (*score)->nbTaquetsZorodava) return;
  Handle h = (*score)->taquetsZorodava;
  const Size taille = GetHandleSize(h);
  const Size ajout = Size(eZorodava.nbTaquets) * Size(sizeof(Taquet));
  if (int64_t(taille) + ajout > int64_t(UINT32_MAX) / 2) return;
  if (ajout > 0) {
    if (!RetailleHandle(h, taille + ajout) || GetHandleSize(h) != taille + ajout) return;
    std::memcpy(*h + taille, eZorodava.tabTaquet, size_t(ajout));
  }
  auto* index = reinterpret_cast<EntreeCacheTaquets*>(*h);
  index[bar] = EntreeCacheTaquets{uint32_t(taille), uint32_t(eZorodava.nbTaquets)};
}

}  // namespace

void SetZorodavaUsine(ZorodavaSetup* setup) {
  if (!setup) return;
  ZorodavaSetup& z = *setup;
  std::memset(&z, 0, sizeof z);
  z.scaleBars = 1;
  z.perStaff = 1;
  const int16_t widths[7] = {200, 160, 120, 72, 56, 48, 40};
  for (int i = 0; i < 7; i++) z.widths[i] = widths[i];
  z.gap = 8;
  z.accidental = 40;
  z.grace = 35;
  z.shortExtra = 8;
  z.minScale = 300;
  z.maxScale = 9999;
  z.restScale = 600;
  z.lyricFactor = 35;
}

void SetDefaultZorodavaPartition(Partition** score, const ZorodavaSetup& user, int16_t keepOn) {
  if (!score) return;
  (*score)->zorodava = user;
  if (!keepOn) (*score)->zorodava.on = 0;
}

void DisposeZorodavaTaquets(Partition** score) {
  if (!score) return;
  LibereHandle(&(*score)->taquetsZorodava);
  (*score)->nbTaquetsZorodava = 0;
}

int32_t CvtDureeNoteEnSpaceUnit(const ZorodavaSetup* setup, int32_t d) {
  if (!setup) return 0;
  const int16_t* W = setup->widths;
  if (d >= kDureeRonde) return W[0];
  if (d < kDureeQuadrupleCroche) return W[6];
  // d lies in [lo, 2 lo) for lo = half .. 64th; W(lo) is widths[k], W(2 lo) widths[k - 1].
  int32_t lo = kDureeRonde / 2;
  int k = 1;
  while (d < lo) {
    lo /= 2;
    k++;
  }
  // Widths come from the document: their difference times a duration can pass
  // an int, while the result stays between the two widths.
  return int32_t(W[k] + int64_t(W[k - 1] - W[k]) * (d - lo) / lo);
}

namespace {

int16_t NouveauTaquet(EtatZorodava& eZorodava, int32_t time, uint16_t key) {
  if (eZorodava.nbTaquets >= eZorodava.nbMaxTaquet - 1 && !AgranditTabTaquet(eZorodava)) {
    Collapse("Engrave mode : AddPositionTaquet overflow");
    return 0;
  }
  Taquet& c = eZorodava.tabTaquet[eZorodava.nbTaquets];
  c = Taquet{};
  c.time = time;
  c.key = key;
  return eZorodava.nbTaquets++;
}

// The columns of the bar being made, found by time (and staff with perStaff)
// instead of searched from the start: a bar of thousands of onsets on one
// staff costs one look-up per onset. The table is one open-addressed array,
// not a node per column: a bar of a hundred staves adds hundreds of columns.
// A key holds a staff in its upper half and a 32-bit time below: never all ones.
constexpr uint64_t kCaseLibre = ~uint64_t(0);
struct CaseTaquet {
  uint64_t cle = kCaseLibre;
  int16_t colonne = 0;
};

// Its two arrays are the caller's, kept from bar to bar: emptied here, their
// room stays.
class IndexTaquets {
 public:
  IndexTaquets(EtatZorodava& e, bool parPortee, std::vector<CaseTaquet>& cases, std::vector<CaseTaquet>& anciennes)
      : e_(e), parPortee_(parPortee), cases_(cases), anciennes_(anciennes) {
    cases_.clear();
  }
  int16_t Ajoute(int32_t time, uint16_t key) {
    const uint64_t cle = (parPortee_ ? uint64_t(key) << 32 : 0) | uint32_t(time);
    if (cases_.empty()) cases_.assign(64, Case{});
    size_t i = Place(cle);
    if (cases_[i].cle == cle) return cases_[i].colonne;
    const int16_t avant = e_.nbTaquets;
    const int16_t c = NouveauTaquet(e_, time, key);
    // A full array gives column 0, which is no column of this time.
    if (e_.nbTaquets > avant) {
      if (2 * (nombre_ + 1) > cases_.size()) {
        Agrandit();
        i = Place(cle);
      }
      cases_[i] = Case{cle, c};
      nombre_++;
    }
    return c;
  }

 private:
  using Case = CaseTaquet;
  static constexpr uint64_t kLibre = kCaseLibre;
  // The slot of the key, or the free slot where it goes (the table is never full).
  size_t Place(uint64_t cle) const {
    const size_t masque = cases_.size() - 1;
    size_t i = size_t((cle * 0x9E3779B97F4A7C15ull) >> 32) & masque;
    while (cases_[i].cle != kLibre && cases_[i].cle != cle) i = (i + 1) & masque;
    return i;
  }
  void Agrandit() {
    anciennes_.swap(cases_);
    cases_.assign(anciennes_.size() * 2, Case{});
    for (const Case& x : anciennes_)
      if (x.cle != kLibre) cases_[Place(x.cle)] = x;
  }
  EtatZorodava& e_;
  bool parPortee_;
  std::vector<Case>& cases_;  // a power of two long, at most half full
  std::vector<Case>& anciennes_;
  size_t nombre_ = 0;
};

}  // namespace

int16_t AjoutePositionTaquet(int32_t time, uint16_t key, uint8_t perStaff, int16_t from) {
  auto& eZorodava = etatZorodava();
  if (perStaff) {
    if (from >= 0 && from < eZorodava.nbTaquets)
      for (int16_t i = from; i < eZorodava.nbTaquets; i++)
        if (eZorodava.tabTaquet[i].time == time && (key == kTaquetToutesPortees || eZorodava.tabTaquet[i].key == key))
          return i;
  } else {
    for (int16_t i = 0; i < eZorodava.nbTaquets; i++)
      if (eZorodava.tabTaquet[i].time == time) return i;
  }
  return NouveauTaquet(eZorodava, time, key);
}

namespace {

// An accidental a note shows, by the column its note starts: its line (in
// half spaces) and the columns its voice's accidentals stand left of the
// other voices'.
struct AccidentColonne {
  int16_t colonne;
  int16_t ligne;
  uint8_t decalageVoix;
};

// The columns each onset's accidentals take, packed as the chord drawer packs
// them (from the right, the accidentals far enough apart share a column),
// past the columns of other voices at that time.
void ColonnesAlterationsTaquets(EtatZorodava& eZorodava, std::vector<AccidentColonne>& accidents) {
  std::sort(accidents.begin(), accidents.end(), [](const AccidentColonne& a, const AccidentColonne& b) {
    return a.colonne != b.colonne ? a.colonne < b.colonne : a.ligne < b.ligne;
  });
  std::vector<PosAlteration> table;
  const float pas = 1.0f + float(kPasColonneAlterationsSeizemes) / 16.0f;
  for (size_t i = 0; i < accidents.size();) {
    size_t j = i;
    table.clear();
    uint8_t decalage = 0;
    for (; j < accidents.size() && accidents[j].colonne == accidents[i].colonne; j++) {
      table.push_back({0.0f, -0.5f * float(accidents[j].ligne)});
      decalage = std::max(decalage, accidents[j].decalageVoix);
    }
    EviteChevauchementTableauPosAlteration(table.data(), int32_t(table.size()), 1.0f);
    int32_t colonnes = 1;
    for (const PosAlteration& q : table) colonnes = std::max<int32_t>(colonnes, 1 + int32_t(std::lround(-q.x / pas)));
    const int16_t k = accidents[i].colonne;
    if (k >= 0 && k < eZorodava.nbTaquets) {
      Taquet& c = eZorodava.tabTaquet[k];
      c.accidentalColumns =
          uint8_t(std::clamp<int32_t>(std::max<int32_t>(c.accidentalColumns, colonnes + decalage), 0, 16));
    }
    i = j;
  }
}

// The working arrays of a bar's columns, kept from one bar to the next of a
// pass: a bar's work then asks for no memory once the first bars made room.
struct BrouillonMesure {
  std::vector<uint16_t> cles;
  std::vector<std::vector<NomAccord>> nomsAccords;  // the first nbNoms are this bar's
  size_t nbNoms = 0;
  std::vector<Signe> pieces;
  std::vector<int32_t> depuisAvant;
  std::vector<CaseTaquet> cases, anciennes;
  ColonnesPortees parCle;
  std::vector<int32_t> nombres, positions;
  std::vector<Alignement> etats;
  std::vector<AccidentColonne> accidents;
};

int32_t CreeTaquetsMesure(EtatZorodava& eZorodava, Partition** score, int32_t bar, int32_t firstBar,
                          SuitesNotes* suites, BrouillonMesure& brouillon) {
  eZorodava.nbTaquets = 0;
  if (!score) return bar + 1;
  const int16_t dpi = GetDpiDest();
  SetDpiDest(72);
  // Bar starts and scales are read, not rebuilt, while the bar is computed: a
  // rebuild would compute the columns again into the same array.
  DisableCalculTabElt(score);
  const ZorodavaSetup z = (*score)->zorodava;
  const int32_t debutMesure = CvtMesureEnTemps(score, bar);
  const int32_t finMesure = CvtMesureEnTemps(score, bar + 1);
  int32_t unite = 0;
  bool seulementSilences = true;
  int32_t report = -1;
  if (firstBar < 0 || firstBar > bar) firstBar = bar;
  std::vector<uint16_t>& cles = brouillon.cles;
  cles.clear();
  TaquetKaraoke colonnesParoles[kMaxTaquetsMesure];
  int16_t largeursParoles[kMaxTaquetsMesure];
  std::vector<std::vector<NomAccord>>& nomsAccords = brouillon.nomsAccords;
  brouillon.nbNoms = 0;
  std::vector<Signe>& pieces = brouillon.pieces;  // of the note at hand, reused from note to note
  // The notes of a staff are asked in order and none changes here.
  SuiteAlterations alterations;
  std::vector<AccidentColonne>& accidentsAccords = brouillon.accidents;
  accidentsAccords.clear();
  IndexTaquets colonnes(eZorodava, z.perStaff != 0, brouillon.cases, brouillon.anciennes);

  const int16_t nbPortees = (*score)->portees ? (*score)->nbPortees : int16_t(0);
  const bool suite = suites && suites->bar == bar - 1 && suites->depuis.size() == size_t(nbPortees);
  // Swapped with the suites' list, which then fills the room this one had.
  std::vector<int32_t>& depuisAvant = brouillon.depuisAvant;
  if (suite) depuisAvant.swap(suites->depuis);
  if (suites) {
    suites->depuis.assign(size_t(nbPortees), bar + 1);
    suites->suivantes.clear();
  }
  for (int16_t s = 0; s < nbPortees; s++) {
    Portee** staff = (*score)->portees[s];
    if (!staff || !IsModeZorodava(score, staff)) continue;
    const uint16_t cle = uint16_t(s);
    cles.push_back(cle);
    colonnes.Ajoute(debutMesure, cle);
    colonnes.Ajoute(finMesure, cle);
    unite = std::max<int32_t>(unite, (*staff)->aspect.tailleUnite);
    if (brouillon.nbNoms == nomsAccords.size()) nomsAccords.emplace_back();
    std::vector<NomAccord>& noms = nomsAccords[brouillon.nbNoms++];
    noms.clear();
    NomsAccordsMesure(staff, bar, debutMesure, &noms);
    int16_t nbParoles = 0;
    if ((*staff)->karaoke && z.lyricFactor != 0)
      nbParoles = LargeursParolesMesure(staff, z, bar, colonnesParoles, largeursParoles);

    const int32_t depuis = suite ? depuisAvant[size_t(s)] : firstBar;
    PourNotesMesure(score, staff, depuis, debutMesure, finMesure, [&](NoteDatee nd, const Signe& ref) {
      const Signe note = ref;
      const int64_t finNote = int64_t(nd.debut) + std::max(note.duree, 0);
      if (finNote <= debutMesure) return;
      if (finNote > finMesure) {
        const int32_t b = CvtIndexNoteEnMesure(staff, nd.index);
        report = report < 0 ? b : std::min(report, b);
        if (suites) suites->depuis[size_t(s)] = std::min(suites->depuis[size_t(s)], b);
      }
      // A note the file does not print (size 0) keeps its time but takes no
      // room: its columns stand where the drawn music puts them.
      const bool cachee = note.kind >= 0 && note.taille == 0;
      if (note.kind >= 0 && !cachee) seulementSilences = false;
      // The note and its printed pieces: each that starts in the bar gets its column.
      SuitePieces cours;
      if (suite && nd.debut < debutMesure) {
        const auto it = suites->pieces.find(ClePieces(s, nd.index));
        if (it != suites->pieces.end()) cours = it->second;
      }
      const bool entamee = cours.entamee;
      int64_t t = entamee ? cours.t : nd.debut;
      PiecesNoteSuite(staff, nd.index, bar, cours, pieces);
      if (suites && cours.reste > 0) suites->suivantes[ClePieces(s, nd.index)] = cours;
      int16_t k = -1;
      for (size_t p = 0; p < pieces.size(); p++) {
        const Signe& piece = pieces[p];
        if (t >= debutMesure && t < finMesure) {
          const int16_t avant = eZorodava.nbTaquets;
          const int16_t c = colonnes.Ajoute(int32_t(t), cle);
          if (p == 0 && !entamee) k = c;
          Taquet& colonne = eZorodava.tabTaquet[c];
          if (cachee) {
            if (eZorodava.nbTaquets > avant) colonne.cache = 1;
          } else {
            colonne.cache = 0;
            const uint8_t taille = note.taille > 0 && note.taille < 100 ? note.taille : uint8_t(100);
            colonne.taille = std::max(colonne.taille, taille);
            if (piece.duree < kTempsNoire && piece.kind >= 0 && !(piece.flags & kSigneAccroche)) colonne.shortNote = 1;
          }
        }
        t += std::max(piece.duree, 0);
      }
      if (k < 0 || cachee) return;  // the note itself started in an earlier bar, or is not drawn
      Taquet& c = eZorodava.tabTaquet[k];
      int16_t ligne;
      uint8_t montre;
      const int16_t code = CalcPosAlterationFnNote(staff, &note, &ligne, &montre, nd.index, nd.debut);
      // A hidden accidental (a rhythm slash's) is not drawn and takes no room.
      if (code != kAlterationAucune && !(note.alteration & kAlterationMasquee)) {
        c.hasAccidental = 1;
        if (code & 64) c.wideAccidental = 1;
        if (!(note.colonnesAlterationsVoix & kAlterationAutreVoix))
          accidentsAccords.push_back({k, ligne, uint8_t(note.colonnesAlterationsVoix & ~kAlterationAutreVoix)});
      }
      if (note.indexParamEffet >= 0 && PorteArpege(staff, note.indexParamEffet)) c.arpeggio = 1;
      if (note.alteration & kAlterationParentheses) c.extraWide = 1;
      if (note.flags & kSigneDemiEspace) c.extraHalf = 1;
      int16_t avant, apres;
      GracesNote(staff, note, &avant, &apres);
      c.graceBefore = std::max(c.graceBefore, avant);
      c.graceAfter = std::max(c.graceAfter, apres);
      if (nbParoles > 0) {
        for (int16_t i = 0; i < nbParoles; i++) {
          if (int64_t(colonnesParoles[i].temps) + debutMesure != nd.debut) continue;
          int16_t gauche, droite;
          switch ((*staff)->lignesTexte[0].alignement) {
            case 0:
              gauche = i > 0 ? largeursParoles[i - 1] : int16_t(0);
              droite = i > 0 ? int16_t(0) : largeursParoles[0];
              break;
            case 1:
              gauche = droite = int16_t((int32_t(largeursParoles[i]) + (i > 0 ? largeursParoles[i - 1] : 0)) / 2);
              break;
            default:
              gauche = largeursParoles[i];
              droite = 0;
              break;
          }
          c.lyricLeft = std::max(c.lyricLeft, gauche);
          c.lyricRight = std::max(c.lyricRight, droite);
          break;
        }
      }
    });
  }

  ColonnesAlterationsTaquets(eZorodava, accidentsAccords);
  if (eZorodava.nbTaquets > 0)
    std::sort(eZorodava.tabTaquet, eZorodava.tabTaquet + eZorodava.nbTaquets,
              [](const Taquet& a, const Taquet& b) { return a.time != b.time ? a.time < b.time : a.key < b.key; });
  if (unite < 1) unite = 72;
  if (eZorodava.nbTaquets > 0) {
    if (z.perStaff) {
      ColonnesPortees& parCle = brouillon.parCle;
      ColonnesParPortee(eZorodava, cles, parCle, brouillon.nombres);
      for (uint16_t cle : cles) EspaceTaquetsPortee(eZorodava, z, unite, parCle[cle]);
      AligneTaquetsPortees(eZorodava, cles, parCle, brouillon.etats, brouillon.positions);
    } else {
      EspaceTaquetsPartages(eZorodava, z, unite);
    }
    for (size_t k = 0; k < brouillon.nbNoms; k++)
      if (!nomsAccords[k].empty()) EcarteNomsAccords(eZorodava, nomsAccords[k], finMesure, unite, z.gap);
  }

  // The notes' x change: the onsets kept so far are stale.
  OublieOnsetsRetenus();
  for (uint16_t cle : cles) {
    Portee** staff = (*score)->portees[cle];
    int32_t n;
    PourNotesMesure(score, staff, bar, debutMesure, finMesure, [&](NoteDatee nd, const Signe&) {
      if (nd.debut < debutMesure) return;
      Signe* s = GetSignesPortee(staff, &n);
      if (s && nd.index < n) s[nd.index].posZorodava = XTaquetTemps(eZorodava, nd.debut);
    });
  }

  bool echelleChangee = false;
  if (TabEltMesure* row = LigneTable((*score)->tabEltMesure[0], bar)) {
    const int32_t naturelle = std::max(eZorodava.nbTaquets > 0 ? eZorodava.tabTaquet[eZorodava.nbTaquets - 1].x : 1, 1);
    row->echelleZorodava = uint32_t(naturelle);
    if (z.scaleBars) {
      int64_t echelle;
      if (seulementSilences) {
        echelle = z.restScale;
      } else {
        const int32_t duree = finMesure - debutMesure;
        echelle = duree > 0 ? int64_t(naturelle) * kDureeRonde / duree : z.maxScale;
        echelle = std::min<int64_t>(std::max<int64_t>(echelle, z.minScale), z.maxScale);
      }
      const uint16_t e = uint16_t(std::clamp<int64_t>(echelle, 1, UINT16_MAX));
      echelleChangee = row->echelle != e;
      FixeEchelleMesureBrut(score, int16_t(bar), e);
    }
  }
  EnableCalculTabElt(score);
  if (echelleChangee) SetTabEltMesureModifie(score, kTabEltEspacement | kTabEltMarges);
  SetDpiDest(dpi);
  if (suites) {
    suites->pieces.swap(suites->suivantes);
    suites->bar = bar;
  }
  return report >= 0 ? report : bar + 1;
}

}  // namespace

int32_t CreeTaquetsZorodavaMesure(Partition** score, int32_t bar, int32_t firstBar) {
  BrouillonMesure brouillon;
  return CreeTaquetsMesure(etatZorodava(), score, bar, firstBar, nullptr, brouillon);
}

int16_t RecalculeZorodavaDocument(Document* document) {
  if (!document || !document->partitionCourante) return 0;
  Partition** score = document->partitionCourante;
  DisposeZorodavaTaquets(score);
  if ((*score)->nbPortees <= 0) return 0;
  CGrafPtr ancien = SetPortTemporaire();
  const int32_t lignes = GetNbMesuresTabEltRuban(score);
  int32_t premiere = 0;
  SuitesNotes suites;
  BrouillonMesure brouillon;
  // The bars' columns wait in blocks and the cache is made once, at its
  // size: grown bar by bar, a long score's cache was copied at every step
  // of its growth.
  constexpr size_t kTaquetsParBloc = 8192;
  std::vector<EntreeCacheTaquets> index(size_t(std::max(lignes, 0)));
  std::vector<std::vector<Taquet>> blocs;
  int64_t taille = int64_t(index.size() * sizeof(EntreeCacheTaquets));
  int32_t faites = 0;
  PasseTaillesCellules cellules;
  auto& eZorodava = etatZorodava();
  for (int32_t bar = 0; bar < lignes; bar++) {
    // Out of time, the request fails: the bars left are spaced when asked, if ever.
    if (DelaiRequeteDepasse()) break;
    premiere = CreeTaquetsMesure(eZorodava, score, bar, premiere, &suites, brouillon);
    faites++;
    const size_t n = size_t(std::max<int16_t>(eZorodava.nbTaquets, 0));
    const int64_t ajout = int64_t(n * sizeof(Taquet));
    if (taille + ajout > int64_t(UINT32_MAX) / 2) continue;
    if (n > 0) {
      if (blocs.empty() || blocs.back().capacity() - blocs.back().size() < n) {
        blocs.emplace_back();
        blocs.back().reserve(std::max(n, kTaquetsParBloc));
      }
      blocs.back().insert(blocs.back().end(), eZorodava.tabTaquet, eZorodava.tabTaquet + n);
    }
    index[size_t(bar)] = EntreeCacheTaquets{uint32_t(taille), uint32_t(n)};
    taille += ajout;
  }
  if (faites > 0) {
    LibereHandle(&(*score)->taquetsZorodava);
    if (Handle h = NewHandle(Size(taille))) {
      std::memcpy(*h, index.data(), index.size() * sizeof(EntreeCacheTaquets));
      size_t pos = index.size() * sizeof(EntreeCacheTaquets);
      for (const std::vector<Taquet>& b : blocs) {
        std::memcpy(*h + pos, b.data(), b.size() * sizeof(Taquet));
        pos += b.size() * sizeof(Taquet);
      }
      (*score)->taquetsZorodava = h;
      (*score)->nbTaquetsZorodava = lignes;
    }
  }
  SetPort(ancien);
  return 0;
}

void GetCachedZorodavaTaquets(Partition** score, int32_t bar) {
  auto& eZorodava = etatZorodava();
  if (!score) {
    eZorodava.nbTaquets = 0;
    return;
  }
  Handle h = (*score)->taquetsZorodava;
  if (h && (*score)->nbTaquetsZorodava > 0) {
    bar = std::clamp(bar, 0, (*score)->nbTaquetsZorodava - 1);
    const auto* index = reinterpret_cast<const EntreeCacheTaquets*>(*h);
    const EntreeCacheTaquets e = index[bar];
    const int64_t fin = int64_t(e.offset) + int64_t(e.count) * int64_t(sizeof(Taquet));
    if (e.offset != 0 && e.count <= uint32_t(INT16_MAX) && fin <= GetHandleSize(h)) {
      if (int32_t(e.count) > eZorodava.nbMaxTaquet) {
        auto* nouveau = reinterpret_cast<Taquet*>(NewPtrClear(Size(e.count) * Size(sizeof(Taquet))));
        if (!nouveau) {
          eZorodava.nbTaquets = 0;
          return;
        }
        if (eZorodava.tabTaquet) DisposePtr(reinterpret_cast<Ptr>(eZorodava.tabTaquet));
        eZorodava.tabTaquet = nouveau;
        eZorodava.nbMaxTaquet = int16_t(e.count);
      }
      if (e.count > 0) std::memcpy(eZorodava.tabTaquet, *h + e.offset, size_t(e.count) * sizeof(Taquet));
      eZorodava.nbTaquets = int16_t(e.count);
      return;
    }
  }
  if (bar < 0) bar = 0;
  BrouillonMesure brouillon;
  CreeTaquetsMesure(eZorodava, score, bar, 0, nullptr, brouillon);
  StockeTaquetsCache(eZorodava, score, bar);
}

Handle ZorodavaCalculeHandlePos(Partition** score, bool useRibbon, int32_t bar) {
  if (!score || bar < 0 || bar >= (*score)->nbMesures) return nullptr;
  Handle h = NewHandleClear(Size(sizeof(ZorodavaPos)));
  if (!h) return nullptr;
  int32_t nb = 1;
  const int32_t debut = CvtMesureEnTemps(score, bar);
  const int32_t duree = CvtMesureEnDureeMesure(score, bar);
  for (int16_t s = 0; s < (*score)->nbPortees; s++) {
    Portee** staff = (*score)->portees[s];
    if (!staff || !IsModeZorodava(score, staff)) continue;
    PourNotesMesure(score, staff, bar, debut, debut + duree, [&](NoteDatee nd, const Signe& note) {
      const int32_t offset = nd.debut - debut;
      if (offset < 0 || offset >= duree) return;
      InsereZorodavaPosDansHandle(ZorodavaPos{offset, float(note.posZorodava)}, h, &nb);
    });
  }
  Handle table = useRibbon ? (*score)->tabEltMesure[0] : GetTabEltMesureEcran(score);
  InsereZorodavaPosDansHandle(ZorodavaPos{duree, float(LargeurNaturelle(LigneTable(table, bar)))}, h, &nb);
  return h;
}

void InsereZorodavaPosDansHandle(ZorodavaPos pair, Handle list, int32_t* count) {
  if (!list || !count) return;
  int32_t n = std::min<int32_t>(*count, GetHandleSize(list) / int32_t(sizeof(ZorodavaPos)));
  auto* p = reinterpret_cast<ZorodavaPos*>(*list);
  int32_t i = 0;
  while (i < n && p[i].offset < pair.offset) i++;
  if (i < n && p[i].offset == pair.offset) {
    if (pair.x > p[i].x) p[i].x = pair.x;
    return;
  }
  if (!RetailleHandle(list, Size(n + 1) * Size(sizeof(ZorodavaPos))) ||
      GetHandleSize(list) != Size(n + 1) * Size(sizeof(ZorodavaPos)))
    return;
  p = reinterpret_cast<ZorodavaPos*>(*list);
  std::memmove(p + i + 1, p + i, size_t(n - i) * sizeof(ZorodavaPos));
  p[i] = pair;
  *count = n + 1;
}

namespace {

// The bar of a time and the offset inside it.
struct PlaceTemps {
  int32_t bar;
  int32_t dt;
};

PlaceTemps PlaceDuTemps(Partition** score, int32_t t) {
  const int32_t bar = CvtTempsEnMesure(score, t);
  return PlaceTemps{bar, Sature32(int64_t(t) - CvtMesureEnTemps(score, bar))};
}

int32_t PositionLineaire(float width, int32_t dt, int32_t duree) {
  return duree > 0 ? LMulDiv(int32_t(width), dt, duree) : 0;
}

// The onsets of a bar's notes on the staves spaced by columns, each with the
// x of its first note in staff order, and that note's rank in the walk.
struct Onset {
  int32_t offset;  // from the bar's start
  int32_t rang;
  int32_t x;
};

// The bars walked while an OnsetsMesuresRetenus lives (emptied when the last
// one ends).
struct Retenus {
  int ouverts = 0;
  Partition** score = nullptr;
  std::unordered_map<int32_t, std::vector<Onset>> parMesure;
  // Every note of the bar (not one per onset), by x then walk order: the
  // time at a place.
  std::unordered_map<int32_t, std::vector<Onset>> parX;
};

Retenus& onsetsRetenus() { return BlocFil<Retenus>(); }

// The kept bars of this score (those of another score are dropped).
Retenus& RetenusDe(Partition** score) {
  Retenus& onsets = onsetsRetenus();
  if (onsets.score != score) {
    onsets.parMesure.clear();
    onsets.parX.clear();
    onsets.score = score;
  }
  return onsets;
}

// Every note of the bar on the staves spaced by columns, in walk order.
std::vector<Onset> NotesMesure(Partition** score, int32_t bar, int32_t debut, int32_t duree) {
  std::vector<Onset> v;
  int32_t rang = 0;
  for (int16_t s = 0; s < (*score)->nbPortees; s++) {
    Portee** staff = (*score)->portees[s];
    if (!staff || !IsModeZorodava(score, staff)) continue;
    PourNotesMesure(score, staff, bar, debut, debut + duree, [&](NoteDatee nd, const Signe& note) {
      if (nd.debut >= debut) v.push_back(Onset{nd.debut - debut, rang++, note.posZorodava});
    });
  }
  return v;
}

const std::vector<Onset>& OnsetsMesure(Partition** score, int32_t bar, int32_t debut, int32_t duree) {
  Retenus& onsets = RetenusDe(score);
  const auto trouve = onsets.parMesure.find(bar);
  if (trouve != onsets.parMesure.end()) return trouve->second;
  std::vector<Onset> v = NotesMesure(score, bar, debut, duree);
  // By offset, the first note of each in walk order.
  std::stable_sort(v.begin(), v.end(), [](const Onset& a, const Onset& b) { return a.offset < b.offset; });
  v.erase(std::unique(v.begin(), v.end(), [](const Onset& a, const Onset& b) { return a.offset == b.offset; }),
          v.end());
  return onsets.parMesure.emplace(bar, std::move(v)).first->second;
}

const std::vector<Onset>& NotesParX(Partition** score, int32_t bar, int32_t debut, int32_t duree) {
  Retenus& onsets = RetenusDe(score);
  const auto trouve = onsets.parX.find(bar);
  if (trouve != onsets.parX.end()) return trouve->second;
  std::vector<Onset> v = NotesMesure(score, bar, debut, duree);
  std::sort(v.begin(), v.end(),
            [](const Onset& a, const Onset& b) { return a.x != b.x ? a.x < b.x : a.rang < b.rang; });
  return onsets.parX.emplace(bar, std::move(v)).first->second;
}

void OublieOnsetsRetenus() {
  Retenus& onsets = onsetsRetenus();
  onsets.parMesure.clear();
  onsets.parX.clear();
  onsets.score = nullptr;
}

}  // namespace

OnsetsMesuresRetenus::OnsetsMesuresRetenus() {
  Retenus& onsets = onsetsRetenus();
  if (onsets.ouverts++ == 0) {
    onsets.parMesure.clear();
    onsets.parX.clear();
    onsets.score = nullptr;
  }
}
OnsetsMesuresRetenus::~OnsetsMesuresRetenus() {
  Retenus& onsets = onsetsRetenus();
  if (--onsets.ouverts == 0) {
    onsets.parMesure.clear();
    onsets.parX.clear();
    onsets.score = nullptr;
  }
}

int32_t ZorodavaCalculePosGraphiqueIntermediaire(Partition** score, bool useRibbon, int32_t bar, int32_t dt,
                                                 float width) {
  auto& eZorodava = etatZorodava();
  if (!score || bar < 0) return 0;
  const int32_t duree = CvtMesureEnDureeMesure(score, bar);
  if (dt < 0 || bar >= (*score)->nbMesures) return PositionLineaire(width, dt, duree);
  Handle table = useRibbon ? (*score)->tabEltMesure[0] : GetTabEltMesureEcran(score);
  const int32_t N = LargeurNaturelle(LigneTable(table, bar));
  auto r = [&](int64_t x) { return Sature32(int64_t(std::round(float(x) * width / float(N)))); };
  const int32_t debut = CvtMesureEnTemps(score, bar);
  int64_t dPrec = -1, dSuiv = -1;
  int32_t xPrec = 0, xSuiv = N;
  bool exact = false;
  int32_t xExact = 0;
  const Retenus& onsets = onsetsRetenus();
  if (onsets.ouverts > 0) {
    // The same answer from the bar's onsets kept: a note within the
    // tolerance (the first in walk order), else the nearest on each side.
    const std::vector<Onset>& v = OnsetsMesure(score, bar, debut, duree);
    auto it = std::lower_bound(v.begin(), v.end(), int64_t(dt) - kToleranceTemps + 1,
                               [](const Onset& o, int64_t t) { return o.offset < t; });
    int32_t rang = INT32_MAX;
    for (auto j = it; j != v.end() && int64_t(j->offset) - dt < kToleranceTemps; j++)
      if (j->rang < rang) {
        rang = j->rang;
        exact = true;
        xExact = j->x;
      }
    if (!exact) {
      if (it != v.begin()) {
        dPrec = dt - int64_t(std::prev(it)->offset);
        xPrec = std::prev(it)->x;
      }
      if (it != v.end()) {
        dSuiv = int64_t(it->offset) - dt;
        xSuiv = it->x;
      }
    }
  }
  for (int16_t s = 0; s < (*score)->nbPortees && !exact && onsets.ouverts == 0; s++) {
    Portee** staff = (*score)->portees[s];
    if (!staff || !IsModeZorodava(score, staff)) continue;
    PourNotesMesure(score, staff, bar, debut, debut + duree, [&](NoteDatee nd, const Signe& note) {
      if (exact || nd.debut < debut) return;
      const int64_t d = int64_t(nd.debut) - debut - dt;
      if (d > -kToleranceTemps && d < kToleranceTemps) {
        exact = true;
        xExact = note.posZorodava;
      } else if (d < 0) {
        if (dPrec < 0 || -d < dPrec) {
          dPrec = -d;
          xPrec = note.posZorodava;
        }
      } else if (dSuiv < 0 || d < dSuiv) {
        dSuiv = d;
        xSuiv = note.posZorodava;
      }
    });
  }
  if (exact) return r(xExact);
  if (dPrec < 0) {
    dPrec = dt;
    xPrec = 0;
  }
  if (dSuiv < 0) {
    dSuiv = int64_t(duree) - dt;
    xSuiv = N;
  }
  if ((dPrec < kToleranceTemps || dSuiv < kToleranceTemps) && dPrec + dSuiv > 0)
    return r(int64_t(xSuiv - xPrec) * dPrec / (dSuiv + dPrec) + xPrec);
  GetCachedZorodavaTaquets(score, bar);
  if (eZorodava.nbTaquets <= 0) return PositionLineaire(width, dt, duree);
  const int64_t t = int64_t(debut) + dt;
  int32_t i = 0;
  for (int32_t j = 0; j < eZorodava.nbTaquets; j++)
    if (eZorodava.tabTaquet[j].time <= t) i = j;
  const Taquet& c = eZorodava.tabTaquet[i];
  if (c.time == t) return r(c.x);
  if (i == eZorodava.nbTaquets - 1) return PositionLineaire(width, dt, duree);
  const Taquet& n = eZorodava.tabTaquet[i + 1];
  if (n.time == c.time) return r(n.x);
  return r(c.x + int64_t(n.x - c.x) * (t - c.time) / (int64_t(n.time) - c.time));
}

int32_t ZorodavaCvtTempsEnPixelRuban(Partition** score, int32_t t) {
  if (!score) return -1;
  const PlaceTemps p = PlaceDuTemps(score, t);
  if (t < 0 && p.bar < 1) return 0;
  if (p.bar < 0) return -1;
  const float largeur = float(CvtMesureEnTailleUtileMesureRuban(score, p.bar));
  return Sature32(int64_t(CvtMesureEnPixelRuban(score, p.bar)) +
                  ZorodavaCalculePosGraphiqueIntermediaire(score, true, p.bar, p.dt, largeur));
}

int32_t ZorodavaCvtTempsEnPixelEcran(Partition** score, int32_t t) {
  if (!score) return -1;
  Handle table = GetTabEltMesureEcran(score);
  if (!table) return -1;
  const PlaceTemps p = PlaceDuTemps(score, t);
  if (p.bar < 0 || p.bar >= GetNbLignesTabElt(table)) return -1;
  const float largeur = float(CvtMesureEnTailleUtileMesureEcran(score, p.bar));
  return Sature32(int64_t(CvtMesureEnPixelEcran(score, p.bar)) +
                  ZorodavaCalculePosGraphiqueIntermediaire(score, false, p.bar, p.dt, largeur));
}

int32_t ZorodavaCvtPosTempsEnPosColEcr(Partition** score, int32_t t) {
  if (!score || !(*score)->document) return -1;
  const PlaceTemps p = PlaceDuTemps(score, t);
  if (p.bar < 0) return -1;
  const float largeur = float(CvtMesureEnTailleUtileMesureEcran(score, p.bar));
  return Sature32(int64_t(CvtMesureEnPosEcr((*score)->document, p.bar)) +
                  ZorodavaCalculePosGraphiqueIntermediaire(score, false, p.bar, p.dt, largeur));
}

int32_t ZorodavaCalculePosColEcrSelonListeNote(Partition** score, int32_t bar, int32_t, Handle, int32_t, int32_t t) {
  auto& eZorodava = etatZorodava();
  if (!score) return 0;
  // Loading the columns may set the bar's scale: nothing it changes is left
  // pending for a rebuild in the middle of a drawing.
  const uint16_t enAttente = (*score)->masqueModifieTabElt;
  DisableCalculTabElt(score);
  GetCachedZorodavaTaquets(score, bar);
  int32_t i = 0;
  for (int32_t j = 0; j < eZorodava.nbTaquets; j++)
    if (eZorodava.tabTaquet[j].time == t) i = j;
  const int32_t x = eZorodava.nbTaquets > 0 ? eZorodava.tabTaquet[i].x : 0;
  const int32_t N = LargeurNaturelle(LigneTable(GetTabEltMesureEcran(score), bar));
  const float utile = float(CvtMesureEnTailleUtileMesureEcran(score, bar));
  const int32_t debut =
      (*score)->document ? CvtMesureEnPosEcr((*score)->document, bar) : CvtMesureEnPixelEcran(score, bar);
  const int32_t resultat = Sature32(int64_t(debut) + int64_t(std::trunc(float(x) / float(N) * utile)));
  EnableCalculTabElt(score);
  (*score)->masqueModifieTabElt = enAttente;
  return resultat;
}

int32_t ZorodavaCvtPixelRubanEnTemps(Partition** score, int32_t x) {
  if (!score) return -1;
  const int32_t lignes = GetNbMesuresTabEltRuban(score);
  if (lignes <= 0) return -1;
  const int32_t bar = CvtPixelRubanEnMesure(score, x);
  const int32_t ligne = std::clamp(bar, 0, lignes - 1);
  const int64_t X = CvtMesureEnPixelRuban(score, bar);
  const int32_t marge = CalculeMargeDebutMesureRuban(score, ligne);
  const int32_t utile = CvtMesureEnTailleUtileMesureRuban(score, ligne);
  if (x < X - marge / 2) return Sature32(int64_t(CvtMesureEnTemps(score, bar)) - 2);
  if (x >= X + utile || utile <= 0) return Sature32(int64_t(CvtMesureEnTemps(score, bar + 1)) - 3);
  const float fraction = std::clamp(float(x - X) / float(utile), 0.0f, 1.0f);
  return Sature32(int64_t(CvtMesureEnTemps(score, bar)) +
                  ZorodavaCalculePosTempsIntermediaire(score, (*score)->tabEltMesure[0], bar, fraction));
}

int32_t ZorodavaCalculePosTempsIntermediaire(Partition** score, Handle rows, int32_t bar, float fraction) {
  if (!score || fraction <= 0.0001f) return 0;
  const int32_t N = LargeurNaturelle(LigneTable(rows, bar));
  const int32_t debut = CvtMesureEnTemps(score, bar);
  const int32_t duree = CvtMesureEnDureeMesure(score, bar);
  float ecartAvant = fraction, ecartApres = 1.0f - fraction;
  int32_t tAvant = 0, tApres = duree;
  bool exact = false;
  int32_t tExact = 0;
  if (onsetsRetenus().ouverts > 0 && N > 0) {
    // The walk's answer from the bar's notes kept by x: a note at the place
    // (the first in walk order), else the nearest on each side (on a tie
    // the first in walk order); the x of the notes around the place only.
    const std::vector<Onset>& v = NotesParX(score, bar, debut, duree);
    auto p = [&](size_t k) { return float(v[k].x) / float(N); };
    size_t k = 0, haut = v.size();
    while (k < haut) {
      const size_t m = k + (haut - k) / 2;
      if (p(m) < fraction) k = m + 1;
      else haut = m;
    }
    // Here v[.. k) stand before the place, v[k ..) at or after it.
    int32_t rang = INT32_MAX;
    for (size_t j = k; j > 0 && std::fabs(p(j - 1) - fraction) < 0.0001f; j--)
      if (v[j - 1].rang < rang) rang = v[j - 1].rang, tExact = v[j - 1].offset;
    for (size_t j = k; j < v.size() && std::fabs(p(j) - fraction) < 0.0001f; j++)
      if (v[j].rang < rang) rang = v[j].rang, tExact = v[j].offset;
    if (rang != INT32_MAX) return tExact;
    if (k > 0 && fraction - p(k - 1) < ecartAvant) {
      const float ecart = fraction - p(k - 1);
      int32_t r = INT32_MAX;
      for (size_t j = k; j > 0 && fraction - p(j - 1) == ecart; j--)
        if (v[j - 1].rang < r) r = v[j - 1].rang, tAvant = v[j - 1].offset;
      ecartAvant = ecart;
    }
    size_t d = k;
    while (d < v.size() && !(p(d) > fraction)) d++;
    if (d < v.size() && p(d) - fraction < ecartApres) {
      const float ecart = p(d) - fraction;
      int32_t r = INT32_MAX;
      for (size_t j = d; j < v.size() && p(j) - fraction == ecart; j++)
        if (v[j].rang < r) r = v[j].rang, tApres = v[j].offset;
      ecartApres = ecart;
    }
    return int32_t(std::trunc(float(tApres - tAvant) * ecartAvant / (ecartApres + ecartAvant) + float(tAvant)));
  }
  for (int16_t s = 0; s < (*score)->nbPortees && !exact; s++) {
    Portee** staff = (*score)->portees[s];
    if (!staff || !IsModeZorodava(score, staff)) continue;
    PourNotesMesure(score, staff, bar, debut, debut + duree, [&](NoteDatee nd, const Signe& note) {
      if (exact || nd.debut < debut) return;
      const float p = float(note.posZorodava) / float(N);
      const int32_t offset = nd.debut - debut;
      if (std::fabs(p - fraction) < 0.0001f) {
        exact = true;
        tExact = offset;
      } else if (p < fraction && fraction - p < ecartAvant) {
        ecartAvant = fraction - p;
        tAvant = offset;
      } else if (p > fraction && p - fraction < ecartApres) {
        ecartApres = p - fraction;
        tApres = offset;
      }
    });
  }
  if (exact) return tExact;
  return int32_t(std::trunc(float(tApres - tAvant) * ecartAvant / (ecartApres + ecartAvant) + float(tAvant)));
}

static int16_t LitI16Zorodava(ContexteRequete& rq) {
  int16_t a = rq.ReadCar(), b = rq.ReadCar();
  return int16_t(uint16_t((uint16_t(a < 0 ? 0 : a) << 8) | uint16_t(b < 0 ? 0 : b)));
}

void ReadZorodava(ContexteRequete& rq, ZorodavaSetup* setup) {
  if (!setup) return;
  ZorodavaSetup& z = *setup;
  int16_t c = rq.ReadCar();
  z.on = uint8_t(c < 0 ? 0 : c);
  c = rq.ReadCar();
  z.scaleBars = uint8_t(c < 0 ? 0 : c);
  for (int i = 0; i < 5; i++) z.widths[i] = LitI16Zorodava(rq);
  z.gap = LitI16Zorodava(rq);
  z.accidental = LitI16Zorodava(rq);
  z.grace = LitI16Zorodava(rq);
  z.shortExtra = LitI16Zorodava(rq);
  z.minScale = LitI16Zorodava(rq);
  z.maxScale = LitI16Zorodava(rq);
  z.restScale = LitI16Zorodava(rq);
  z.lyricFactor = LitI16Zorodava(rq);
  if (z.lyricFactor == 0 && rq.VersionQuarvelLoad < 0x0800) z.lyricFactor = 35;
  z.widths[5] = LitI16Zorodava(rq);
  z.widths[6] = LitI16Zorodava(rq);
  if (z.widths[5] == 0 && rq.VersionQuarvelLoad < 0x0940) z.widths[5] = z.widths[6] = z.widths[4];
  c = rq.ReadCar();
  z.perStaff = uint8_t(c < 0 ? 0 : c);
  for (int i = 0; i < 9; i++) rq.ReadCar();
}

EtatZorodava::~EtatZorodava() {
  if (tabTaquet) DisposePtr(reinterpret_cast<Ptr>(tabTaquet));
}
