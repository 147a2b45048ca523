/*
 * Keeps each staff's list of dynamic records in a handle and turns those records into the staff's
 * timed events, following the order in which the bars are played. A full preparation resets every
 * note's sounding copy and sorts every list. It then walks the played bars once, applies
 * whole-score records before per-staff ones, and gathers the velocity events before merging them
 * into each staff's event list. After that it drops or fills in restore events and resolves
 * relative values. An event names its record by the owner staff's index and the record's position
 * in that staff's list, so sorting has to come before any event is made, and deleting a record
 * renumbers the events. The edit helpers shift, shorten or remove records when a stretch of time
 * or a run of bars is cut.
 */
#include "model/QrvDynamics.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "model/AncresObjets.h"
#include "model/CourbeTempo.h"
#include "model/CvtTemps.h"
#include "model/Document.h"
#include "model/DonneesMiseEnPage.h"
#include "model/ListeDiagrammes.h"
#include "model/ModeAffichage.h"
#include "model/ParamEffet.h"
#include "model/PartGroups.h"
#include "model/Partition.h"
#include "model/Portee.h"
#include "model/QRVPOBJ.h"
#include "model/QrvText.h"
#include "model/Ruban.h"
#include "model/SGraphix.h"
#include "model/Signe.h"
#include "model/TablaturePortee.h"
#include "model/TempsJoue.h"
#include "model/Vues.h"
#include "platform/Memory.h"
#include "platform/QuickDraw.h"
#include "system/DonneesModeGraphique.h"
#include "system/Handles.h"
#include "system/Reporters.h"
#include "system/Resolution.h"
#include "system/ServicesInertes.h"
#include "system/Strings.h"

namespace {

// Default tempo unit that SetDefaultDynamique gives every new record.
constexpr int32_t kDureeNoire = 40320;
// The record count is stored as an int16_t, so the list stops growing at the largest value that
// type holds.
constexpr int32_t kMaxDynamiques = 32767;
// Events one staff may hold: far beyond any score, and a bound on what a
// damaged document can make a preparation build.
constexpr int32_t kMaxEvtDynamiques = 1 << 18;

// The stored count is clamped to what the handle really holds, so a count that is too large or
// negative never lets a loop read past the block. Example: a count of 10 in a handle sized for 8
// records gives 8.
int32_t NbDynamiques(const Portee* const* staff) {
  if (!staff || !(*staff)->dynamiques) return 0;
  int32_t n = (*staff)->nbDynamiques;
  int32_t cap = int32_t(GetHandleSize((*staff)->dynamiques) / Size(sizeof(Dynamique)));
  return n < 0 ? 0 : std::min(n, cap);
}

// Velocity is never applied to a volatile staff with a negative source index.
bool IsVolatileSansSource(Portee** staff) { return (*staff)->typeVolatile != 0 && (*staff)->indexPorteeSource < 0; }

// A negative bar count is read as zero.
int32_t NbMesures(Partition** score) { return std::max<int32_t>((*score)->nbMesures, 0); }

// The played walk of a score: the written bar of every played bar (bars past
// the played-bar table are taken in written order) with its played start.
struct Parcours {
  // Played start of each played bar, indexed by played bar. It also has an entry for a bar whose
  // written index is negative, so indexing by played bar is always in range.
  std::vector<int32_t> debut;
  // (written bar, played bar), in played order within each bar.
  std::vector<std::pair<int32_t, int32_t>> parMesure;

