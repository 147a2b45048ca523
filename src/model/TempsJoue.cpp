/*
 * Works out the order in which the score's bars are played and converts between written time,
 * played time, played rows and milliseconds. CalculeTabCvtMesure walks the score's break records
 * (repeats, endings, jumps, Fine, Coda) with a Marche to list the played bars, unless the user
 * typed a list, which CvtStringToTabMesures parses. Either way, TabCvtMesureHasChanged then stamps
 * each row with its pass number and its played and written start ticks. The conversions read those
 * rows and find a row by its played start with a binary search. A second table of tempo segments
 * per score, built on first use, maps ticks to milliseconds and back; LibereTableauCvtSec drops
 * it.
 */
#include "model/TempsJoue.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

#include "model/CourbeTempo.h"
#include "model/CvtTemps.h"
#include "model/Document.h"
#include "model/DonneesMiseEnPage.h"
#include "model/ModeAffichage.h"
#include "model/Partition.h"
#include "model/Portee.h"
#include "model/Ruptures.h"
#include "model/TabEltMesure.h"
#include "model/Tonalite.h"
#include "platform/EtatFil.h"
#include "platform/Memory.h"
#include "sound/ServicesSon.h"
#include "stafftypes/ServicesTypesPortee.h"
#include "system/DonneesModeGraphique.h"
#include "system/Handles.h"
#include "system/Reporters.h"
#include "system/Resolution.h"
#include "system/ServicesInertes.h"
#include "system/Strings.h"

int32_t GetNbLignesCvtMesure(Handle rows) {
  return rows ? int32_t(GetHandleSize(rows) / Size(sizeof(LigneCvtMesure))) : 0;
}

LigneCvtMesure* GetLignesCvtMesure(Handle rows) { return rows ? reinterpret_cast<LigneCvtMesure*>(*rows) : nullptr; }

// Only the low 16 bits of a row's bar are meaningful.
static int32_t MesureLigne(const LigneCvtMesure& l) { return int16_t(uint16_t(uint32_t(l.mesure) & 0xFFFFu)); }

// Clamped to 0..kMaxMesures, so vectors sized by it and the per-bar pass counts stay in bounds
// even with a corrupt count.
static int32_t NbMesures(Partition** score) {
  int32_t n = (*score)->nbMesures;
  return n < 0 ? 0 : (n > kMaxMesures ? kMaxMesures : n);
}

// Rows actually held: the stored count, never more than the handle has.
static int32_t NbLignes(Partition** score) {
  int32_t n = GetNbLignesCvtMesure((*score)->tabCvtMesure);
  int32_t c = (*score)->nbCvtMesures;
  return c < 0 ? 0 : (c < n ? c : n);
}

// A negative bar, as a row may hold, adds no time to the played starts.
static int32_t DureeMesureJouee(Partition** score, int32_t bar) {
  return bar < 0 ? 0 : CvtMesureEnDureeMesure(score, bar);
}

// Clamps to 0..INT32_MAX, so a stored start also reads correctly when it is compared as a signed
// value.
static uint32_t SatureU32(int64_t v) {
  if (v < 0) return 0;
  return v > INT32_MAX ? uint32_t(INT32_MAX) : uint32_t(v);
}

// Rows are taken in order. Each gets its bar's pass so far (counting from 1), its played start as
// the sum of the earlier rows' lengths, and the written start of its bar. Example: bars 0,1,0,1
// each lasting 100 ticks give passes 1,1,2,2, played starts 0,100,200,300 and written starts
// 0,100,0,100.
void TabCvtMesureHasChanged(Partition** score, Handle rows) {
  if (!score || !rows) return;
  int32_t n = GetNbLignesCvtMesure(rows);
  // One counter per bar, indexed by bar number; bars outside the score are not counted.
  std::vector<uint32_t> passes(size_t(kMaxMesures), 0);
  int64_t debut = 0;
  for (int32_t i = 0; i < n; i++) {
    int32_t bar = MesureLigne(GetLignesCvtMesure(rows)[i]);
    int32_t duree = DureeMesureJouee(score, bar);
    int32_t ecrit = bar < 0 ? 0 : CvtMesureEnTemps(score, bar);
    LigneCvtMesure& l = GetLignesCvtMesure(rows)[i];  // conversions may rebuild the bar table, never this one
    // A bar outside the score always counts as its first pass.
    if (bar >= 0 && bar < NbMesures(score)) l.passage = ++passes[size_t(bar)];
    else l.passage = 1;
    l.debutJoue = SatureU32(debut);
    l.debutEcrit = SatureU32(ecrit);
    // Summed in 64 bits; only the stored copy is clamped, so a long list saturates instead of
    // wrapping.
    debut += duree;
  }
}

// ------------------------------------------------------------- the walk

namespace {

// One open repeat section on the walk's stack; its bar is where a repeat end returns to.
struct NoeudRepetition {
  int16_t mesure;
  int16_t compte;  // -1 repeat begin not yet repeated, > 0 repeats to make, -2 return mark
};

// One pass of an ending group: the ending bar claimed for that pass, whether an ending using it
// was reached since the group last counted a pass (valide), and whether it was played (joue).
struct SlotGroupe {
  int16_t mesure;  // bar of the ending taken on this pass, -1 none
  uint8_t valide;
  uint8_t joue;
};

// The endings that share one repeat, one slot per pass; passe counts the passes made so far, up to
// kNbPassagesVolta.
struct GroupeVolta {
  int16_t passe;
  int16_t saute;  // jumped over since its passes were played
  SlotGroupe slots[kNbPassagesVolta];
};

// At most this many sweeps; each later sweep restarts from the target of a jump taken after the
// previous one.
constexpr int kMaxBalayages = 20;
// Once a restart leaves this many rows, no further sweep is started.
constexpr int32_t kLignesArretBalayage = 9998;
// Work allowed to one build: hostile lists stop here with the rows so far.
constexpr int64_t kBudgetMarche = 50'000'000;

// State of one build of the played-bar list. ordre and debutBarre form a per-bar index of the
// records, built once. pile, groupes, courant, daCapo and finFlag are reset at each sweep, while
// lignes, alCoda, alFine, travail and the records' pass counters carry across sweeps.
struct Marche {
  Partition** score;
  int32_t nbMesures;
  std::vector<int16_t> ordre;       // record indexes sorted by bar
  std::vector<int32_t> debutBarre;  // first position in `ordre` of each bar, nbMesures + 1 entries
  std::vector<int32_t> lignes;
  std::vector<NoeudRepetition> pile;
  std::vector<GroupeVolta> groupes;
  int32_t courant = -1;
  bool alCoda = false;
  bool alFine = false;
  bool finFlag = false;
  bool daCapo = false;
  bool plein = false;  // the row limit or the work budget was reached
  int64_t travail = 0;

  Rupture& R(int16_t i) { return *GetRupture(score, i); }

  // Records of a bar: ordre[debutBarre[bar] .. debutBarre[bar + 1]).
  int32_t Debut(int32_t bar) const { return debutBarre[size_t(bar)]; }
  int32_t Fin(int32_t bar) const { return debutBarre[size_t(bar) + 1]; }

