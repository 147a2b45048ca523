/*
 * Adds dynamic objects to a staff's list: level marks or hairpins, tempo marks, and pedal presses
 * and releases. Each adder gets a slot from NewDynamique, builds the object from the type's
 * defaults and standard rectangle, then stores it through a fresh GetDynamiquesPortee pointer. Two
 * converters walk every staff of a score. One restates the level in force where the played bar
 * order jumps; the other turns pedal flags in note effect parameters into pedal objects.
 */
#include "notation/AjoutDynamiques.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "model/CourbeTempo.h"
#include "model/CvtTemps.h"
#include "model/ParamEffet.h"
#include "model/Partition.h"
#include "model/Portee.h"
#include "model/QrvDynamics.h"
#include "model/Signe.h"
#include "model/TempsJoue.h"
#include "notation/ServicesNotation.h"
#include "platform/QuickDraw.h"
#include "system/Strings.h"

namespace {

// A quarter note and a sixteenth, in ticks.
constexpr int32_t kDureeNoire = 40320;
constexpr int32_t kDureeDoubleCroche = 10080;

// A level mark (not a hairpin, pedal or tempo object).
bool EstNiveau(const Dynamique& d) { return d.actif && d.type >= 0 && d.type <= kDynDerniereMarque; }

}  // namespace

// Unequal values make a hairpin: crescendo when value1 is below value2, else decrescendo. Equal
// values make a level mark whose end is forced to one quarter after start, e.g. start 0 gives end
// 40320. Returns the new index, or NewDynamique's negative result.
int32_t AjouteObjetVelocite(Partition**, Portee** staff, int32_t start, int32_t end, uint16_t value1, uint16_t value2) {
  int32_t index = NewDynamique(staff);
  if (index < 0) return index;
  int32_t type;
  if (value1 != value2) {
    type = value1 <= value2 ? kDynCrescendo : kDynDecrescendo;
  } else {
    type = CvtPourcentVelociteEnTypeDynamique(value1);
    end = Sature32(int64_t(start) + kDureeNoire);
  }
  Dynamique d;
  SetDefaultDynamique(&d, type);
  Rect r{};
  GetRectStdDynamique(staff, &d, &r);
  d.valeur1 = value1;
  d.valeur2 = value2;
  d.debut = start;
  d.fin = end;
  // Marks above the staff sit 46 up; marks below sit 5 down. The bottom is the standard
  // rectangle's bottom shifted by the same offset.
  int32_t haut = (*staff)->dynamiquesDessus ? -46 : 5;
  d.haut = haut;
  d.bas = int32_t(r.bottom) + haut;
  GetDynamiquesPortee(staff, nullptr)[index] = d;
  return index;
}

// A null staff falls back to the score's first staff. The mark spans one quarter and sits 32 up.
int32_t AjouteObjetTempo(Partition** score, Portee** staff, int32_t tick, float tempo) {
  if (!staff && score && (*score)->nbPortees > 0) staff = (*score)->portees[0];
  int32_t index = NewDynamique(staff);
  if (index < 0) return index;
  Dynamique d;
  SetDefaultDynamique(&d, kDynTempo);
  Rect r{};
  GetRectStdDynamique(staff, &d, &r);
  d.tempoAffiche = 0;
  InjecteTempoDansDynamique(&d, tempo);
  d.debut = tick;
  d.fin = Sature32(int64_t(tick) + kDureeNoire);
  d.haut = -32;
  d.bas = int32_t(r.bottom) - 32;
  GetDynamiquesPortee(staff, nullptr)[index] = d;
  return index;
}

// A value below 1 is a release. A same-kind pedal already within a sixteenth (10080 ticks) of the
// tick only gets its value updated, and -1 is returned. An opposite-kind pedal on the exact tick
// shifts this one. For example, a release at 40320 against a press at 40320 lands at 40319; a
// press would land at 40321.
int32_t AjouteObjetPedale(Portee** staff, int32_t tick, uint16_t value, int32_t height) {
  bool relache = value < 1;
  int32_t n = 0;
  Dynamique* d = GetDynamiquesPortee(staff, &n);
  int64_t t = tick;
  for (int32_t i = 0; i < n; i++) {
    int32_t ouvre = relache ? kDynPedaleEnfoncee : kDynPedaleRelachee;
    int32_t meme = relache ? kDynPedaleRelachee : kDynPedaleEnfoncee;
    if (d[i].type == ouvre && d[i].debut == t) {
      // A press and a release on one tick: the release comes first.
      t += relache ? -1 : 1;
    } else if (d[i].type == meme && std::abs(int64_t(d[i].debut) - t) < kDureeDoubleCroche) {
      d[i].valeur1 = value;
      return -1;
    }
  }
  int32_t index = NewDynamique(staff);
  if (index < 0) return index;
  Dynamique r;
  SetDefaultDynamique(&r, relache ? kDynPedaleRelachee : kDynPedaleEnfoncee);
  Rect std{};
  GetRectStdDynamique(staff, &r, &std);
  r.debut = Sature32(t);
  // The object spans one tick short of a sixteenth, clamped to 32 bits.
  r.fin = Sature32(t + kDureeDoubleCroche - 1);
  r.haut = height;
  r.bas = Sature32(int64_t(std.bottom - std.top) + height);
  r.valeur1 = value;
  GetDynamiquesPortee(staff, nullptr)[index] = r;
  return index;
}