  // The walk covers the larger of the written and played bar counts. The start time is summed in
  // 64 bits and saturated when stored. A played bar whose written bar is negative keeps its start,
  // but it is not listed and does not advance the time. Example: played order 0,1,0,1 with bars
  // lasting 4 and 3 gives starts 0,4,7,11 and the sorted pairs (0,0),(0,2),(1,1),(1,3).
  explicit Parcours(Partition** score) {
    int32_t joues = GetNbMesuresJouees(score);
    int32_t n = std::max(NbMesures(score), joues);
    debut.reserve(size_t(n));
    parMesure.reserve(size_t(n));
    int64_t t = 0;
    for (int32_t k = 0; k < n; k++) {
      int32_t b = k < joues ? CalculeIndexMesureSelonRupture(score, k) : k;
      debut.push_back(Sature32(t));
      if (b < 0) continue;
      parMesure.emplace_back(b, k);
      t += CvtMesureEnDureeMesure(score, b);
    }
    // Sorting by written bar, then by played bar, lets AjoutePassages find every pass of a bar, in
    // playing order, with one equal_range.
    std::sort(parMesure.begin(), parMesure.end());
  }
};

// What an application of a record needs of it, copied: no pointer into a list.
struct Source {
  // The owner staff's index and the record's position in its list are what an event stores to name
  // its record (see GetDynamiqueEvt).
  int16_t portee;
  int16_t index;
  Dynamique d;
};

// Events gathered per staff during an application, written in one go.
struct Collecte {
  // One list per staff index, sized from the staff count when the collection is built.
  std::vector<std::vector<EvtDynamique>> parPortee;
  explicit Collecte(Partition** score) : parPortee(size_t(std::max<int16_t>((*score)->nbPortees, 0))) {}
};

// Two events come from the same record when both the owner staff and the record index match.
bool MemeSource(const EvtDynamique& a, const EvtDynamique& b) {
  return a.portee == b.portee && a.dynamique == b.dynamique;
}

// False when the staff can take no more events.
bool AjouteEvt(Collecte& c, Portee** staff, const Source& src, bool restore, uint16_t v1, uint16_t v2, int64_t start,
               int64_t end) {
  // The staff's stored index picks its list. An index out of range adds nothing and returns false,
  // which also ends the caller's walk.
  int16_t i = (*staff)->index;
  if (i < 0 || size_t(i) >= c.parPortee.size()) return false;
  std::vector<EvtDynamique>& l = c.parPortee[size_t(i)];
  if (int32_t(l.size()) >= kMaxEvtDynamiques) return false;
  EvtDynamique e{};
  e.portee = src.portee;
  e.dynamique = src.index;
  e.restaure = restore ? 1 : 0;
  e.relatif = src.d.relatif ? 1 : 0;
  // The 64-bit times are saturated into the event's 32-bit fields.
  e.debut = Sature32(start);
  e.fin = Sature32(end);
  e.valeur1 = v1;
  e.valeur2 = v2;
  l.push_back(e);
  return true;
}

// Creates the handle or resizes it to hold exactly the list, then copies the list in. If
// allocation fails, the staff's previous events and count stay as they were.
bool EcritEvts(Portee** staff, const std::vector<EvtDynamique>& l) {
  Size taille = Size(l.size() * sizeof(EvtDynamique));
  if (!(*staff)->evtDynamiques) {
    Handle h = NewHandle(taille);
    if (!h) return false;
    (*staff)->evtDynamiques = h;
  } else if (!RetailleHandle((*staff)->evtDynamiques, taille)) {
    return false;
  }
  if (taille > 0) std::memcpy(*(*staff)->evtDynamiques, l.data(), size_t(taille));
  (*staff)->nbEvtDynamiques = int32_t(l.size());
  return true;
}

// The gathered events join each staff's list: events are in start order,
// one per start, a later one replacing an earlier one with the same start.
void TermineCollecte(Partition** score, Collecte& c) {
  for (size_t i = 0; i < c.parPortee.size(); i++) {
    std::vector<EvtDynamique>& nouveaux = c.parPortee[i];
    if (nouveaux.empty()) continue;
    Portee** staff = GetPorteeIndex(score, int16_t(i));
    if (!staff) continue;
    int32_t n = 0;
    EvtDynamique* anciens = GetEvtDynamiquesPortee(staff, &n);
    std::vector<EvtDynamique> l;
    l.reserve(size_t(n) + nouveaux.size());
    // Old events go first, so the stable sort keeps each new event after an old one with the same
    // start, and the compaction below then lets the new one win. Example: old (0, 80) with new (0,
    // 100) and (960, 60) gives (0, 100), (960, 60).
    if (anciens) l.assign(anciens, anciens + n);
    l.insert(l.end(), nouveaux.begin(), nouveaux.end());
    std::stable_sort(l.begin(), l.end(),
                     [](const EvtDynamique& a, const EvtDynamique& b) { return a.debut < b.debut; });
    // In-place compaction: within each run of equal starts, the last event overwrites the slot of
    // the first one.
    size_t k = 0;
    for (size_t j = 0; j < l.size(); j++) {
      if (k > 0 && l[k - 1].debut == l[j].debut) {
        l[k - 1] = l[j];
      } else {
        l[k++] = l[j];
      }
    }
    // The cap is applied after duplicates are removed, so it counts distinct starts.
    l.resize(std::min(k, size_t(kMaxEvtDynamiques)));
    // The result is not checked; if writing fails, the staff keeps its earlier list.
    EcritEvts(staff, l);
    // Clearing the list keeps a later call on the same collection from adding these events again.
    nouveaux.clear();
  }
}

// The record's events on one staff, pass by pass through its bar.
void AjoutePassages(Partition** score, Portee** staff, const Source& src, const Parcours& parcours, Collecte& c) {
  const Dynamique& d = src.d;
  // Offsets are taken from the start of the record's written bar, so every pass puts the event at
  // the same place within its played bar.
  int32_t mesure = CvtTempsEnMesure(score, d.debut);
  int64_t debutMesure = CvtMesureEnTemps(score, mesure);
  int64_t decalageDebut = int64_t(d.debut) - debutMesure;
  // Using the larger of start and end keeps a hairpin's end from falling before its start.
  int64_t decalageFin = int64_t(std::max(d.debut, d.fin)) - debutMesure;
  bool soufflet = CalculeClasseDynamique(d.type) == kClasseDynSoufflet;
  // The comparison looks only at the written bar, so the pair's INT32_MIN second value plays no
  // part in the search.
  auto r = std::equal_range(
      parcours.parMesure.begin(), parcours.parMesure.end(), std::make_pair(mesure, INT32_MIN),
      [](const std::pair<int32_t, int32_t>& a, const std::pair<int32_t, int32_t>& b) { return a.first < b.first; });
  int32_t q = 0;
  for (auto it = r.first; it != r.second; ++it, q++) {
    int64_t joue = parcours.debut[size_t(it->second)];
    bool place = true;
    // For a pass that the mask excludes, the only event is a zero-length restore, and only when
    // the previous pass was included. Passes at or beyond kNbPassagesMasque always take the
    // record. Example: mask bits 01, an offset of 2, and the bar played at 0 and 7 give a level
    // event at 2 and a restore at 9.
    if (q < kNbPassagesMasque && !((d.masquePassages >> q) & 1u)) {
      if (q > 0 && ((d.masquePassages >> (q - 1)) & 1u))
        place = AjouteEvt(c, staff, src, true, 0, 0, joue + decalageDebut, joue + decalageDebut);
    } else if (soufflet) {
      // A hairpin goes from value1 to value2 over its span; any other level is a point event that
      // carries value1 twice.
      place = AjouteEvt(c, staff, src, false, d.valeur1, d.valeur2, joue + decalageDebut, joue + decalageFin);
    } else {
      place = AjouteEvt(c, staff, src, false, d.valeur1, d.valeur1, joue + decalageDebut, joue + decalageDebut);
    }
    // A full staff ends the walk: a damaged played-bar table may pass one bar
    // many thousand times.
    if (!place) break;
  }
}

// The brace that holds the staff: its first and last staves (the last taken
// at the end of its merged staves). False when no brace holds it.
bool BornesAccolade(Partition** score, int16_t index, int16_t* first, int16_t* last) {
  // Only groups of type 0 count as braces, read straight from the handle's block; the first group
  // that holds the index wins.
  Handle groupes = (*score)->partGroups;
  int16_t n = GetNbPartGroups(groupes);
  for (int16_t g = 0; g < n; g++) {
    const PartGroup& pg = reinterpret_cast<const PartGroup*>(*groupes)[g];
    if (pg.type != 0) continue;
    int16_t fin = CvtIndexPorteeEnIndexPorteeFinFusion(score, pg.dernierePortee);
    if (pg.premierePortee <= index && index <= fin) {
      *first = pg.premierePortee;
      *last = fin;
      return true;
    }
  }
  return false;
}

// With a null staff the record reaches every staff with a source, one at a time. Inside those
// calls a whole-score record skips the brace and merge branches and goes straight to the plain
// path.
void AppliqueVelocite(Partition** score, Portee** staff, const Source& src, bool accolade, const Parcours& parcours,
                      Collecte& c) {
  const Dynamique& d = src.d;
  int16_t nb = (*score)->nbPortees;
  if (!staff) {
    for (int16_t i = 0; i < nb; i++) {
      Portee** s = (*score)->portees[i];
      if (s && !IsVolatileSansSource(s)) AppliqueVelocite(score, s, src, accolade, parcours, c);
    }
    return;
  }
  int16_t premier = 0, dernier = -1;
  // Inside a brace the record reaches the staff itself and each staff that starts its merged
  // group. The brace flag is passed as false so these calls do not enter the brace again.
  if (!d.partitionEntiere && accolade && BornesAccolade(score, (*staff)->index, &premier, &dernier)) {
    for (int16_t i = premier; i <= dernier && i < nb; i++) {
      Portee** s = (*score)->portees[i];
      if (!s || IsVolatileSansSource(s)) continue;
      if (s == staff || CvtPorteeEnPorteeDebutFusion(s) == s) AppliqueVelocite(score, s, src, false, parcours, c);
    }
    return;
  }
  // Each staff of a merged group, from its first staff while fusionneAvecSuivante is set, is
  // handled with its merge mode cleared so the call takes the plain path. The mode is put back
  // afterwards.
  if ((*staff)->modeFusion != kFusionAucune && !d.partitionEntiere && !d.porteeSeule) {
    for (Portee** s = CvtPorteeEnPorteeDebutFusion(staff); s; s = PorteeSuivante(s)) {
      bool suite = (*s)->fusionneAvecSuivante != 0;
      if (!IsVolatileSansSource(s)) {
        uint32_t mode = (*s)->modeFusion;
        (*s)->modeFusion = kFusionAucune;
        AppliqueVelocite(score, s, src, accolade, parcours, c);
        (*s)->modeFusion = mode;
      }
      if (!suite) break;
    }
    return;
  }
  // The plain path places the record on the staff and also on every volatile staff whose source
  // index is this staff.
  AjoutePassages(score, staff, src, parcours, c);
  int16_t index = (*staff)->index;
  for (int16_t i = 0; i < nb; i++) {
    Portee** v = (*score)->portees[i];
    if (v && v != staff && (*v)->typeVolatile != 0 && (*v)->indexPorteeSource == index)
      AjoutePassages(score, v, src, parcours, c);
  }
}

// Notes are found from the record's start and end times, and the range is clamped to the sign
// list. Only kindCopie changes, and the preparation resets it from kind, so preparing again does
// not add the shifts up.
void OctavePortee(Portee** staff, const Dynamique& d, int16_t octaves) {
  int32_t premier = 0, dernier = 0;
  CvtDynamiqueEnIndexNotes(staff, &d, &premier, &dernier);
  int32_t n = 0;
  Signe* s = GetSignesPortee(staff, &n);
  dernier = std::min(dernier, n);
  for (int32_t i = std::max(premier, 0); i < dernier; i++) {
    if (s[i].kindCopie < 0) continue;
    // The sounding pitch stays a pitch: a shift past either end leaves it.
    int32_t h = int32_t(s[i].kindCopie) + 12 * octaves;
    // Example: a pitch of 120 shifted up one octave would reach 132, so it stays at 120.
    if (h >= 0 && h <= 127) s[i].kindCopie = int8_t(h);
  }
}

void AppliqueOctave(Partition** score, Portee** staff, const Dynamique& d, int16_t octaves) {
  if (!staff) {
    // Each staff once: a merged group is reached through each of its staves.
    for (int16_t i = 0; i < (*score)->nbPortees; i++)
      if ((*score)->portees[i]) OctavePortee((*score)->portees[i], d, octaves);
    return;
  }
  if ((*staff)->modeFusion != kFusionAucune) {
    for (Portee** s = CvtPorteeEnPorteeDebutFusion(staff); s; s = PorteeSuivante(s)) {
      bool suite = (*s)->fusionneAvecSuivante != 0;
      uint32_t mode = (*s)->modeFusion;
      (*s)->modeFusion = kFusionAucune;
      OctavePortee(s, d, octaves);
      (*s)->modeFusion = mode;
      if (!suite) break;
    }
    return;
  }
  OctavePortee(staff, d, octaves);
}

void PreparePortee(Partition** score, Portee** staff, int16_t pass, const Parcours& parcours, Collecte& c) {
  // An empty event handle is created when none exists, so later calls always find a list.
  if (!(*staff)->evtDynamiques) {
    (*staff)->evtDynamiques = NewHandle(0);
    (*staff)->nbEvtDynamiques = 0;
  }
  (*staff)->facteurDynamiques = 1.0f;
  int32_t n = NbDynamiques(staff);
  // Pass 1 handles the staff's whole-score records with a null target, meaning every staff. Pass 0
  // handles its other records on the staff alone.
  Portee** cible = pass ? nullptr : staff;
  for (int32_t i = 0; i < n; i++) {
    // Each record is read through the handle again on every turn and copied.
    Dynamique d = GetDynamiquesPortee(staff, nullptr)[i];
    if (!d.actif || d.partitionEntiere != pass || CalculeClasseDynamique(d.type) != kClasseDynOctave) continue;
    AppliqueOctave(score, cible, d, OctavesDynamique(&d));
  }
  // Octave records are applied to all of the staff's records before any velocity record is.
  for (int32_t i = 0; i < n; i++) {
    Source src{(*staff)->index, int16_t(i), GetDynamiquesPortee(staff, nullptr)[i]};
    int16_t classe = CalculeClasseDynamique(src.d.type);
    if (!src.d.actif || src.d.partitionEntiere != pass) continue;
    if (classe != kClasseDynNiveau && classe != kClasseDynSoufflet) continue;
    AppliqueVelocite(score, cible, src, src.d.accolade != 0, parcours, c);
  }
}

// A restore event only ends its own object's effect: after another object's
// event it goes; after its own, it brings back the level of the nearest
// other object before it (100 when none).
void NettoieEvts(Portee** staff) {
  // The walk goes backwards, so removing an entry moves only entries already visited. The current
  // length k sets how many entries each memmove shifts.
  int32_t n = 0;
  EvtDynamique* e = GetEvtDynamiquesPortee(staff, &n);
  if (!e) return;
  int32_t k = n;
  for (int32_t i = n - 1; i >= 0; i--) {
    if (!e[i].restaure) continue;
    if (i == 0 || !MemeSource(e[i - 1], e[i])) {
      std::memmove(&e[i], &e[i + 1], size_t(k - i - 1) * sizeof(EvtDynamique));
      k--;
      continue;
    }
    uint16_t v = 100;
    // The search starts two entries back because the entry just before is this record's own event.
    // Example: A at 80, then B at 100, then B's restore gives the restore 80.
    for (int32_t j = i - 2; j >= 0; j--)
      if (!MemeSource(e[j], e[i])) {
        v = e[j].valeur2;
        break;
      }
    e[i].valeur1 = e[i].valeur2 = v;
  }
  (*staff)->nbEvtDynamiques = k;
}

// Truncated percentage, saturated at 65535. Example: base 80 at 50 gives 40.
uint16_t Pourcent(uint16_t base, uint16_t pourcent) {
  double v = double(base) * double(pourcent) * 0.01;
  return v >= 65535.0 ? uint16_t(65535) : uint16_t(v);
}

// Forward order lets chains compound: 80, then 50% relative, then 50% relative again gives 40,
// then 20. A relative first event keeps its raw values.
void ResoudRelatifs(Portee** staff) {
  int32_t n = 0;
  EvtDynamique* e = GetEvtDynamiquesPortee(staff, &n);
  for (int32_t i = 1; i < n; i++) {
    if (!e[i].relatif) continue;
    e[i].valeur1 = Pourcent(e[i - 1].valeur1, e[i].valeur1);
    e[i].valeur2 = Pourcent(e[i - 1].valeur2, e[i].valeur2);
  }
}

void TrieDynamiques(Portee** staff) {
  int32_t n = 0;
  Dynamique* d = GetDynamiquesPortee(staff, &n);
  if (n < 2) return;
  // Ordered by start only; the stable sort keeps records with equal starts in their existing
  // order.
  std::stable_sort(d, d + n, [](const Dynamique& a, const Dynamique& b) { return CompareDynamique(&a, &b) < 0; });
}

// After a record left a staff's list, events keep naming the records that stay.
void AjusteEvtsSuppression(Portee** staff, int32_t index) {
  // Events on every staff of the score can name this staff's records, so every list is filtered.
  // Without a score, only the staff's own list is filtered. Example: deleting record 2 drops its
  // events and turns references to 3 and 5 into 2 and 4.
  int16_t indexPortee = (*staff)->index;
  Partition** score = (*staff)->partition;
  int16_t nb = score ? (*score)->nbPortees : 1;
  for (int16_t i = 0; i < nb; i++) {
    Portee** s = score ? (*score)->portees[i] : staff;
    int32_t n = 0;
    EvtDynamique* e = GetEvtDynamiquesPortee(s, &n);
    int32_t k = 0;
    for (int32_t j = 0; j < n; j++) {
      if (e[j].portee == indexPortee && e[j].dynamique == index) continue;
      e[k] = e[j];
      if (e[k].portee == indexPortee && e[k].dynamique > index) e[k].dynamique--;
      k++;
    }
    // The count is written only for a staff that has an event list.
    if (e) (*s)->nbEvtDynamiques = k;
  }
}

// A record is a level here when it is active and its type is between 0 and kDynDerniereMarque,
// which includes the hairpin types.
bool IsNiveau(const Dynamique& d) { return d.actif && d.type >= 0 && d.type <= kDynDerniereMarque; }

}  // namespace