  // Returns the first record of the type in the bar, in sorted order, so the records' sort by type
  // decides which one wins; -1 for a bar outside the score.
  int16_t Cherche(int32_t bar, uint32_t type) {
    if (bar < 0 || bar >= nbMesures) return -1;
    for (int32_t k = Debut(bar); k < Fin(bar); k++)
      if (R(ordre[size_t(k)]).type == type) return ordre[size_t(k)];
    return -1;
  }

  // Once the budget is passed, plein stays set, so this and every later call return false and the
  // loops that test it stop.
  bool Compte(int64_t units) {
    travail += units;
    if (travail > kBudgetMarche) plein = true;
    return !plein;
  }

  // At the row limit the last row is overwritten instead of a row being added, and the walk is
  // marked full so it stops.
  void Ajoute(int32_t bar) {
    if (int32_t(lignes.size()) >= kMaxLignesCvtMesure) {
      lignes.back() = bar;
      plein = true;
      return;
    }
    lignes.push_back(bar);
  }

  // ------- ending groups
  static bool Marque(const Rupture& v, int p) { return p >= 0 && p < kNbPassagesVolta && v.passagesVolta[p]; }

  // True when every pass the ending marks is already claimed by this same bar; an ending with no
  // marks matches any group.
  bool IsElementGroupe(const GroupeVolta& g, const Rupture& v, int32_t bar) {
    for (int p = 0; p < kNbPassagesVolta; p++)
      if (v.passagesVolta[p] && g.slots[p].mesure != bar) return false;
    return true;
  }
  // True when none of the ending's marked passes is claimed yet, so the ending can join the group.
  bool UndefinedInGroupe(const GroupeVolta& g, const Rupture& v) {
    for (int p = 0; p < kNbPassagesVolta; p++)
      if (v.passagesVolta[p] && g.slots[p].mesure >= 0) return false;
    return true;
  }
  // Claims the marked slots for the bar and clears their played flags.
  void AjouteInGroupe(GroupeVolta& g, const Rupture& v, int32_t bar) {
    for (int p = 0; p < kNbPassagesVolta; p++)
      if (v.passagesVolta[p]) {
        g.slots[p].mesure = int16_t(bar);
        g.slots[p].joue = 0;
      }
  }
  // Slots that no ending claimed (mesure -1) count as passed.
  static bool TousPasses(const GroupeVolta& g) {
    for (const SlotGroupe& s : g.slots)
      if (!s.joue && s.mesure >= 0) return false;
    return true;
  }
  // An ending reached again while its slots are still marked valid counts one more pass; every
  // mark then clears, so the next arrival only marks again. The first arrival never counts,
  // because PasseVolta marks the ending after this returns.
  void TraiteInGroupeCourant(const Rupture& v) {
    GroupeVolta& g = groupes[size_t(courant)];
    bool valide = false;
    for (int p = 0; p < kNbPassagesVolta; p++)
      if (v.passagesVolta[p] && g.slots[p].valide) valide = true;
    if (valide) {
      if (g.passe < kNbPassagesVolta) g.passe++;
      for (SlotGroupe& s : g.slots) s.valide = 0;
    }
    // Once every claimed ending has been played and the group was jumped over, all groups start
    // over, so a later return to this music plays the endings from the first pass again.
    if (TousPasses(g) && g.saute) {
      // A reset uses up the jump over it, or each pass would reset again.
      for (GroupeVolta& o : groupes) {
        o.passe = 0;
        o.saute = 0;
        for (SlotGroupe& s : o.slots) s.valide = s.joue = 0;
      }
    }
  }
  // Makes a group with no slot claimed and returns its index, which the caller makes current.
  int32_t NouveauGroupe() {
    GroupeVolta g{};
    for (SlotGroupe& s : g.slots) s.mesure = -1;
    groupes.push_back(g);
    return int32_t(groupes.size()) - 1;
  }
  // Groups with a slot between two bars (inclusive, either order) were jumped over.
  void MarqueSautes(int32_t a, int32_t b, int32_t sauf) {
    // Either order is accepted because a jump can go forwards or back; the pass over all groups is
    // charged to the work budget.
    if (a > b) std::swap(a, b);
    Compte(int64_t(groupes.size()) + 1);
    for (size_t k = 0; k < groupes.size(); k++) {
      if (int32_t(k) == sauf) continue;
      for (const SlotGroupe& s : groupes[k].slots)
        if (s.mesure >= a && s.mesure <= b) {
          groupes[k].saute = 1;
          break;
        }
    }
  }

  // The bar where the endings that follow an ending at `bar` start, -1 when
  // the next bar opens none.
  int32_t FinVolta(int32_t bar) {
    // Walks forward to the first bar that holds an ending-end record or comes just before a bar
    // opening an ending, else to nbMesures; the caller resumes after it. Example: an ending at bar
    // 8 with its end record at bar 9 gives 9, so the walk skips to bar 10.
    int32_t b = bar;
    while (b < nbMesures && Cherche(b, kRuptureFinVolta) < 0 && Cherche(b + 1, kRuptureDebutVolta) < 0) b++;
    Compte(b - bar + 1);
    return b;
  }

  // An ending start reached at a bar: which pass it is, -1 to skip it.
  int32_t PasseVolta(int16_t idx, int32_t bar) {
    // There are three cases. If the ending belongs to the current group, it counts a pass there.
    // If the current group still has the ending's passes free, it takes the ending in. Otherwise
    // the first group the ending belongs to becomes current, or a new group is made for it.
    const Rupture v = R(idx);
    if (courant >= 0 && IsElementGroupe(groupes[size_t(courant)], v, bar)) {
      TraiteInGroupeCourant(v);
    } else if (courant >= 0 && UndefinedInGroupe(groupes[size_t(courant)], v)) {
      AjouteInGroupe(groupes[size_t(courant)], v, bar);
    } else {
      int32_t k = -1;
      for (size_t i = 0; i < groupes.size() && k < 0; i++)
        if (IsElementGroupe(groupes[i], v, bar)) k = int32_t(i);
      Compte(int64_t(groupes.size()));
      if (k >= 0) {
        courant = k;
      } else {
        courant = NouveauGroupe();
        AjouteInGroupe(groupes[size_t(courant)], v, bar);
      }
    }
    GroupeVolta& g = groupes[size_t(courant)];
    // Marks the ending's slots as reached; the next arrival at it uses these marks to count a
    // pass.
    for (int p = 0; p < kNbPassagesVolta; p++)
      if (v.passagesVolta[p]) g.slots[p].valide = 1;
    // Outside a Da Capo, the pass is the group's pass count: 0 on the first arrival, 1 after the
    // first repeat back, and so on.
    if (!daCapo) return g.passe;
    // After a Da Capo the last ending is played: the endings that follow this
    // one fill the group's empty slots first.
    for (int32_t b = FinVolta(bar); b + 1 < nbMesures; b = FinVolta(b + 1)) {
      int16_t suivante = Cherche(b + 1, kRuptureDebutVolta);
      if (suivante < 0 || plein) break;
      const Rupture& s = R(suivante);
      for (int p = 0; p < kNbPassagesVolta; p++)
        if (s.passagesVolta[p] && g.slots[p].mesure < 0) g.slots[p].mesure = int16_t(b + 1);
    }
    // The highest claimed slot is the pass returned, so only the last ending is played; -1 when no
    // slot is claimed.
    int32_t passe = -1;
    for (int p = 0; p < kNbPassagesVolta; p++)
      if (g.slots[p].mesure >= 0) passe = p;
    return passe;
  }