// Where the played order jumps to a written bar other than the next one, after a played bar
// holding a level mark, this adds a "($X)" level mark at the target bar's start. The mark restates
// the level in force there, or 100 if none. It is skipped when a level already starts at that
// tick. This needs the bar table and at least two played bars.
void ConvertitNuancesAncienFormat(Partition** score) {
  if (!score || !(*score)->tabCvtMesure) return;
  int32_t joues = GetNbMesuresJouees(score);
  if (joues < 2) return;
  std::vector<int32_t> mesures(static_cast<size_t>(joues), 0);
  int32_t maxMesure = 0;
  for (int32_t k = 0; k < joues; k++) {
    mesures[size_t(k)] = CalculeIndexMesureSelonRupture(score, k);
    maxMesure = std::max(maxMesure, mesures[size_t(k)]);
  }
  std::vector<uint8_t> marquees;
  std::vector<uint16_t> niveauMesure;
  // Starts of the staff's levels, sorted (start, then list order).
  std::vector<std::pair<int32_t, int32_t>> niveaux;
  std::vector<int32_t> debuts;
  for (int16_t p = 0; p < (*score)->nbPortees; p++) {
    Portee** staff = (*score)->portees[p];
    int32_t n = 0;
    const Dynamique* d = GetDynamiquesPortee(staff, &n);
    if (n == 0) continue;
    marquees.assign(size_t(maxMesure) + 1, 0);
    niveaux.clear();
    for (int32_t i = 0; i < n; i++) {
      if (!EstNiveau(d[i])) continue;
      niveaux.emplace_back(d[i].debut, i);
      int32_t b = CvtTempsEnMesure(score, d[i].debut);
      // Flags each written bar that holds at least one level start.
      if (b >= 0 && b <= maxMesure) marquees[size_t(b)] = 1;
    }
    std::sort(niveaux.begin(), niveaux.end());
    // The level in force at each written bar's start: bar starts grow with
    // the bar, so one sweep over the sorted levels finds them all.
    niveauMesure.assign(size_t(maxMesure) + 1, 100);
    size_t j = 0;
    int32_t enVigueur = -1;
    for (int32_t b = 0; b <= maxMesure; b++) {
      int32_t t = CvtMesureEnTemps(score, b);
      for (; j < niveaux.size() && niveaux[j].first <= t; j++) enVigueur = niveaux[j].second;
      if (enVigueur >= 0) niveauMesure[size_t(b)] = d[enVigueur].valeur1;
    }
    debuts.clear();
    for (const auto& v : niveaux) debuts.push_back(v.first);
    // Added marks take the height of the staff's first dynamic.
    int32_t haut = d[0].haut;
    bool vue = false;
    for (int32_t k = 1; k < joues; k++) {
      int32_t avant = mesures[size_t(k - 1)], b = mesures[size_t(k)];
      // Example: played bars 0,1,2,0 with a mark in bar 1. At the fourth played bar the order
      // jumps from 2 to 0, so bar 0's start gets its restated level. Any jump clears the latch,
      // whether or not a mark is added.
      if (avant >= 0 && marquees[size_t(avant)]) vue = true;
      if (!vue || b < 0 || b == avant + 1) continue;
      vue = false;
      int32_t t = CvtMesureEnTemps(score, b);
      auto ici = std::lower_bound(debuts.begin(), debuts.end(), t);
      if (ici != debuts.end() && *ici == t) continue;
      uint16_t niveau = niveauMesure[size_t(b)];
      int32_t index = AjouteObjetVelocite(score, staff, t, t, niveau, niveau);
      if (index < 0) continue;
      // Keeps the sorted starts current, so a later jump to the same bar adds no second mark.
      debuts.insert(ici, t);
      Dynamique& nouvelle = GetDynamiquesPortee(staff, nullptr)[index];
      Rect std{};
      GetRectStdDynamique(staff, &nouvelle, &std);
      std::strcpy(nouvelle.texte, "($X)");
      nouvelle.haut = haut;
      nouvelle.bas = Sature32(int64_t(haut) + (std.bottom - std.top));
    }
  }
}

// Ticks accumulate note by note; chord-continuation notes do not advance them, so they share the
// chord's start. A note with a valid, in-use effect gets a press (value 100), a release (value 0)
// or both at its start, height 16. When it has both, the release lands one tick earlier.
void CvtOldParamEffetPedaleEnDynamique(Partition** score) {
  if (!score) return;
  for (int16_t p = 0; p < (*score)->nbPortees; p++) {
    Portee** staff = (*score)->portees[p];
    int32_t n = 0;
    if (!GetSignesPortee(staff, &n) || n == 0) continue;
    int64_t t = 0;
    for (int32_t i = 0; i < n; i++) {
      // The lists may move as pedal objects are added: read afresh each time.
      int32_t m = 0;
      // Copied rather than referenced, since adding pedals may move the list.
      const Signe note = GetSignesPortee(staff, &m)[i];
      int32_t debut = Sature32(t);
      if (!(note.flags & kSigneAccordSuite)) t += note.duree;
      int32_t nbEffets = 0;
      const ParamEffet* e = GetParamEffetsPortee(staff, &nbEffets);
      int32_t ie = note.indexParamEffet;
      if (ie < 0 || ie >= nbEffets || e[ie].libre) continue;
      bool enfoncee = e[ie].pedaleEnfoncee != 0, relachee = e[ie].pedaleRelachee != 0;
      if (enfoncee) AjouteObjetPedale(staff, debut, 100, 16);
      if (relachee) AjouteObjetPedale(staff, debut, 0, 16);
    }
  }
}