// ---------------------------------------------------------------- the list

Dynamique* GetDynamiquesPortee(Portee** staff, int32_t* count) {
  // The pointer points into the handle's block. Callers here fetch it again after calls that may
  // change the list.
  int32_t n = NbDynamiques(staff);
  if (count) *count = n;
  return staff && (*staff)->dynamiques ? reinterpret_cast<Dynamique*>(*(*staff)->dynamiques) : nullptr;
}

const Dynamique* GetDynamiquesPortee(const Portee* const* staff, int32_t* count) {
  int32_t n = NbDynamiques(staff);
  if (count) *count = n;
  return staff && (*staff)->dynamiques ? reinterpret_cast<const Dynamique*>(*(*staff)->dynamiques) : nullptr;
}

// Returns the new record's index, zeroed for the caller to fill, or -1 for a null staff, a full
// list or a failed allocation. In each of those cases the list is unchanged.
int32_t NewDynamique(Portee** staff) {
  if (!staff) return -1;
  int32_t n = NbDynamiques(staff);
  if (n >= kMaxDynamiques) return -1;
  Size taille = Size(n + 1) * Size(sizeof(Dynamique));
  if (!(*staff)->dynamiques) {
    Handle h = NewHandleClear(taille);
    if (!h) return -1;
    (*staff)->dynamiques = h;
  } else if (!RetailleHandle((*staff)->dynamiques, taille)) {
    return -1;
  }
  std::memset(&reinterpret_cast<Dynamique*>(*(*staff)->dynamiques)[n], 0, sizeof(Dynamique));
  (*staff)->nbDynamiques = int16_t(n + 1);
  return n;
}