  // ------- pass counters
  bool Agit(Rupture& r) {
    // Counts one more arrival at the record and says whether it acts. Mode 1 acts while the
    // arrivals before this one number at most nbPassages. Mode 2 acts when they equal nbPassages
    // and restarts the count, so nbPassages 1 acts on every second arrival. Mode 3 acts on the
    // passes the record marks. Mode 4 acts only as a Fine or To Coda after an al Fine or al Coda
    // jump.
    int32_t c = r.compteurPassage;
    bool agit;
    switch (r.modePassage) {
      case 1: agit = c <= int32_t(r.nbPassages); break;
      case 2:
        agit = c == int32_t(r.nbPassages);
        if (agit) c = -1;
        break;
      case 3: agit = c >= 0 && c < kNbPassagesVolta && r.passagesVolta[c]; break;
      case 4: agit = (r.type == kRuptureFine && alFine) || (r.type == kRuptureToCoda && alCoda); break;
      default:
        // A jump that acts on every pass would send the walk round the same
        // bars for ever: it is taken the first time it is reached.
        agit = (r.type >= kRuptureAllerMesure && r.type <= kRuptureToCoda) ? c == 0 : true;
        break;
    }
    // Saturates, so the 16-bit counter never wraps.
    if (c < INT16_MAX) c++;
    r.compteurPassage = int16_t(c);
    // A record that acts with al set arms the Coda or Fine that mode 4 waits for.
    if (agit) {
      if (r.al == 1) alCoda = true;
      else if (r.al == 2) alFine = true;
    }
    return agit;
  }

  // The bar a sign of a type and label stands at, -1 when there is none.
  int32_t MesureSigne(uint32_t type, int16_t label) {
    // Linear search over all records in stored order; a negative label matches the first sign of
    // the type.
    int16_t n = GetNbRuptures(score);
    for (int16_t i = 0; i < n; i++) {
      const Rupture& s = R(i);
      if (s.type == type && (label < 0 || s.parametre == label)) return s.mesure;
    }
    return -1;
  }

  // Applies a jump record. Its al flag is set whether or not it yields a target; Fine ends the
  // walk through finFlag. The other types return the bar to go to, or -1 when there is none.
  int32_t TraiteActionRupture(int16_t idx, int32_t startBar) {
    const Rupture r = R(idx);
    if (r.al == 1) alCoda = true;
    else if (r.al == 2) alFine = true;
    int32_t cible = -1;
    switch (r.type) {
      case kRuptureFine: finFlag = true; return -1;
      case kRuptureAllerMesure: cible = r.parametre; break;
      case kRuptureDaCapo: cible = 0; break;
      case kRuptureMesureCourante: cible = startBar; break;
      case kRuptureDalSegno: cible = MesureSigne(kRuptureSegno, r.parametre); break;
      case kRuptureToCoda: cible = MesureSigne(kRuptureCoda, r.parametre); break;
      default: return -1;
    }
    // Groups between the jump and its target count as jumped over, which lets
    // TraiteInGroupeCourant reset them later.
    if (cible >= 0) MarqueSautes(r.mesure, cible, -1);
    return cible;
  }

  // A repeat end taken outside an ending; the bar to go back to, or -1.
  int32_t Reprise(uint16_t nbPassages, bool sautMarques) {
    // For a plain repeat, return marks left by ending returns are dropped first, which exposes the
    // section that encloses them.
    if (sautMarques)
      while (!pile.empty() && pile.back().compte == -2) pile.pop_back();
    if (pile.empty()) return -1;  // no section to go back to
    NoeudRepetition top = pile.back();
    // On the first arrival at this repeat end, a node holding the repeat count is pushed above the
    // section and the walk goes back. Example: nbPassages 2 pushes 2 and returns; the next arrival
    // pushes 1 and returns; the third finds 1 and goes on, so the section plays three times.
    if (top.compte == -1) {
      int16_t c = int16_t(nbPassages > INT16_MAX ? INT16_MAX : nbPassages);
      pile.push_back({top.mesure, c});
      return c >= 1 ? top.mesure : -1;
    }
    if (top.compte >= 1 && top.compte - 1 >= 1) {
      pile.push_back({top.mesure, int16_t(top.compte - 1)});
      return top.mesure;
    }
    return -1;
  }
};

namespace {

// What this unit keeps from one call to the next, on each thread.
struct EtatUnite {
  std::chrono::steady_clock::time_point quand;
  Partition** dernier = nullptr;
};

EtatUnite& etatUnite() { return BlocFil<EtatUnite>(); }

}  // namespace

// One warning per score and ten seconds.
void AvertitRenvoi(Partition** score) {
  auto& etatU = etatUnite();
  auto& dernier = etatU.dernier;
  auto& quand = etatU.quand;
  auto maintenant = std::chrono::steady_clock::now();
  // Only a repeat warning for the same score within ten seconds is silenced; another score always
  // warns and becomes the one remembered.
  if (dernier == score && maintenant - quand < std::chrono::seconds(10)) return;
  dernier = score;
  quand = maintenant;
  Avertissement(0, 0, "%s", "Numero de mesure incorrect lors d'un renvoi");
}

}  // namespace

