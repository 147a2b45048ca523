#include "model/Alterations.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "model/CvtTemps.h"
#include "model/ParamEffet.h"
#include "model/Partition.h"
#include "model/Portee.h"
#include "model/QRVPOBJ.h"
#include "model/QrvLiaison.h"
#include "model/Signe.h"
#include "model/Tonalite.h"
#include "model/TonaliteMaths.h"
#include "platform/EtatFil.h"
#include "system/DonneesModeGraphique.h"

namespace {

// The step of each white-key pitch class; -1 for the black keys.
constexpr int8_t kHauteurNeutre2Ligne[12] = {0, -1, 1, -1, 2, 3, -1, 4, -1, 5, -1, 6};
// How a pitch class that the key does not spell is written: its step and code.
constexpr int8_t kInterligneStandard[12] = {0, 0, 1, 2, 2, 3, 3, 4, 4, 5, 6, 6};
constexpr uint8_t kAlterationStandard[12] = {0, 1, 0, 3, 0, 0, 1, 0, 1, 0, 3, 0};

// Pitches below C0 (a flat on the lowest C) still fall on their own octave.
int32_t DivSol(int32_t a, int32_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
int32_t ModSol(int32_t a, int32_t b) { return a - DivSol(a, b) * b; }

// The semitone shifts of the accidental codes, read by the spelling loop
// without a call.
constexpr int8_t kDecalageCode[6] = {0, 1, 0, -1, 2, -2};
constexpr int32_t Decalage(uint8_t code) { return code <= 5 ? kDecalageCode[code] : 0; }

int LigneTable(int32_t line) {
  return line < 0 ? 0 : line >= kNbLignesAlteration ? kNbLignesAlteration - 1 : int(line);
}

bool ToutesOctaves() { return etatDonneesModeGraphique().GModeGraphique.drapeaux[1] != 0; }

// Per-staff cursors of a merged group, kept between calls.
struct Curseur {
  Portee** staff;
  int32_t index;
  int64_t temps;
};

namespace {

// The walk of a staff's bar as the last call left it, kept while a
// SuiteAlterations lives: the next note of the same bar goes on from there.
// Valid while the walked notes end as they did: a note taken before the
// call's tick (its grace notes after it too) stays so for a later tick; one
// taken as still sounding must still sound.
struct SuiteMesure {
  bool valide = false;
  Portee** staff = nullptr;
  const Signe* notes = nullptr;
  int32_t n = 0;
  int16_t bar = 0;
  bool toutesOctaves = false;
  Tonalite key{};
  int32_t debutMesure = 0;
  Curseur curseur{};       // the next note to take and its start
  int32_t tick = 0;        // of the call that left it
  int64_t finSonnant = 0;  // the earliest end of a note taken as still sounding
  uint8_t enVigueur[kNbLignesAlteration] = {};
  bool ajouts = false;  // notes may be added between calls (see SuiteAlterations)
};

// The same for the walk over a group of merged staves, which takes every
// note that starts before the call's tick, in time order: the staves' notes
// as walked, and each staff's cursor (in the unit's curseurs).
struct SuiteGroupe {
  bool valide = false;
  Partition** score = nullptr;
  int16_t tete = -1;
  int16_t fin = -1;
  int16_t bar = 0;
  bool toutesOctaves = false;
  uint8_t cle[7] = {};
  int32_t debutMesure = 0;
  int32_t tick = 0;
  int64_t finSonnant = 0;
  std::vector<Portee**> portees;
  std::vector<std::pair<const Signe*, int32_t>> notes;
  uint8_t enVigueur[kNbLignesAlteration] = {};
};

// What this unit keeps from one call to the next, on each thread.
struct EtatUnite {
  uint8_t priseEnCompteAlterations = 1;
  bool lignesSeules = false;
  std::vector<Curseur> curseurs;
  int suiteOuverte = 0;
  SuiteMesure suite;
  SuiteGroupe groupe;
};

EtatUnite& etatUnite() { return BlocFil<EtatUnite>(); }

// What spelling a run of notes reads of the thread's state, looked up once
// for the run: the accidentals in force, whether they are recorded, and
// whether one holds in every octave.
struct Acces {
  EtatAlterations& alt;
  bool prise;
  bool toutesOctaves;
};

Acces AccesDe(const EtatUnite& etatU) {
  return Acces{etatAlterations(), etatU.priseEnCompteAlterations != 0, ToutesOctaves()};
}
Acces AccesCourant() { return AccesDe(etatUnite()); }

}  // namespace

void Enregistre(const Acces& a, int16_t line, uint8_t code) {
  if (!a.prise) return;
  if (a.toutesOctaves) {
    for (int l = int(ModSol(line, 7)); l < kNbLignesAlteration; l += 7) a.alt.AlterationCourante[l] = code;
  } else {
    a.alt.AlterationCourante[LigneTable(line)] = code;
  }
}

// Every line takes its step's accidental: the key's seven bytes repeated,
// copied by doubling blocks (this runs before every note is spelled).
void RazDepuisTonalite(const Acces& a, const Tonalite& key) {
  if (!a.prise) return;
  auto& eAlterations = a.alt;
  std::memcpy(eAlterations.AlterationCourante, key.alterations, 7);
  for (int fait = 7; fait < kNbLignesAlteration; fait *= 2) {
    const int n = fait * 2 <= kNbLignesAlteration ? fait : kNbLignesAlteration - fait;
    std::memcpy(eAlterations.AlterationCourante + fait, eAlterations.AlterationCourante, size_t(n));
  }
}

void TonaliteMesure(Portee** staff, int16_t bar, Tonalite* key) {
  // Drums on a standard staff show no key: their notes are spelled in C.
  if (!staff || (*staff)->type == kTypePorteeBatterieStd) {
    CvtTonaliteStdEnTonalite(0, 1, key);
    return;
  }
  CvtMesureEnTonalite(staff, bar, key);
}

// The bar of a tick on a staff's score (0 without one).
int16_t MesureDuTemps(Portee** staff, int32_t tick) {
  Partition** score = staff ? (*staff)->partition : nullptr;
  return score ? CvtTempsEnMesure(score, tick) : int16_t(0);
}

// A note tied over the bar line from the same pitch, as a reader sees it:
// its accidental is not printed again, and it sets none in force for the
// rest of the bar (a later note on that line states its own). The tie's
// source ends where the bar starts, a few signs back at most.
bool LieeDepuisMesurePrecedente(Portee** staff, int32_t index, int64_t tick, int32_t barStart) {
  if (tick != barStart || barStart <= 0 || index <= 0) return false;
  Portee** source = nullptr;
  const uint32_t id = GetLiaisonDestNote(staff, index, &source, kLiaisonCoule);
  if (!id || (source && source != staff)) return false;
  int32_t n = 0;
  const Signe* s = GetSignesPortee(staff, &n);
  if (!s || index >= n) return false;
  const int16_t kind = s[index].kind;
  for (int32_t j = index - 1; j >= 0 && j >= index - 64; j--) {
    Portee** autre = nullptr;
    if (GetLiaisonSourceNote(staff, j, &autre, kLiaisonCoule) == id) return GetSignesPortee(staff, &n)[j].kind == kind;
  }
  return false;
}

// The first note of a staff that starts at or after the tick, and its start.
Curseur PremiereNoteDepuis(Portee** staff, int32_t tick) {
  const int32_t i = CvtTempsEnIndexNote(staff, tick);
  return Curseur{staff, i, CvtIndexNoteEnTemps(staff, i)};
}

}  // namespace

int16_t CvtAlterationEnDecalageDemiTon(uint8_t code) { return int16_t(Decalage(code)); }

uint8_t GlypheAlteration(uint8_t code) {
  static const uint8_t glyphes[6] = {110, 35, 0, 98, 220, 186};
  return code <= 5 ? glyphes[code] : 0;
}

LignesSeules::LignesSeules() : seules_(etatUnite().lignesSeules), avant_(seules_) { seules_ = true; }
LignesSeules::~LignesSeules() { seules_ = avant_; }

void SetPriseEnCompteAlterations(uint8_t on) { etatUnite().priseEnCompteAlterations = on; }
uint8_t GetPriseEnCompteAlterations() { return etatUnite().priseEnCompteAlterations; }

namespace {

// The line and code of a pitch (not negative) with the requested byte
// `octet`, the accidentals in force aside.
void Epelle(const Tonalite* key, int32_t pitch, uint8_t octet, int32_t* line, uint8_t* code) {
  // Codes 6 and 7 mean nothing: the key spells such a note.
  uint8_t req = octet & kAlterationMasque;
  if (req > 5) req = kAlterationAucune;
  if (req != kAlterationAucune) {
    const int32_t base = pitch - Decalage(req);
    const int8_t step = kHauteurNeutre2Ligne[ModSol(base, 12)];
    if (step >= 0) {
      *line = DivSol(base, 12) * 7 + step;
      *code = req;
      return;
    }
  }
  const int32_t n = ModSol(pitch, 12);
  // The last step spelling the pitch class wins. A step's pitch class
  // shifted by the key lies in -2..13, one octave off at most.
  for (int s = 6; s >= 0; s--) {
    const uint8_t k = key ? key->alterations[s] : 0;
    const int32_t d = Decalage(k);
    const int32_t v = Note2DemiTonStd[s] + d;
    if (v == n || v == n - 12 || v == n + 12) {
      *line = DivSol(pitch - d, 12) * 7 + s;
      *code = k;
      return;
    }
  }
  *line = DivSol(pitch, 12) * 7 + kInterligneStandard[n];
  *code = kAlterationStandard[n];
}

uint8_t CalcLigne(const EtatAlterations& eAlterations, const Tonalite* key, int16_t pitch, uint8_t* accidental,
                  uint8_t* shown, int16_t* line) {
  const uint8_t octet = accidental ? *accidental : uint8_t(kAlterationAucune);
  if (pitch < 0) {
    if (shown) *shown = kAlterationAucune;
    if (line) *line = 0;
    if (accidental) *accidental = kAlterationAucune;
    return kAlterationAucune;
  }
  int32_t l = 0;
  uint8_t code = kAlterationAucune;
  Epelle(key, pitch, octet, &l, &code);
  const uint8_t enVigueur = eAlterations.AlterationCourante[LigneTable(l)];
  uint8_t s = code == enVigueur ? uint8_t(kAlterationAucune) : code;
  if (octet & kAlterationToujours) s = code;
  if (eAlterations.marqueChangementAlteration && enVigueur != 0 && enVigueur != kAlterationAucune && enVigueur <= 5) {
    const int d = CvtAlterationEnDecalageDemiTon(code) - CvtAlterationEnDecalageDemiTon(enVigueur);
    if (d >= 2 || d <= -2) s |= kAlterationChangement;
  }
  if (accidental) *accidental = code;
  if (shown) *shown = s;
  if (line) *line = int16_t(l);
  return s;
}

}  // namespace

uint8_t CalcLigneEtAlterationTheoriques(const Tonalite* key, int16_t pitch, uint8_t* accidental, uint8_t* shown,
                                        int16_t* line) {
  return CalcLigne(etatAlterations(), key, pitch, accidental, shown, line);
}

namespace {

void GracesDuGroupe(const Acces& a, const ParamEffet* e, const Tonalite* key, const Signe* note, int16_t group) {
  if (!e || e->sansGraces) return;
  for (int g = 0; g < kNbGraceNotes && e->graces[g].utilise; g++) {
    const GraceNote& grace = e->graces[g];
    if ((grace.apres ? 1 : 0) != (group ? 1 : 0)) continue;
    uint8_t code = grace.alteration;
    int16_t line = 0;
    CalcLigne(a.alt, key, int16_t(note->kind + grace.decalage), &code, nullptr, &line);
    Enregistre(a, line, code);
  }
}

void PrendEnCompteGrace(const Acces& a, Portee** staff, const Tonalite* key, const Signe* note, int16_t group) {
  if (!staff || !note || note->kind < 0) return;
  GracesDuGroupe(a, GetParamEffetNote(staff, note), key, note, group);
}

// True when the note, taken as still sounding (mode 2), leaves grace notes
// after it untaken: a later tick that finds it ended must take them in their
// place, so a walk taken on stops being valid there. Any other note gives
// the same accidentals in force whether it has ended or not.
bool PrendEnCompteSigne(const Acces& a, Portee** staff, const Tonalite* key, const Signe* note, int16_t mode) {
  if (mode == 0 || !note || note->kind < 0) return false;
  // Looked up once for the grace notes before and after.
  const ParamEffet* e = staff ? GetParamEffetNote(staff, note) : nullptr;
  GracesDuGroupe(a, e, key, note, 0);
  if (mode >= 2 && !(note->alteration & kAlterationMasquee)) {
    uint8_t code = note->alteration;
    int16_t line = 0;
    CalcLigne(a.alt, key, note->kind, &code, nullptr, &line);
    Enregistre(a, line, code);
  }
  if (mode >= 3) {
    GracesDuGroupe(a, e, key, note, 1);
    return false;
  }
  if (!e || e->sansGraces) return false;
  for (int g = 0; g < kNbGraceNotes && e->graces[g].utilise; g++)
    if (e->graces[g].apres) return true;
  return false;
}

}  // namespace

void PrendEnCompteGraceNote(Portee** staff, const Tonalite* key, const Signe* note, int16_t group) {
  PrendEnCompteGrace(AccesCourant(), staff, key, note, group);
}

void PrendEnCompteSignePourAlteration(Portee** staff, const Tonalite* key, const Signe* note, int16_t mode) {
  PrendEnCompteSigne(AccesCourant(), staff, key, note, mode);
}

namespace {

// The accidentals in force before a note; the start of its bar when it is
// one of the staff's notes (-1 otherwise).
int32_t AlterationsJusquaNous(EtatUnite& etatU, const Acces& acces, Portee** staff, int32_t noteIndex, int32_t tick,
                              int16_t bar, Tonalite* key, int16_t graceMode, int32_t* debut) {
  auto& suite = etatU.suite;
  auto& AlterationCourante = acces.alt.AlterationCourante;
  *debut = -1;
  Tonalite k;
  int32_t n = 0;
  const Signe* s = staff ? GetSignesPortee(staff, &n) : nullptr;
  // Without recording there is nothing to carry from one call to the next.
  const bool suivie = etatU.suiteOuverte > 0 && etatU.priseEnCompteAlterations && s && noteIndex >= 0 &&
                      noteIndex < n && (*staff)->modeFusion == kFusionAucune;
  int32_t premier = noteIndex;
  if (s && noteIndex >= 0 && noteIndex < n)
    while (premier > 0 && (s[premier - 1].flags & kSigneAccordSuite)) premier--;
  // The notes walked are as they were: the same array, or (for a reader
  // adding notes) nothing added or removed before where the walk stopped.
  const bool memesNotes = (suite.notes == s && suite.n == n) ||
                          (suite.ajouts && suite.staff == staff &&
                           (*staff)->premierSigneChange >= suite.curseur.index && suite.curseur.index <= n);
  if (suivie && suite.valide && suite.staff == staff && memesNotes && suite.bar == bar &&
      suite.toutesOctaves == acces.toutesOctaves && tick >= suite.tick && tick < suite.finSonnant &&
      premier >= suite.curseur.index) {
    k = suite.key;
    if (key) *key = k;
    std::memcpy(AlterationCourante, suite.enVigueur, sizeof AlterationCourante);
    *debut = suite.debutMesure;
  } else {
    suite.valide = false;
    TonaliteMesure(staff, bar, &k);
    if (key) *key = k;
    RazDepuisTonalite(acces, k);
    if (!s || noteIndex < 0 || noteIndex >= n) return noteIndex;
  }
  Partition** score = (*staff)->partition;
  if (!suite.valide) *debut = score ? CvtMesureEnTemps(score, bar) : 0;
  const int32_t debutMesure = *debut;
  auto mode = [tick](const Signe& note, int64_t t) { return int16_t(t + note.duree <= tick ? 3 : 2); };

  int16_t tete = -1, fin = -1;
  if (score && (*staff)->modeFusion != kFusionAucune) {
    tete = CvtIndexPorteeEnIndexPorteeDebutFusion(score, (*staff)->index);
    fin = CvtIndexPorteeEnIndexPorteeFinFusion(score, tete);
  }
  if (tete < 0 || tete == fin) {
    Curseur c = suite.valide ? suite.curseur : PremiereNoteDepuis(staff, debutMesure);
    int64_t finSonnant = suite.valide ? suite.finSonnant : INT64_MAX;
    for (int32_t i = c.index; i < premier; i++) {
      s = GetSignesPortee(staff, &n);
      const Signe note = s[i];
      if (!LieeDepuisMesurePrecedente(staff, i, c.temps, debutMesure) &&
          PrendEnCompteSigne(acces, staff, &k, &note, mode(note, c.temps)))
        finSonnant = std::min(finSonnant, c.temps + note.duree);
      if (!(note.flags & kSigneAccordSuite)) c.temps += note.duree;
    }
    if (suivie) {
      suite.valide = true;
      suite.staff = staff;
      suite.notes = GetSignesPortee(staff, &suite.n);
      suite.bar = bar;
      suite.toutesOctaves = acces.toutesOctaves;
      suite.key = k;
      suite.debutMesure = debutMesure;
      suite.curseur = Curseur{staff, std::max(c.index, premier), c.temps};
      suite.tick = tick;
      suite.finSonnant = finSonnant;
      std::memcpy(suite.enVigueur, AlterationCourante, sizeof AlterationCourante);
      if (suite.ajouts) (*staff)->premierSigneChange = INT32_MAX;
    }
  } else {
    // Every staff of the group in time order: the earliest cursor first, the
    // first staff in group order on a tie. Taken on from where the last call
    // of the same bar stopped when nothing it read has changed: the same
    // notes, or (for a reader adding notes) nothing added or removed on any
    // staff before where its cursor stopped.
    auto& groupe = etatU.groupe;
    const bool suivieGroupe = etatU.suiteOuverte > 0 && etatU.priseEnCompteAlterations;
    bool reprise = suivieGroupe && groupe.valide && groupe.score == score && groupe.tete == tete && groupe.fin == fin &&
                   groupe.bar == bar && groupe.debutMesure == debutMesure &&
                   groupe.toutesOctaves == acces.toutesOctaves && tick >= groupe.tick && tick < groupe.finSonnant &&
                   std::memcmp(groupe.cle, k.alterations, sizeof groupe.cle) == 0 &&
                   groupe.portees.size() == size_t(fin - tete + 1);
    for (int16_t p = tete; reprise && p <= fin; p++)
      reprise = groupe.portees[size_t(p - tete)] == GetPorteeIndex(score, p);
    for (size_t c = 0; reprise && c < etatU.curseurs.size(); c++) {
      const Curseur& curseur = etatU.curseurs[c];
      int32_t m = 0;
      const Signe* notes = GetSignesPortee(curseur.staff, &m);
      const size_t p =
          size_t(std::find(groupe.portees.begin(), groupe.portees.end(), curseur.staff) - groupe.portees.begin());
      reprise = p < groupe.notes.size() &&
                (groupe.notes[p] == std::make_pair(notes, m) ||
                 (suite.ajouts && (*curseur.staff)->premierSigneChange >= curseur.index && curseur.index <= m));
    }
    groupe.valide = false;
    int64_t finSonnant = INT64_MAX;
    if (reprise) {
      std::memcpy(AlterationCourante, groupe.enVigueur, sizeof AlterationCourante);
      finSonnant = groupe.finSonnant;
    } else {
      etatU.curseurs.clear();
      for (int16_t p = tete; p <= fin; p++)
        if (Portee** autre = GetPorteeIndex(score, p)) etatU.curseurs.push_back(PremiereNoteDepuis(autre, debutMesure));
    }
    for (;;) {
      // A staff whose notes are all taken waits at their end, where a reader
      // may add the next.
      Curseur* choisi = nullptr;
      const Signe* notes = nullptr;
      for (Curseur& c : etatU.curseurs) {
        if (c.temps >= tick || (choisi && c.temps >= choisi->temps)) continue;
        int32_t m = 0;
        const Signe* sc = GetSignesPortee(c.staff, &m);
        if (!sc || c.index >= m) continue;
        choisi = &c;
        notes = sc;
      }
      if (!choisi) break;
      const Signe note = notes[choisi->index];
      if (!LieeDepuisMesurePrecedente(choisi->staff, choisi->index, choisi->temps, debutMesure) &&
          PrendEnCompteSigne(acces, choisi->staff, &k, &note, mode(note, choisi->temps)))
        finSonnant = std::min(finSonnant, choisi->temps + note.duree);
      choisi->index++;
      if (!(note.flags & kSigneAccordSuite)) choisi->temps += note.duree;
    }
    if (suivieGroupe) {
      groupe.valide = true;
      groupe.score = score;
      groupe.tete = tete;
      groupe.fin = fin;
      groupe.bar = bar;
      groupe.toutesOctaves = acces.toutesOctaves;
      std::memcpy(groupe.cle, k.alterations, sizeof groupe.cle);
      groupe.debutMesure = debutMesure;
      groupe.tick = tick;
      groupe.finSonnant = finSonnant;
      groupe.portees.clear();
      groupe.notes.clear();
      for (int16_t p = tete; p <= fin; p++) {
        int32_t m = 0;
        Portee** autre = GetPorteeIndex(score, p);
        const Signe* notes = autre ? GetSignesPortee(autre, &m) : nullptr;
        groupe.portees.push_back(autre);
        groupe.notes.emplace_back(notes, m);
        if (suite.ajouts && autre) (*autre)->premierSigneChange = INT32_MAX;
      }
      std::memcpy(groupe.enVigueur, AlterationCourante, sizeof AlterationCourante);
    }
  }
  if (graceMode) {
    s = GetSignesPortee(staff, &n);
    const Signe note = s[noteIndex];
    PrendEnCompteSigne(acces, staff, &k, &note, graceMode);
  }
  return premier;
}

}  // namespace

SuiteAlterations::SuiteAlterations(bool ajouts) {
  auto& etatU = etatUnite();
  if (etatU.suiteOuverte++ == 0) {
    etatU.suite.valide = false;
    etatU.groupe.valide = false;
    etatU.suite.ajouts = ajouts;
  }
}
SuiteAlterations::~SuiteAlterations() {
  auto& etatU = etatUnite();
  if (--etatU.suiteOuverte == 0) {
    etatU.suite.valide = false;
    etatU.groupe.valide = false;
    etatU.suite.ajouts = false;
  }
}

int32_t CalculeAlterationsJusquaNous(Portee** staff, int32_t noteIndex, int32_t tick, Tonalite* key,
                                     int16_t graceMode) {
  int32_t debut;
  auto& etatU = etatUnite();
  return AlterationsJusquaNous(etatU, AccesDe(etatU), staff, noteIndex, tick, MesureDuTemps(staff, tick), key,
                               graceMode, &debut);
}

int32_t InitAlterationGraceNote(Portee** staff, int32_t noteIndex, int16_t graceMode) {
  return CalculeAlterationsJusquaNous(staff, noteIndex, CvtIndexNoteEnTemps(staff, noteIndex), nullptr, graceMode);
}

int16_t CalcPosAlterationFnNote(Portee** staff, const Signe* note, int16_t* line, uint8_t* shown, int32_t noteIndex,
                                int32_t tick) {
  return CalcPosAlterationFnNoteMesure(staff, note, line, shown, noteIndex, tick, MesureDuTemps(staff, tick));
}

int16_t CalcPosAlterationFnNoteMesure(Portee** staff, const Signe* note, int16_t* line, uint8_t* shown,
                                      int32_t noteIndex, int32_t tick, int16_t bar) {
  Tonalite key;
  auto& etatU = etatUnite();
  if (etatU.lignesSeules) {
    // The line alone: the accidentals in force are not read.
    int32_t l = 0;
    if (note && note->kind >= 0) {
      TonaliteMesure(staff, bar, &key);
      uint8_t code = kAlterationAucune;
      Epelle(&key, note->kind, note->alteration, &l, &code);
    }
    if (line) *line = int16_t(l);
    if (shown) *shown = kAlterationAucune;
    return kAlterationAucune;
  }
  int32_t debutMesure;
  const Acces acces = AccesDe(etatU);
  const int32_t premier = AlterationsJusquaNous(etatU, acces, staff, noteIndex, tick, bar, &key, 0, &debutMesure);
  int32_t n = 0;
  const Signe* s = staff ? GetSignesPortee(staff, &n) : nullptr;
  if (s && premier >= 0 && premier < n) {
    // Grace notes before any note of the chord count for all its notes.
    for (int32_t i = premier; i < n; i++) {
      const Signe membre = GetSignesPortee(staff, &n)[i];
      PrendEnCompteGrace(acces, staff, &key, &membre, 0);
      if (!(membre.flags & kSigneAccordSuite)) break;
    }
  }
  uint8_t code = note ? note->alteration : uint8_t(kAlterationAucune);
  uint8_t montre = kAlterationAucune;
  int16_t l = 0;
  CalcLigne(acces.alt, &key, note ? note->kind : int16_t(-1), &code, &montre, &l);
  if (note && !(note->alteration & kAlterationToujours) && staff && (*staff)->partition) {
    Partition** score = (*staff)->partition;
    if (debutMesure < 0) debutMesure = CvtMesureEnTemps(score, bar);
    if (LieeDepuisMesurePrecedente(staff, noteIndex, tick, debutMesure)) montre = kAlterationAucune;
  }
  if (line) *line = l;
  if (shown) *shown = montre;
  return montre;
}

int16_t CalcPosAlterationGraceNote(Portee** staff, const Signe* graceNote, int32_t tick, int16_t* line,
                                   uint8_t* shown) {
  Tonalite key;
  TonaliteMesure(staff, MesureDuTemps(staff, tick), &key);
  uint8_t code = graceNote ? graceNote->alteration : uint8_t(kAlterationAucune);
  uint8_t montre = kAlterationAucune;
  int16_t l = 0;
  const Acces acces = AccesCourant();
  CalcLigne(acces.alt, &key, graceNote ? graceNote->kind : int16_t(-1), &code, &montre, &l);
  if (graceNote && graceNote->kind >= 0) Enregistre(acces, l, code);
  if (line) *line = l;
  if (shown) *shown = montre;
  return montre;
}

int16_t CalcNoteFnPosAlteration(Portee** staff, int16_t line, int32_t tick, uint8_t accidental, const Tonalite* key,
                                int16_t* note) {
  const int32_t step = ModSol(line, 7);
  int32_t pitch = Note2DemiTonStd[step] + 12 * DivSol(line, 7);
  uint8_t code = accidental & kAlterationMasque;
  if (code == kAlterationAucune) {
    uint8_t enVigueur;
    if (tick < 0) {
      enVigueur = key ? key->alterations[step] : uint8_t(0);
    } else {
      CalculeAlterationsJusquaNous(staff, staff ? CvtTempsEnIndexNote(staff, tick) : -1, tick, nullptr, 0);
      enVigueur = etatAlterations().AlterationCourante[LigneTable(line)];
    }
    pitch += CvtAlterationEnDecalageDemiTon(enVigueur);
  } else {
    pitch += CvtAlterationEnDecalageDemiTon(code);
  }
  if (pitch < 0 || pitch > 127) {
    pitch = pitch < 0 ? 0 : 127;
    code = kAlterationAucune;
  }
  if (note) *note = int16_t(pitch);
  return code;
}

int16_t CalculeNoteFnTonalite(int16_t pitch, const Tonalite* key, int16_t* step, uint8_t* accidental) {
  const Acces acces = AccesCourant();
  if (key) RazDepuisTonalite(acces, *key);
  uint8_t code = kAlterationAucune;
  int16_t line = 0;
  CalcLigne(acces.alt, key, int16_t(ModSol(pitch, 12)), &code, nullptr, &line);
  const int16_t s = int16_t(ModSol(line, 7));
  if (step) *step = s;
  if (accidental) *accidental = code;
  return s;
}