// Every field starts at zero before the defaults are set; a tempo record then takes its style from
// the preference.
void SetDefaultDynamique(Dynamique* record, int32_t type) {
  if (!record) return;
  std::memset(record, 0, sizeof *record);
  record->type = type;
  record->style.font = 20;
  record->style.face = 3;
  record->style.size = 12;
  if (type == kDynTempo) GetStylePref(15, &record->style);
  record->actif = 1;
  record->masquePassages = kMasquePassagesTous;
  record->uniteTempo = kDureeNoire;
  record->flagTempo = type == kDynTempo ? 1 : 0;
  record->forme1 = 33;
  record->forme2 = 66;
  record->visible = 1;
  record->taille = 100;
  switch (type) {
    case kDynCrescendo:
      record->valeur1 = 50;
      record->valeur2 = 100;
      break;
    case kDynDecrescendo:
      record->valeur1 = 100;
      record->valeur2 = 50;
      break;
    case kDynPedaleEnfoncee: record->valeur1 = 100; break;
    case kDynPedaleRelachee: record->valeur1 = 0; break;
    default:
      // A level type takes its velocity percentage from the table; the first nuance, for example,
      // gets 20.
      if (CalculeClasseDynamique(type) == kClasseDynNiveau)
        record->valeur1 = uint16_t(CvtTypeDynamiqueEnPourcentVelocite(type));
      break;
  }
}