// The user's own list is never overwritten. Without records the table is dropped, and the
// conversions then treat each bar as played once, in order.
void CalculeTabCvtMesure(Partition** score) {
  if (!score || (*score)->tabCvtMesureUtilisateur) return;
  if (!(*score)->ruptures) {
    LibereHandle(&(*score)->tabCvtMesure);
    (*score)->nbCvtMesures = 0;
    return;
  }
  Marche m;
  m.score = score;
  m.nbMesures = NbMesures(score);
  int16_t nr = GetNbRuptures(score);
  // Counting sort of the records by bar: each count goes one slot up, and prefix sums turn the
  // counts into starts. Example: records 0,1,2 at bars 2,0,2 with 3 bars give debutBarre 0,1,1,3,3
  // and ordre 1,0,2. Records outside the score are left out.
  m.debutBarre.assign(size_t(m.nbMesures) + 2, 0);
  for (int16_t i = 0; i < nr; i++) {
    Rupture& r = m.R(i);
    // Pass counters are reset here because Agit counts on the score's records themselves.
    r.compteurPassage = 0;
    if (r.mesure >= 0 && r.mesure < m.nbMesures) m.debutBarre[size_t(r.mesure) + 1]++;
  }
  for (size_t b = 1; b < m.debutBarre.size(); b++) m.debutBarre[b] += m.debutBarre[b - 1];
  m.ordre.assign(size_t(m.debutBarre[size_t(m.nbMesures)]), 0);
  {
    std::vector<int32_t> pos(m.debutBarre.begin(), m.debutBarre.end());
    for (int16_t i = 0; i < nr; i++) {
      const Rupture& r = m.R(i);
      if (r.mesure >= 0 && r.mesure < m.nbMesures) m.ordre[size_t(pos[size_t(r.mesure)]++)] = i;
    }
    // Within a bar, records keep their sorted order (bar line, ending, signs, end).
    for (int32_t b = 0; b < m.nbMesures; b++)
      std::stable_sort(m.ordre.begin() + m.Debut(b), m.ordre.begin() + m.Fin(b),
                       [&](int16_t a, int16_t c) { return GetTypeRupture(&m.R(a)) < GetTypeRupture(&m.R(c)); });
  }

  // The walk starts at the first music-start record with a valid bar, else at bar 0.
  int32_t debut = 0;
  for (int16_t i = 0; i < nr; i++)
    if (m.R(i).type == kRuptureDebutMusique && m.R(i).mesure >= 0) {
      debut = m.R(i).mesure;
      break;
    }
  bool parSaut = false;

  // Each sweep starts afresh for repeats, endings, Da Capo and Fine, but keeps the rows, the al
  // flags and the pass counters of earlier sweeps.
  for (int balayage = 0; balayage < kMaxBalayages && !m.plein; balayage++) {
    size_t premiereLigne = m.lignes.size();
    m.groupes.clear();
    m.courant = -1;
    // The bottom node makes a repeat end with no repeat begin go back to bar 0.
    m.pile.assign(1, NoeudRepetition{0, -1});
    m.daCapo = false;
    m.finFlag = false;
    int16_t ouverte = -1;
    int32_t bar = debut;
    int32_t debutBalayage = debut;
    bool atteintParSaut = parSaut;

    // Each bar visited costs one unit plus one per record, so a list of jumps that loops stops at
    // the budget with the rows found so far.
    while (bar >= 0 && bar < m.nbMesures && m.Compte(1 + m.Fin(bar) - m.Debut(bar))) {
      // A bar reached by a jump opens no repeat section again and is not stopped by a Coda sign
      // before it.
      bool saut = atteintParSaut;
      atteintParSaut = false;
      // After a Da Capo, repeat begins are ignored, like the repeat ends below, so sections play
      // once.
      if (!saut && !m.daCapo && m.Cherche(bar, kRuptureDebutRepetition) >= 0) m.pile.push_back({int16_t(bar), -1});

      int16_t volta = m.Cherche(bar, kRuptureDebutVolta);
      if (volta >= 0) {
        // When the ending is not marked for this pass, the whole ending is skipped and the bar
        // after it counts as reached by a jump.
        int32_t passe = m.PasseVolta(volta, bar);
        if (!Marche::Marque(m.R(volta), passe)) {
          bar = m.FinVolta(bar) + 1;
          atteintParSaut = true;
          continue;
        }
        // ouverte remembers the open ending until an ending-end record or a return for the next
        // ending closes it.
        m.groupes[size_t(m.courant)].slots[passe].joue = 1;
        ouverte = volta;
      }

      bool finBalayage = false;
      // Every record placed before the bar's end counts its arrival. A Coda sign that acts when
      // the walk plays into the bar, rather than jumping to it, ends the sweep before this bar is
      // added.
      for (int32_t k = m.Debut(bar); k < m.Fin(bar); k++) {
        Rupture& r = m.R(m.ordre[size_t(k)]);
        if (r.placement == kRupturePlacementFin) continue;
        if (m.Agit(r) && r.type == kRuptureCoda && !saut) finBalayage = true;
      }
      if (finBalayage) break;

      // The bar is added before its end records act, so a jump from this bar still plays it.
      m.Ajoute(bar);
      if (m.plein) break;

      int32_t cible = -1;
      // The first end-of-bar record that acts and yields a target wins. Da Capo is flagged before
      // its target is computed, so later endings and repeats follow the Da Capo rules.
      for (int32_t k = m.Debut(bar); k < m.Fin(bar) && cible < 0 && !m.finFlag; k++) {
        int16_t idx = m.ordre[size_t(k)];
        Rupture& r = m.R(idx);
        if (r.placement != kRupturePlacementFin || !m.Agit(r)) continue;
        if (r.type == kRuptureDaCapo) m.daCapo = true;
        cible = m.TraiteActionRupture(idx, debutBalayage);
      }
      // Fine stops the sweep with its bar already played.
      if (m.finFlag) break;
      if (cible >= 0) {
        bar = cible;
        atteintParSaut = true;
        continue;
      }

      int16_t reprise = m.daCapo ? -1 : m.Cherche(bar, kRuptureFinRepetition);
      if (reprise >= 0) {
        uint16_t nbPassages = m.R(reprise).nbPassages;
        int32_t retour = -1;
        int32_t sauf = -1;
        bool finVoltaIci = m.Cherche(bar, kRuptureFinVolta) >= 0;
        int16_t voltaSuivante = m.Cherche(bar + 1, kRuptureDebutVolta);
        // With no open ending, this is a plain repeat. An open ending that neither ends here nor
        // is followed by another ending gets a repeat inside the ending. Otherwise the ending
        // group decides: the next ending is claimed for its passes. While endings remain unplayed,
        // or the open one serves a single pass, the walk goes back to the section start, which is
        // left on the stack as a return mark (-2).
        if (ouverte < 0) {
          retour = m.Reprise(nbPassages, true);
        } else if (!finVoltaIci && voltaSuivante < 0) {
          retour = m.Reprise(nbPassages, false);
        } else if (m.courant >= 0) {
          GroupeVolta& g = m.groupes[size_t(m.courant)];
          if (voltaSuivante >= 0 && m.UndefinedInGroupe(g, m.R(voltaSuivante)))
            m.AjouteInGroupe(g, m.R(voltaSuivante), bar + 1);
          int nbMarques = 0;
          for (uint8_t f : m.R(ouverte).passagesVolta) nbMarques += f ? 1 : 0;
          if ((nbMarques == 1 || !Marche::TousPasses(g)) && !m.pile.empty()) {
            int16_t b = m.pile.back().mesure;
            m.pile.pop_back();
            m.pile.push_back({b, -2});
            ouverte = -1;
            retour = b;
            // Going back for the next ending is no jump over this group.
            sauf = m.courant;
          }
        }
        // Bars between here and the return target count as jumped over, except the current group
        // when the walk returns for its next ending.
        if (retour >= 0) {
          m.MarqueSautes(bar, retour, sauf);
          bar = retour;
          atteintParSaut = true;
          continue;
        }
      }
      // An ending-end record closes the open ending, so a later repeat end is a plain one.
      if (m.Cherche(bar, kRuptureFinVolta) >= 0) ouverte = -1;
      // An end-of-music record stops the sweep after this bar; otherwise the walk plays on into
      // the next bar.
      if (m.Cherche(bar, kRuptureFinMusique) >= 0) break;
      bar++;
    }
    if (m.plein) break;

    // A jump instruction of the last pass acts from the last row that holds
    // one of its type; of those rows, the earliest acts.
    int32_t ligneSel = -1;
    int16_t ruptureSel = -1;
    std::vector<uint32_t> typesVus;
    for (int32_t l = int32_t(m.lignes.size()) - 1; l >= int32_t(premiereLigne) && !m.plein; l--) {
      int32_t b = m.lignes[size_t(l)];
      m.Compte(1 + m.Fin(b) - m.Debut(b));
      for (int32_t k = m.Debut(b); k < m.Fin(b); k++) {
        int16_t idx = m.ordre[size_t(k)];
        const Rupture& r = m.R(idx);
        // Only end-of-bar mode-4 jumps other than Fine qualify, and To Coda only while no al Coda
        // has been set; typesVus keeps one row per type, the last one.
        if (r.placement != kRupturePlacementFin || r.modePassage != 4 || r.type == kRuptureFine) continue;
        if (r.type == kRuptureToCoda && m.alCoda) continue;
        if (std::find(typesVus.begin(), typesVus.end(), r.type) != typesVus.end()) continue;
        typesVus.push_back(r.type);
        ligneSel = l;  // rows are scanned backwards: the last one set is the earliest
        ruptureSel = idx;
      }
    }
    if (m.plein) break;
    // The chosen jump acts: the rows after its row are dropped, and a new sweep starts at its
    // target, marked as reached by a jump. A target outside the score warns and keeps the rows as
    // they are.
    if (ruptureSel >= 0) {
      int32_t cible = m.TraiteActionRupture(ruptureSel, debutBalayage);
      if (cible < 0 || cible >= m.nbMesures) {
        AvertitRenvoi(score);
        break;
      }
      m.lignes.resize(size_t(ligneSel) + 1);
      debut = cible;
      parSaut = true;
      if (int32_t(m.lignes.size()) >= kLignesArretBalayage) break;
      continue;
    }
    // With no al Fine set, the rows are cut after the last row whose bar holds a Fine record.
    if (!m.alFine) {
      for (int32_t l = int32_t(m.lignes.size()) - 1; l >= int32_t(premiereLigne); l--)
        if (m.Cherche(m.lignes[size_t(l)], kRuptureFine) >= 0) {
          m.lignes.resize(size_t(l) + 1);
          break;
        }
    }
    // Only a mode-4 jump starts another sweep.
    break;
  }

  int32_t n = int32_t(m.lignes.size());
  // If the allocation fails, the score is left with no table.
  Handle rows = NewHandleClear(Size(n) * Size(sizeof(LigneCvtMesure)));
  if (!rows) {
    LibereHandle(&(*score)->tabCvtMesure);
    (*score)->nbCvtMesures = 0;
    return;
  }
  for (int32_t i = 0; i < n; i++) GetLignesCvtMesure(rows)[i].mesure = m.lignes[size_t(i)];
  // Times and passes are filled in before the new rows replace the old table.
  TabCvtMesureHasChanged(score, rows);
  LibereHandle(&(*score)->tabCvtMesure);
  (*score)->tabCvtMesure = rows;
  (*score)->nbCvtMesures = int16_t(n);
}