// Returns 1 when a tempo record was removed and 0 otherwise, or 255 with an error for an index out
// of range.
int16_t DeleteDynamique(Portee** staff, int32_t index, bool notify) {
  int32_t n = NbDynamiques(staff);
  if (index < 0 || index >= n) {
    BigBadError("QrvDynamics", 1);
    return 255;
  }
  Dynamique* d = GetDynamiquesPortee(staff, nullptr);
  bool tempo = d[index].type == kDynTempo;
  // The tablature is marked before the octave record leaves the list.
  if (CalculeClasseDynamique(d[index].type) == kClasseDynOctave) FixeTablatureNonCalculeePourOttava(staff);
  // With notify set, the tempo notes are removed before the record goes and rebuilt from the score
  // afterwards.
  if (tempo && notify) DeleteNotesDynamiquesTempo();
  // The pointer is taken again after the calls above.
  d = GetDynamiquesPortee(staff, nullptr);
  std::memmove(&d[index], &d[index + 1], size_t(n - index - 1) * sizeof(Dynamique));
  (*staff)->nbDynamiques = int16_t(n - 1);
  // The result of shrinking is not checked; the count has already been lowered.
  RetailleHandle((*staff)->dynamiques, Size(n - 1) * Size(sizeof(Dynamique)));
  AjusteEvtsSuppression(staff, index);
  if (tempo && notify) AjouteNotesDynamiquesTempo((*staff)->partition);
  if (tempo) JeTePreviensDureeMusiqueChange();
  return tempo ? 1 : 0;
}