// --------------------------------------------------------- typed lists

bool CvtStringToTabMesures(Partition** score, const char* text, int32_t length, ExtendedTERec** editRecord) {
  // Parses a list of 1-based bars such as 2-3, 5, 7- into 0-based rows; with 8 bars that gives
  // 1,2,4,6,7. Commas and any byte below '!' separate items. An item a- runs to the last bar, and
  // a-b with b below a adds nothing. A bar below 1 or past the score, an item not starting with a
  // digit, or a list longer than kMaxLignesCvtMesure rows fails. It beeps only when an edit record
  // is given, and it leaves the table as it was.
  if (!score || (!text && length > 0)) return false;
  if (length < 0) length = 0;
  int32_t last = NbMesures(score);
  std::vector<int32_t> bars;
  int32_t i = 0;
  while (i < length) {
    auto separateur = [&](int32_t k) { return text[k] == ',' || uint8_t(text[k]) < uint8_t('!'); };
    while (i < length && separateur(i)) i++;
    if (i >= length) break;
    int32_t debutItem = i;
    while (i < length && !separateur(i)) i++;
    // One item: n, a-b or a-.
    auto nombre = [&](int32_t& k, int32_t fin, int32_t& out) {
      bool lu = false;
      out = 0;
      while (k < fin && text[k] >= '0' && text[k] <= '9') {
        // Digits past 100000 are still read but no longer multiplied in, so the value cannot
        // overflow.
        if (out < 100000) out = out * 10 + (text[k] - '0');
        k++;
        lu = true;
      }
      return lu;
    };
    int32_t k = debutItem, a = 0, b = 0;
    bool ok = nombre(k, i, a);
    if (ok) {
      if (k < i && text[k] == '-') {
        k++;
        if (!nombre(k, i, b)) b = last;
      } else {
        b = a;
      }
    }
    if (!ok || a < 1 || a > last) {
      // The item would be selected in the edit record: the beep says it here.
      if (editRecord) SysBeep(60);
      return false;
    }
    // The end of a range is cut to the last bar; its start was checked above.
    if (b > last) b = last;
    for (int32_t bar = a; bar <= b; bar++) {
      if (int32_t(bars.size()) >= kMaxLignesCvtMesure) {
        if (editRecord) SysBeep(60);
        return false;
      }
      bars.push_back(bar - 1);
    }
  }
  Handle rows = NewHandleClear(Size(bars.size()) * Size(sizeof(LigneCvtMesure)));
  if (!rows) return false;
  for (size_t k = 0; k < bars.size(); k++) GetLignesCvtMesure(rows)[k].mesure = bars[k];
  TabCvtMesureHasChanged(score, rows);
  // The user flag set below keeps CalculeTabCvtMesure from replacing this list.
  LibereHandle(&(*score)->tabCvtMesure);
  (*score)->tabCvtMesure = rows;
  (*score)->nbCvtMesures = int16_t(bars.size());
  (*score)->tabCvtMesureUtilisateur = 1;
  return true;
}

// Rows hold bar numbers, as counted by the score's first bar-element table, less one. Each row
// becomes the first physical bar with that number, followed by the unnumbered bars (number 0)
// after it; numbers not found are dropped. Example: numbers 1,2,0,3 map row 1 to bars 1 and 2. The
// result is a new handle for the caller; the score's table is untouched.
Handle ConvertTabMesureLogiqueEnPhysique(Partition** score, Handle rows) {
  if (!score) return nullptr;
  int32_t n = GetNbLignesCvtMesure(rows);
  int32_t nb = std::min(NbMesures(score), GetNbMesuresTabEltRuban(score));
  const TabEltMesure* t = GetLignesTabElt((*score)->tabEltMesure[0]);
  std::vector<int32_t> sortie;
  // Output is capped at kMaxLignesCvtMesure rows.
  for (int32_t i = 0; i < n && int32_t(sortie.size()) < kMaxLignesCvtMesure; i++) {
    int32_t numero = GetLignesCvtMesure(rows)[i].mesure;
    int32_t premier = -1;
    for (int32_t b = 0; b < nb && premier < 0; b++)
      if (t[b].numeroMesure != 0 && int32_t(t[b].numeroMesure) - 1 == numero) premier = b;
    if (premier < 0) continue;
    sortie.push_back(premier);
    for (int32_t b = premier + 1; b < nb && t[b].numeroMesure == 0; b++) {
      if (int32_t(sortie.size()) >= kMaxLignesCvtMesure) break;
      sortie.push_back(b);
    }
  }
  Handle out = NewHandleClear(Size(sortie.size()) * Size(sizeof(LigneCvtMesure)));
  if (!out) return nullptr;
  for (size_t k = 0; k < sortie.size(); k++) GetLignesCvtMesure(out)[k].mesure = sortie[k];
  TabCvtMesureHasChanged(score, out);
  return out;
}

// Only a user list is adjusted, in place: rows of deleted bars are dropped and later bars shift
// down. Example: deleting 3 bars at bar 2 turns rows 0,3,5,6 into 0,2,3.
void AjusteTabMesuresJoueesQuandDeleteMesures(Document* document, int16_t atBar, int16_t count) {
  if (!document || !document->partitionCourante || count < 1) return;
  Partition** score = document->partitionCourante;
  if (!(*score)->tabCvtMesureUtilisateur || !(*score)->tabCvtMesure) return;
  int32_t n = NbLignes(score);
  LigneCvtMesure* l = GetLignesCvtMesure((*score)->tabCvtMesure);
  int32_t k = 0;
  for (int32_t i = 0; i < n; i++) {
    int32_t bar = MesureLigne(l[i]);
    if (bar >= atBar && bar < int32_t(atBar) + count) continue;
    if (bar >= int32_t(atBar) + count) bar -= count;
    l[k] = l[i];
    l[k].mesure = bar;
    k++;
  }
  // The handle shrinks to the kept rows, and times are recomputed because every later row now
  // starts earlier.
  RetailleHandle((*score)->tabCvtMesure, Size(k) * Size(sizeof(LigneCvtMesure)));
  (*score)->nbCvtMesures = int16_t(k);
  TabCvtMesureHasChanged(score, (*score)->tabCvtMesure);
}

// Sets the number of lyric lines shown by each staff that shows lyrics or is a digital track: the
// highest display line that any bar uses on the passes it is played.
void RemetsPorteesEnFormeQuandRuptureChange(Partition** score) {
  if (!score) return;
  const int32_t nbMesures = NbMesures(score);
  // Passes of each bar: one without a played table, else as many as the
  // table plays it (counted in one walk).
  std::vector<int32_t> passages(size_t(nbMesures), (*score)->tabCvtMesure ? 0 : 1);
  if ((*score)->tabCvtMesure) {
    const int32_t n = NbLignes(score);
    const LigneCvtMesure* l = GetLignesCvtMesure((*score)->tabCvtMesure);
    for (int32_t i = 0; i < n; i++) {
      const int32_t b = MesureLigne(l[i]);
      if (b >= 0 && b < nbMesures) passages[size_t(b)]++;
    }
  }
  for (int16_t k = 0; k < (*score)->nbPortees; k++) {
    Portee** staff = (*score)->portees[k];
    if (!(*staff)->ligneParolesAffichee && (*staff)->type != kTypePorteePisteNumerique) continue;
    // Each bar shows the row of its last pass that has one.
    int32_t plusHaute = -1;
    // plusHaute stays -1 when no bar has a line, which gives the staff zero lines.
    for (int32_t b = 0; b < nbMesures; b++) {
      // Passes are tried from the last one played downwards, capped at kNbPassagesKaraoke; the
      // first pass with a display line (>= 0) is the bar's.
      for (int32_t v = std::min(passages[size_t(b)], int32_t(kNbPassagesKaraoke)) - 1; v >= 0; v--) {
        const int16_t d = CvtPassageKaraokeEnLigneAffichage(staff, int16_t(b), int16_t(v));
        if (d >= 0) {
          plusHaute = std::max<int32_t>(plusHaute, d);
          break;
        }
      }
    }
    (*staff)->lignesTexte[0].nbLignes = int16_t(plusHaute + 1);
  }
}

// ------------------------------------------------------------ conversions

int32_t CalculeIndexMesureSelonRupture(Partition** score, int32_t row) {
  // Without a table, rows are bars; past the last row, -1.
  if (!score) return -1;
  if (!(*score)->tabCvtMesure) return row;
  if (row < 0 || row >= NbLignes(score)) return -1;
  return MesureLigne(GetLignesCvtMesure((*score)->tabCvtMesure)[row]);
}

// Counts how many rows play the bar: 0 when it is never played, 1 without a table.
int32_t CvtPosMesureEnNbPassages(Partition** score, int32_t bar) {
  if (!score || !(*score)->tabCvtMesure) return 1;
  int32_t n = NbLignes(score), c = 0;
  const LigneCvtMesure* l = GetLignesCvtMesure((*score)->tabCvtMesure);
  for (int32_t i = 0; i < n; i++) c += MesureLigne(l[i]) == bar ? 1 : 0;
  return c;
}

// Returns the row of the pass-th occurrence (from 0) of the bar; without a table only pass 0
// exists, at the bar itself.
int32_t CvtPosMesurePassageEnMesureJouee(Partition** score, int32_t bar, int32_t pass) {
  if (!score || !(*score)->tabCvtMesure) return pass == 0 ? bar : -1;
  if (pass < 0) return -1;
  int32_t n = NbLignes(score);
  const LigneCvtMesure* l = GetLignesCvtMesure((*score)->tabCvtMesure);
  for (int32_t i = 0; i < n; i++)
    if (MesureLigne(l[i]) == bar && pass-- == 0) return i;
  return -1;
}