void DisposeDynamiques(Portee** staff) {
  if (!staff) return;
  LibereHandle(&(*staff)->dynamiques);
  (*staff)->nbDynamiques = 0;
}

// ---------------------------------------------------------- types and values

int32_t CvtPourcentVelociteEnTypeDynamique(int32_t percent) {
  static const int32_t kLimites[] = {21, 41, 61, 81, 101, 121, 161};
  int32_t type = kDynPremiereNuance;
  for (int32_t limite : kLimites) {
    if (percent < limite) return type;
    type++;
  }
  return kDynDerniereNuance;
}

int32_t CvtTypeDynamiqueEnPourcentVelocite(int32_t type) {
  static const int32_t kPourcents[] = {20, 40, 60, 80, 100, 120, 160, 200};
  // A type outside the nuances counts as 100.
  if (type < kDynPremiereNuance || type > kDynDerniereNuance) return 100;
  return kPourcents[type - kDynPremiereNuance];
}

int16_t OctavesDynamique(const Dynamique* record) {
  if (!record) return 0;
  // When value2 is kValeurTroisOctaves, the two-octave types mean three octaves.
  const bool trois = record->valeur2 == kValeurTroisOctaves;
  switch (record->type) {
    case kDynOctavePlus1: return 1;
    case kDynOctaveMoins1: return -1;
    case kDynOctavePlus2: return trois ? 3 : 2;
    case kDynOctaveMoins2: return trois ? -3 : -2;
    default: return 0;
  }
}

// The tests rely on the type constants' order: each test catches the types up to its bound that
// earlier tests left. Tempo is matched exactly, and any type above the pedal range counts as a
// level.
int16_t CalculeClasseDynamique(int32_t type) {
  if (type <= kDynAucune) return kClasseDynAucune;
  if (type <= kDynDecrescendo) return kClasseDynSoufflet;
  if (type <= kDynDerniereMarque) return kClasseDynNiveau;
  if (type <= kDynOctaveMoins2) return kClasseDynOctave;
  if (type == kDynTempo) return kClasseDynTempo;
  if (type <= kDynPedaleRelachee) return kClasseDynPedale;
  return kClasseDynNiveau;
}

// The list must be in start order, since the loop stops at the first record after the tick. The
// last level record at or before the tick wins, and a hairpin gives its end value; the result is
// -1 when there is none.
int32_t ApproximeVelociteSelonTempsEcrit(Portee** staff, int32_t tick) {
  int32_t n = 0;
  const Dynamique* d = GetDynamiquesPortee(staff, &n);
  int32_t v = -1;
  for (int32_t i = 0; i < n && d[i].debut <= tick; i++) {
    if (!IsNiveau(d[i])) continue;
    v = d[i].type == kDynCrescendo || d[i].type == kDynDecrescendo ? d[i].valeur2 : d[i].valeur1;
  }
  return v;
}

void CvtDynamiqueEnIndexNotes(Portee** staff, const Dynamique* record, int32_t* first, int32_t* last) {
  // With a null staff or record, both indexes are 0.
  int32_t a = 0, b = 0;
  if (staff && record) {
    a = CvtTempsEnIndexNote(staff, record->debut);
    b = CvtTempsEnIndexNote(staff, record->fin);
  }
  if (first) *first = a;
  if (last) *last = b;
}

// True when the record starts inside the range, or starts before it and ends at or after t0.
// Example: for 10 to 20, a record from 5 to 12 is true and one starting at 25 is false.
bool IsSectDynamique(Partition**, const Dynamique* record, int32_t t0, int32_t t1) {
  if (!record) return false;
  if (record->debut >= t0) return record->debut <= t1;
  return record->fin >= t0;
}

int32_t CompareDynamique(const Dynamique* a, const Dynamique* b) {
  return a->debut < b->debut ? -1 : (a->debut > b->debut ? 1 : 0);
}

// -------------------------------------------------------- areas and drawing

int16_t CalculeAireDynamiqueRuban(Document*, const Portee* const* staff, int32_t index, BigRect* out) {
  // An index out of range gives an empty rectangle and 0.
  if (!out) return 0;
  *out = BigRect{};
  int32_t n = 0;
  const Dynamique* d = GetDynamiquesPortee(staff, &n);
  if (index < 0 || index >= n) return 0;
  const Dynamique r = d[index];
  Partition** score = (*staff)->partition;
  const Portee* p = *staff;
  int64_t ref = int64_t(p->aireRuban.top) + p->decalageLigneBasRuban;
  out->left = Sature32(int64_t(CvtTempsEnPixelRuban(score, r.debut)) + ZoomRuban(score, r.decalageGauche));
  out->right = Sature32(int64_t(CvtTempsEnPixelRuban(score, r.fin)) + ZoomRuban(score, r.decalageDroite));
  out->top = Sature32(ref + ZoomRuban(score, r.haut));
  out->bottom = Sature32(ref + ZoomRuban(score, r.bas));
  int64_t hauteur = int64_t(out->bottom) - out->top;
  // The width is never less than the height. Example: left and right at 100 with height 12 give
  // right 112.
  if (int64_t(out->right) - out->left < hauteur) out->right = Sature32(out->left + hauteur);
  return 1;
}

// ---------------------------------------------------------------- edits

void DeleteTimeRangeDynamiques(Portee** staff, int32_t t0, int32_t t1, bool keep) {
  // An empty range cuts nothing (it would still shorten what spans t0).
  if (t1 <= t0) return;
  // Records after the cut move back by its width. A record starting before the cut ends at t0 if
  // it reached it. One lying wholly inside is either moved to t0 with its length kept or emptied.
  // One starting inside and ending past t1 starts at t0 instead.
  int32_t n = 0;
  Dynamique* d = GetDynamiquesPortee(staff, &n);
  int64_t largeur = int64_t(t1) - t0;
  for (int32_t i = 0; i < n; i++) {
    int64_t s = d[i].debut, e = d[i].fin;
    if (s >= t1) {
      s -= largeur;
      e -= largeur;
    } else if (s < t0) {
      if (t0 <= e) e = t0;
    } else if (e < t1) {
      if (keep) {
        e = t0 + (e - s);
        s = t0;
      } else {
        s = e = 0;
      }
    } else {
      // The hairpin starts from the value it reached at t1.
      int32_t atteint = d[i].valeur1 + LMulDiv(int32_t(d[i].valeur2) - d[i].valeur1, Sature32(t1 - s), Sature32(e - s));
      d[i].valeur1 = uint16_t(std::clamp(atteint, 0, 65535));
      s = t0;
      e -= largeur;
    }
    d[i].debut = Sature32(s);
    d[i].fin = Sature32(e);
  }
  bool tempo = false;
  // The backward walk deletes every record left with an end not after its start without shifting
  // unvisited indexes. Tempo notes are rebuilt once at the end rather than at each deletion.
  for (int32_t i = n - 1; i >= 0; i--) {
    const Dynamique& r = GetDynamiquesPortee(staff, nullptr)[i];
    if (r.fin > r.debut) continue;
    tempo = tempo || r.type == kDynTempo;
    DeleteDynamique(staff, i, false);
  }
  if (tempo) AjouteNotesDynamiquesTempo((*staff)->partition);
}

void DeleteMesureDynamiques(Portee** staff, int32_t firstBar, int32_t count) {
  if (!staff || count < 1) return;
  Partition** score = (*staff)->partition;
  // The end bar index is saturated before being converted to time.
  DeleteTimeRangeDynamiques(staff, CvtMesureEnTemps(score, firstBar),
                            CvtMesureEnTemps(score, Sature32(int64_t(firstBar) + count)), false);
}

void PreservePositionDynamiques(Partition** score, int16_t mode) {
  if (!score) return;
  for (int16_t i = 0; i < (*score)->nbPortees; i++) {
    Portee** staff = (*score)->portees[i];
    int32_t n = NbDynamiques(staff);
    for (int32_t k = 0; k < n; k++) {
      // Each record's start is stored as an anchor and an offset so that
      // RestaurePositionDynamiques can place it again. The record is fetched again after the
      // conversion call.
      int32_t debut = GetDynamiquesPortee(staff, nullptr)[k].debut, decalage = 0;
      int32_t ancre = AireAbsolueToRelative(score, staff, false, debut, mode != 0, &decalage);
      Dynamique& d = GetDynamiquesPortee(staff, nullptr)[k];
      d.ancrePreserve = ancre;
      d.decalagePreserve = decalage;
    }
  }
}

void RestaurePositionDynamiques(Partition** score, int16_t mode) {
  if (!score) return;
  for (int16_t i = 0; i < (*score)->nbPortees; i++) {
    Portee** staff = (*score)->portees[i];
    int32_t n = NbDynamiques(staff);
    for (int32_t k = 0; k < n; k++) {
      // Reads the values left by PreservePositionDynamiques. The new end keeps the record's
      // length; for example, start 100 and end 160 moved to 400 end at 460.
      Dynamique d = GetDynamiquesPortee(staff, nullptr)[k];
      int32_t debut = d.debut;
      AireRelativeToAbsolue(score, staff, false, mode != 0, d.ancrePreserve, d.decalagePreserve, &debut);
      Dynamique& r = GetDynamiquesPortee(staff, nullptr)[k];
      r.fin = Sature32(int64_t(d.fin) - d.debut + debut);
      r.debut = debut;
    }
  }
}

// ---------------------------------------------------------------- preparation

void PrepareDynamiquesPartition(Partition** score) {
  if (!score) return;
  // Old events are freed first, so every event list is rebuilt from nothing.
  LibereEvtDynamiquesPartition(score);
  int16_t nb = (*score)->nbPortees;
  for (int16_t i = 0; i < nb; i++) {
    Portee** staff = (*score)->portees[i];
    if (!staff) continue;
    int32_t n = 0;
    Signe* s = GetSignesPortee(staff, &n);
    // Sounding pitches start from the written kinds before any octave record shifts them.
    for (int32_t k = 0; k < n; k++) s[k].kindCopie = s[k].kind;
    // Every list is put in order once, before any event names a record.
    TrieDynamiques(staff);
  }
  Parcours parcours(score);
  Collecte c(score);
  // Both passes feed one collection, so whole-score events sit before per-staff ones. At an equal
  // start, the staff's own record therefore replaces the whole-score one.
  for (int16_t pass : {int16_t(1), int16_t(0)})
    for (int16_t i = 0; i < nb; i++)
      if ((*score)->portees[i]) PreparePortee(score, (*score)->portees[i], pass, parcours, c);
  TermineCollecte(score, c);
  for (int16_t i = 0; i < nb; i++) {
    Portee** staff = (*score)->portees[i];
    if (!staff) continue;
    // Restores and relative values are resolved only after every staff's merged list is complete.
    NettoieEvts(staff);
    ResoudRelatifs(staff);
  }
  for (int16_t i = 0; i < nb; i++) {
    Portee** staff = (*score)->portees[i];
    if (!staff) continue;
    PrepareTextesPortee(staff);
    PrepareGraphiquesPortee(staff);
    PrepareDiagrammesPortee(staff);
  }
  PrepareDynamiquesTempoPartition(score);
}