// The last row whose played start is at most the time; row 0 before the first.
static int32_t ChercheLigneJouee(const LigneCvtMesure* l, int32_t n, int32_t time) {
  // Rows are in played-start order, so a binary search finds the row holding the time. Example:
  // starts 0,100,200 and time 150 give row 1.
  int32_t lo = 0, hi = n - 1, res = 0;
  while (lo <= hi) {
    int32_t mid = lo + (hi - lo) / 2;
    if (int64_t(l[mid].debutJoue) <= time) {
      res = mid;
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  return res;
}

// With break records, the played time keeps its offset into its row and moves to that row's
// written start. Example: a row played from 300 and written from 100 maps time 350 to 150. Without
// records, the bar holding the time, read as a written time, serves as the row index, clamped to
// the rows.
int32_t CvtTempsJoueEnTempsEcrit(Partition** score, int32_t time) {
  if (!score) return time;
  int32_t n = NbLignes(score);
  if (n == 0) return time;
  const LigneCvtMesure* l = GetLignesCvtMesure((*score)->tabCvtMesure);
  if ((*score)->ruptures) {
    const LigneCvtMesure& r = l[ChercheLigneJouee(l, n, time)];
    return Sature32(int64_t(time) - r.debutJoue + r.debutEcrit);
  }
  int32_t bar = CvtTempsEnMesure(score, time);
  int32_t row = bar < 0 ? 0 : (bar >= n ? n - 1 : bar);
  return Sature32(int64_t(time) - CvtMesureEnTemps(score, bar) + l[row].debutEcrit);
}

// Returns the played row and the offset into it; with no rows or no records, the written bar and
// the offset into that bar.
int32_t CvtTempsJoueEnMesureJouee(Partition** score, int32_t time, int32_t* rest) {
  if (!score) {
    if (rest) *rest = 0;
    return 0;
  }
  int32_t n = NbLignes(score);
  if (n == 0 || !(*score)->ruptures) {
    int32_t bar = CvtTempsEnMesure(score, time);
    if (rest) *rest = Sature32(int64_t(time) - CvtMesureEnTemps(score, bar));
    return bar;
  }
  const LigneCvtMesure* l = GetLignesCvtMesure((*score)->tabCvtMesure);
  int32_t row = ChercheLigneJouee(l, n, time);
  if (rest) *rest = Sature32(int64_t(time) - l[row].debutJoue);
  return row;
}

// Row 0 and earlier start at 0. A row past the last gives the end of the last row, so the end of
// the music can be asked for.
int32_t CvtMesureJoueeEnTempsJoue(Partition** score, int32_t row) {
  if (!score || row < 1) return 0;
  if (!(*score)->tabCvtMesure) return CvtMesureEnTemps(score, row);
  int32_t n = NbLignes(score);
  if (n == 0) return 0;
  const LigneCvtMesure* l = GetLignesCvtMesure((*score)->tabCvtMesure);
  if (row < n) return int32_t(l[row].debutJoue);
  return Sature32(int64_t(l[n - 1].debutJoue) + DureeMesureJouee(score, MesureLigne(l[n - 1])));
}

// The bar holding the written time is looked up among the rows: its first pass, or its last with
// lastPass. A bar never played uses its own index as the row. The offset into the bar is kept.
int32_t CvtTempsEcritEnTempsJoue(Partition** score, int32_t time, bool lastPass) {
  if (!score || !(*score)->tabCvtMesure) return time;
  int32_t bar = CvtTempsEnMesure(score, time);
  int32_t n = NbLignes(score);
  const LigneCvtMesure* l = GetLignesCvtMesure((*score)->tabCvtMesure);
  int32_t row = -1;
  for (int32_t i = 0; i < n; i++)
    if (MesureLigne(l[i]) == bar) {
      row = i;
      if (!lastPass) break;
    }
  if (row < 0) row = bar;
  return Sature32(int64_t(CvtMesureJoueeEnTempsJoue(score, row)) + time - CvtMesureEnTemps(score, bar));
}

// The last tick played, one less than the total length; -1 when nothing is played.
int32_t DureeTotaleMusique(Partition** score) {
  if (!score) return -1;
  if (!(*score)->tabCvtMesure) return CvtMesureEnTemps(score, NbMesures(score)) - 1;
  int32_t n = NbLignes(score);
  if (n == 0) return -1;
  const LigneCvtMesure& l = GetLignesCvtMesure((*score)->tabCvtMesure)[n - 1];
  return Sature32(int64_t(l.debutJoue) + DureeMesureJouee(score, MesureLigne(l)) - 1);
}

int32_t CvtMesureEnDureeMesureTheorique(Partition** score, int32_t bar) {
  if (!score) return kDureeRonde;
  int32_t n = GetNbMesuresTabEltRuban(score);
  if (n <= 0) return kDureeRonde;
  if (bar < 0) bar = 0;
  if (bar >= n) bar = n - 1;
  // Additive signatures such as 3+2 over 8 give (3+2)/8 of kDureeRonde, rounded. Other signatures
  // give numerateur/denominateur of it, and a zero part gives kDureeRonde.
  const DivisionTemporelle& d = GetLignesTabElt((*score)->tabEltMesure[0])[bar].division;
  // A written beat type of -1 marks a single-number signature: no additive length.
  if (d.denominateurAdditif > 0)
    return int32_t(
        roundf(float(d.partieAdditive1 + d.partieAdditive2) * float(kDureeRonde) / float(d.denominateurAdditif)));
  if (d.numerateur == 0 || d.denominateur == 0) return kDureeRonde;
  return int32_t(int64_t(d.numerateur) * kDureeRonde / d.denominateur);
}

// ------------------------------------------------------------ milliseconds

int32_t GetNbMesuresJouees(Partition** score) { return score && (*score)->tabCvtMesure ? NbLignes(score) : 0; }

namespace {

// A tempo that is not at least one quarter per minute (a score never given
// one) would stop the clock: it counts as the engine's default tempo.
double TempoPourMs(float tempo) { return tempo >= 1.0f ? double(tempo) : 120.0; }

int32_t NbSegments(Handle h) { return h ? int32_t(GetHandleSize(h) / Size(sizeof(SegmentCvtSec))) : 0; }

const SegmentCvtSec* Segments(Handle h) { return h ? reinterpret_cast<const SegmentCvtSec*>(*h) : nullptr; }

// The score's table, built when absent; null when it cannot be.
Handle TableauCvtSec(Partition** score, bool played) {
  // The played and written tables are cached separately on the score.
  Handle* champ = played ? &(*score)->tableauCvtSec : &(*score)->tableauCvtSecEcrit;
  if (!*champ) {
    Handle h = InitTableauCvtSec(score, played);
    // Building may have rebuilt the tempo curve, which frees both tables.
    champ = played ? &(*score)->tableauCvtSec : &(*score)->tableauCvtSecEcrit;
    // Whatever the field holds once building is done is freed before the new table takes its
    // place.
    LibereHandle(champ);
    *champ = h;
  }
  return *champ;
}

// NaN fails the first test and gives INT32_MIN; other values are clamped, then truncated.
int32_t SatureMs(double v) {
  if (!(v > double(INT32_MIN))) return INT32_MIN;
  if (v >= double(INT32_MAX)) return INT32_MAX;
  return int32_t(v);
}

// Rounds halves away from zero before clamping: 2.5 gives 3 and -2.5 gives -3.
int32_t ArrondiMs(double v) { return SatureMs(v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5)); }

}  // namespace

// Each segment starts at a tick and carries the milliseconds reached there and the milliseconds
// per tick after it. The ticks walk played rows or written bars, sampling the tempo every
// kPasCourbeTempo ticks; each change opens a segment whose milliseconds extend the previous one. A
// change inside a step is seen only at the next sample. The handle belongs to the caller.
Handle InitTableauCvtSec(Partition** score, bool played) {
  if (!score) return nullptr;
  // The curve is built first, so that no tempo query below rebuilds it.
  CvtTempsEnTempo(score, 0);
  std::vector<SegmentCvtSec> v;
  double dernier = TempoPourMs(GetTempoFinPartition(score));
  // The first segment uses the end tempo and is replaced when the first sample, at tick 0, differs
  // from it.
  v.push_back(SegmentCvtSec{0, 0.0f, kMsParTempsAUnTempo / dernier});
  int32_t joues = played ? GetNbMesuresJouees(score) : 0;
  int32_t n = std::max(NbMesures(score), joues);
  int64_t courant = 0;
  // Stops once played time passes INT32_MAX, the range of a tick.
  for (int32_t k = 0; k < n && courant <= INT32_MAX; k++) {
    // Past the end of a short played list there is nothing more to time.
    int32_t b = played ? CalculeIndexMesureSelonRupture(score, k) : k;
    if (b < 0) continue;
    int32_t duree = CvtMesureEnDureeMesure(score, b);
    if (duree <= 0) continue;
    int32_t ecrit = CvtMesureEnTemps(score, b);
    for (int32_t pas = 0; pas < duree; pas += kPasCourbeTempo) {
      double tempo = TempoPourMs(CvtTempsEnTempo(score, Sature32(int64_t(ecrit) + pas)));
      if (tempo != dernier) {
        int32_t debut = Sature32(courant + pas);
        SegmentCvtSec& d = v.back();
        // Milliseconds at the new start: the previous segment's ms plus the ticks since its start
        // times its rate.
        SegmentCvtSec s{debut, float(double(d.ms) + double(int64_t(debut) - d.debut) * d.msParTemps),
                        kMsParTempsAUnTempo / tempo};
        // Two changes at one tick keep only the later rate.
        if (d.debut == debut) d = s;
        else v.push_back(s);
      }
      dernier = tempo;
    }
    courant += duree;
  }
  Handle h = NewHandle(Size(v.size() * sizeof(SegmentCvtSec)));
  if (!h) return nullptr;
  std::memcpy(*h, v.data(), v.size() * sizeof(SegmentCvtSec));
  return h;
}

void LibereTableauCvtSec(Partition** score) {
  if (!score) return;
  LibereHandle(&(*score)->tableauCvtSec);
  LibereHandle(&(*score)->tableauCvtSecEcrit);
}

// Finds the last segment starting at or before the tick and extends it. Example: a segment at 960
// with 500 ms and 0.5 ms per tick gives 600 for tick 1160. A tick before 0 extends the first
// segment backwards.
int32_t CvtTempsJoueEnMs(Partition** score, int32_t tick, bool played) {
  if (!score) return 0;
  Handle h = TableauCvtSec(score, played);
  int32_t n = NbSegments(h);
  if (n == 0) return 0;
  const SegmentCvtSec* s = Segments(h);
  int32_t lo = 0, hi = n - 1, i = 0;
  while (lo <= hi) {
    int32_t mid = lo + (hi - lo) / 2;
    if (s[mid].debut <= tick) {
      i = mid;
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  return ArrondiMs(double(s[i].ms) + double(int64_t(tick) - s[i].debut) * s[i].msParTemps);
}

// The inverse: finds the last segment whose milliseconds are reached, then derives ticks from its
// rate; 600 ms gives back 1160 in the example above. Times before the first segment give 0.
int32_t CvtMsEnTempsJoue(Partition** score, int32_t ms, bool played) {
  if (!score) return 0;
  Handle h = TableauCvtSec(score, played);
  int32_t n = NbSegments(h);
  if (n == 0) return 0;
  const SegmentCvtSec* s = Segments(h);
  int32_t lo = 0, hi = n - 1, i = -1;
  while (lo <= hi) {
    int32_t mid = lo + (hi - lo) / 2;
    if (double(s[mid].ms) <= double(ms)) {
      i = mid;
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  if (i < 0) return 0;
  return SatureMs((double(ms) - double(s[i].ms)) / s[i].msParTemps + double(s[i].debut));
}

int32_t CvtMesureJoueeEnMs(Partition** score, int32_t row) {
  return CvtTempsJoueEnMs(score, CvtMesureJoueeEnTempsJoue(score, row), true);
}

// Divides the sample offset by the samples per millisecond: 88200 samples at 44100 Hz give 2000
// ms; a zero rate gives 0.
int32_t CvtPosPisteEnMs(uint32_t sampleRate, uint32_t sampleOffset) {
  if (sampleRate == 0) return 0;
  return SatureMs(double(float(sampleOffset)) / (double(float(sampleRate)) * 0.001));
}

// Converts an audio position to milliseconds, then to played ticks, then to the index
// CvtTempsEnMesure gives, read as a played row. Past the rows, the bar continues from the last
// row's bar: with 10 rows ending on bar 7, row 12 gives bar 10. The pass counts earlier rows of
// the same bar. Any output pointer may be null.
int32_t CvtPosPisteNumeriqueEnMesureEcrite(Document* document, uint32_t sampleRate, uint32_t sampleOffset, int32_t* bar,
                                           int32_t* pass, int32_t* playedBar) {
  int32_t mesure = 0, passage = 0, joue = 0;
  Partition** score = document ? document->partitionCourante : nullptr;
  if (score) {
    int32_t t = CvtMsEnTempsJoue(score, CvtPosPisteEnMs(sampleRate, sampleOffset), true);
    joue = CvtTempsEnMesure(score, t);
    int32_t c = GetNbMesuresJouees(score);
    mesure = joue;
    if (c > 0 && joue >= c) {
      mesure = joue + 1 - c + CalculeIndexMesureSelonRupture(score, c - 1);
    } else if (c > 0 && joue >= 0) {
      mesure = CalculeIndexMesureSelonRupture(score, joue);
      for (int32_t k = 0; k < joue; k++) passage += CalculeIndexMesureSelonRupture(score, k) == mesure ? 1 : 0;
    }
  }
  if (bar) *bar = mesure;
  if (pass) *pass = passage;
  if (playedBar) *playedBar = joue;
  return mesure;
}

int32_t GetRetardNegatifPartition200e(Partition** score) { return score ? (*score)->preRoll : 0; }

// Turns the pre-roll into ticks at the tempo at the tick. If the tempo is the same at the tick
// that far forward (or back), that is the answer. Otherwise the pre-roll is taken as 5 ms per unit
// in the written millisecond table and converted back to a tick. A result in another bar is
// measured as if that bar were adjacent to the tick's own. Going back from a tick not past the
// pre-roll returns the plain tick count.
int32_t GetRetardNegatifPartitionTemps(Partition** score, int32_t tick, bool forward) {
  if (!score) return 0;
  int32_t preRoll = (*score)->preRoll;
  float tempo = CvtTempsEnTempo(score, tick);
  float d = float(double(40320.0f * tempo * float(preRoll)) * 0.00008333333333333333);
  int32_t dt = SatureMs(double(d));
  int64_t t = tick;
  if (!forward && !(t > double(d))) return dt;
  int32_t tp = CvtTempsEcritEnTempsJoue(score, tick, false);
  int64_t ms = CvtTempsJoueEnMs(score, tp, false);
  int64_t mesure = int16_t(CvtTempsEnMesure(score, tick));
  if (forward) {
    if (CvtTempsEnTempo(score, Sature32(t + dt)) == tempo) return dt;
    int32_t t2 = CvtTempsJoueEnTempsEcrit(
        score, std::max(CvtMsEnTempsJoue(score, Sature32(ms + 5 * int64_t(preRoll)), false), tp));
    int64_t mesure2 = int16_t(CvtTempsEnMesure(score, t2));
    if (t2 >= t && mesure2 == mesure) return Sature32(t2 - t);
    return Sature32(int64_t(t2) - t + CvtMesureEnTemps(score, Sature32(mesure + 1)) -
                    CvtMesureEnTemps(score, Sature32(mesure2)));
  }
  if (CvtTempsEnTempo(score, Sature32(t - dt)) == tempo) return dt;
  int32_t t2 = CvtTempsJoueEnTempsEcrit(
      score, std::min(tp, CvtMsEnTempsJoue(score, Sature32(ms - 5 * int64_t(preRoll)), false)));
  int64_t mesure2 = int16_t(CvtTempsEnMesure(score, t2));
  if (t2 <= t && mesure2 == mesure) return Sature32(t - t2);
  return Sature32(t - t2 - CvtMesureEnTemps(score, Sature32(mesure)) + CvtMesureEnTemps(score, Sature32(mesure2 + 1)));
}