// Only the gathering and merging steps run here; restores and relative values are left as
// gathered.
void PrepareDynamiquePortee(Partition** score, Portee** staff, int16_t pass) {
  if (!score || !staff) return;
  Parcours parcours(score);
  Collecte c(score);
  PreparePortee(score, staff, pass, parcours, c);
  TermineCollecte(score, c);
}

// The record comes from the owner's list and is applied to the given staff, where a null staff
// means every staff.
void AppliqueOctaveDynamique(Partition** score, Portee** staff, Portee** owner, int32_t index, int16_t octaves) {
  int32_t n = 0;
  const Dynamique* d = GetDynamiquesPortee(owner, &n);
  if (!score || index < 0 || index >= n) return;
  AppliqueOctave(score, staff, d[index], octaves);
}

void AppliqueVelociteDynamique(Partition** score, Portee** staff, Portee** owner, int32_t index) {
  int32_t n = 0;
  const Dynamique* d = GetDynamiquesPortee(owner, &n);
  if (!score || index < 0 || index >= n) return;
  Source src{(*owner)->index, int16_t(index), d[index]};
  Parcours parcours(score);
  Collecte c(score);
  AppliqueVelocite(score, staff, src, src.d.accolade != 0, parcours, c);
  TermineCollecte(score, c);
}

// The list stays in start order with one event per start: an event with an existing start replaces
// the old one, otherwise it is inserted.
void AjouteEvenementDynamique(Portee** staff, int16_t ownerIndex, int16_t recordIndex, bool restore, bool relative,
                              uint16_t value1, uint16_t value2, int32_t start, int32_t end) {
  if (!staff) return;
  EvtDynamique e{};
  e.portee = ownerIndex;
  e.dynamique = recordIndex;
  e.restaure = restore ? 1 : 0;
  e.relatif = relative ? 1 : 0;
  e.debut = start;
  e.fin = end;
  e.valeur1 = value1;
  e.valeur2 = value2;
  int32_t n = 0;
  EvtDynamique* l = GetEvtDynamiquesPortee(staff, &n);
  EvtDynamique* pos = std::lower_bound(l, l + n, start, [](const EvtDynamique& a, int32_t t) { return a.debut < t; });
  int32_t i = int32_t(pos - l);
  if (i < n && l[i].debut == start) {
    l[i] = e;
    return;
  }
  if (n >= kMaxEvtDynamiques) return;
  Size capacite = (*staff)->evtDynamiques ? GetHandleSize((*staff)->evtDynamiques) / Size(sizeof(EvtDynamique)) : 0;
  if (capacite <= n) {
    // The handle grows to hold the larger of 16 and twice the count, so it can hold more than the
    // count. For example, a full handle of 20 grows to 40. A failed allocation leaves the list as
    // it was.
    Size taille = Size(std::max(16, 2 * n)) * Size(sizeof(EvtDynamique));
    if (!(*staff)->evtDynamiques) {
      (*staff)->evtDynamiques = NewHandle(taille);
      if (!(*staff)->evtDynamiques) return;
    } else if (!RetailleHandle((*staff)->evtDynamiques, taille)) {
      return;
    }
  }
  l = reinterpret_cast<EvtDynamique*>(*(*staff)->evtDynamiques);
  std::memmove(&l[i + 1], &l[i], size_t(n - i) * sizeof(EvtDynamique));
  l[i] = e;
  (*staff)->nbEvtDynamiques = n + 1;
}

EvtDynamique* GetEvtDynamiquesPortee(Portee** staff, int32_t* count) {
  if (count) *count = 0;
  if (!staff || !(*staff)->evtDynamiques) return nullptr;
  int32_t cap = int32_t(GetHandleSize((*staff)->evtDynamiques) / Size(sizeof(EvtDynamique)));
  // The stored count is clamped to the handle's capacity.
  if (count) *count = std::clamp((*staff)->nbEvtDynamiques, 0, cap);
  return reinterpret_cast<EvtDynamique*>(*(*staff)->evtDynamiques);
}

// Finds the event's owner staff by index and returns its record, or null when either index is out
// of range.
Dynamique* GetDynamiqueEvt(Partition** score, const EvtDynamique* event) {
  if (!score || !event) return nullptr;
  Portee** staff = GetPorteeIndex(score, event->portee);
  int32_t n = 0;
  Dynamique* d = GetDynamiquesPortee(staff, &n);
  if (event->dynamique < 0 || event->dynamique >= n) return nullptr;
  return &d[event->dynamique];
}

void LibereEvtDynamiquesPortee(Portee** staff) {
  if (!staff) return;
  LibereHandle(&(*staff)->evtDynamiques);
  (*staff)->nbEvtDynamiques = 0;
}

void LibereEvtDynamiquesPartition(Partition** score) {
  if (!score) return;
  for (int16_t i = 0; i < (*score)->nbPortees; i++) LibereEvtDynamiquesPortee((*score)->portees[i]);
}

// ---------------------------------------------------------------- old documents
