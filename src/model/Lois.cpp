/*
 * Keeps a staff's laws in a handle, with their count in nbLois. Each law selects notes by two
 * selectors, pitch, velocity range and marks. IsNoteMatchLoi runs those tests in turn, and
 * RechercheLoiSelonNote returns the first law, at or after an index, that a note meets.
 * RechercheHauteurFondamentale finds the pitch picked out at a tick by laws that provide the
 * fundamental. Because a law relative to the fundamental calls that search while matching, a
 * per-thread flag keeps one search from starting inside another.
 */
#include "model/Lois.h"

#include <cstring>

#include "model/Alterations.h"
#include "model/CvtTemps.h"
#include "model/DeleteMesures.h"
#include "model/Partition.h"
#include "model/Portee.h"
#include "model/QRVPOBJ.h"
#include "model/Tonalite.h"
#include "model/TonaliteMaths.h"
#include "platform/EtatFil.h"
#include "platform/Memory.h"
#include "system/Handles.h"

// The count field is 16-bit.
constexpr int32_t kMaxLois = 32767;

// The note's byte is read as signed; a value of -1 lets the note pass any law's first selector.
int16_t SelecteurANote(const Signe* note) { return int8_t(note->octetOption1); }
uint16_t SelecteurBNote(const Signe* note) { return note->motAvantDureeEcrite; }
uint8_t NiveauNote(const Signe* note) { return note->velocity; }

Loi* GetLoisPortee(Portee** staff, int32_t* count) {
  int32_t n = 0;
  if (staff && (*staff)->lois) {
    n = (*staff)->nbLois;
    // The count is bounded by what the handle holds and by 0 from below; the pointer is null when
    // that leaves nothing.
    int32_t cap = int32_t(GetHandleSize((*staff)->lois) / Size(sizeof(Loi)));
    if (n > cap) n = cap;
    if (n < 0) n = 0;
  }
  if (count) *count = n;
  return n > 0 ? reinterpret_cast<Loi*>(*(*staff)->lois) : nullptr;
}

static void LoiDefaut(Portee** staff, Loi* l) {
  std::memset(l, 0, sizeof *l);
  l->selecteurA = kLoiSelecteurATous;
  l->hauteur = kLoiHauteurToutes;
  l->selecteurB = kLoiSelecteurBTous;
  l->valeurPortee = (*staff)->instrument;
  l->valeur1 = 1;
  l->noteJeu = 60;
  l->octetJeu = -1;
  l->dureeJeu = 80640;
  const int8_t jeu[6] = {-1, -1, -1, 127, -1, -1};
  std::memcpy(l->octetsJeu, jeu, sizeof jeu);
  RazNote(&l->note, 60, 80640);
  InitDefaultParamEffet(nullptr, &l->effets);
  l->modeLegende = 1;
  l->ajustAlteration = 2;
  l->plageHaut = 127;
  l->plageHaut2 = 127;
  l->active = 1;
}

int32_t NewLoi(Portee** staff) {
  if (!staff) return -1;
  int32_t n;
  GetLoisPortee(staff, &n);
  if (n >= kMaxLois) return -1;
  Loi nouvelle;
  if (n > 0) {
    // A new law starts as an unselected copy of the last one; a staff's first law takes the
    // defaults instead.
    nouvelle = GetLoisPortee(staff, &n)[n - 1];
    nouvelle.selectionnee = 0;
    // The copy gets marks of its own: two laws sharing one handle would free
    // it twice.
    nouvelle.effets.marks = nullptr;
    Handle marks = GetLoisPortee(staff, &n)[n - 1].effets.marks;
    if (marks && !(nouvelle.effets.marks = DupHandle(marks))) return -1;
  } else {
    LoiDefaut(staff, &nouvelle);
  }
  if (!(*staff)->lois) (*staff)->lois = NewHandle(0);
  // On failure the duplicated marks are freed, since no stored law owns them yet.
  if (!(*staff)->lois || !RetailleHandle((*staff)->lois, Size(n + 1) * Size(sizeof(Loi)))) {
    DeleteTabMark(&nouvelle.effets.marks);
    return -1;
  }
  reinterpret_cast<Loi*>(*(*staff)->lois)[n] = nouvelle;
  (*staff)->nbLois = int16_t(n + 1);
  return n;
}

void DisposeLoisPortee(Portee** staff) {
  if (!staff) return;
  int32_t n;
  Loi* l = GetLoisPortee(staff, &n);
  // Each law owns its marks handle, so the marks are freed before the block that holds the laws.
  for (int32_t i = 0; i < n; i++) DeleteTabMark(&l[i].effets.marks);
  LibereHandle(&(*staff)->lois);
  (*staff)->nbLois = 0;
}

// Semitone shift of a key-signature or accidental code (1 sharp, 2 none,
// 3 flat, 4 and 5 the doubles); 0 for the others.
static int16_t DecalageAlteration(uint8_t code) {
  static const int16_t decalage[6] = {0, 1, 0, -1, 2, -2};
  return code <= 5 ? decalage[code] : 0;
}

// The remainder stays in 0..11 for negative values too: -1 gives 11, and -13 gives 11.
static int16_t ModuloDouze(int32_t v) { return int16_t(((v % 12) + 12) % 12); }

bool IsNoteMatchLoi(Portee** staff, const Signe* note, const Loi* law, int32_t tick) {
  if (!note || !law) return false;
  Partition** score = staff ? (*staff)->partition : nullptr;
  // A law with kLoiSelecteurATous, or a note whose selector is -1, passes this test.
  if (law->selecteurA != kLoiSelecteurATous && SelecteurANote(note) != -1 && SelecteurANote(note) != law->selecteurA)
    return false;
  if (law->relatifFondamentale) {
    if (tick < 0) return false;
    int16_t f = RechercheHauteurFondamentale(score, tick);
    if (f < 0) return false;
    // Compares the pitch class above the fundamental; the 240 keeps the left side non-negative.
    // Example: fundamental 62 and note 67 give 245 % 12 = 5.
    if ((240 - f + note->kind) % 12 != (law->hauteur - kLoiHauteurFondamentale) % 12) return false;
  } else if (law->hauteur != kLoiHauteurToutes) {
    if (note->kind < 0) return false;
    // With neither octave freedom nor key mode the pitch must match exactly; otherwise the key at
    // the tick is needed.
    if (!law->horsOctave && law->modeTonalite == 0) {
      if (note->kind != law->hauteur) return false;
    } else {
      Tonalite key;
      if (score) CvtTempsEnTonalite(staff, tick, &key);
      else CvtTonaliteStdEnTonalite(0, 1, &key);
      int32_t hauteur = law->hauteur;
      // Low byte: the law's pitch is moved by the key's tonic in semitones, folded into -6..6, so
      // a tonic 7 semitones up becomes -5.
      if (law->modeTonalite & 0xFF) {
        int16_t t = Note2DemiTonStd[key.degreTonique >= 0 && key.degreTonique < 7 ? key.degreTonique : 0];
        if (key.alterationTonique == 1) t++;
        if (key.alterationTonique == 3) t--;
        if (t > 6) t = int16_t(t - 12);
        if (t < -6) t = int16_t(t + 12);
        hauteur += t;
      }
      // Pitch classes of a law moved below C wrap round to B and under.
      if (law->horsOctave ? ModuloDouze(note->kind) != ModuloDouze(hauteur) : note->kind != hauteur) return false;
      // High byte: the key's accidental on the note's staff degree, plus the law's adjustment,
      // gives the shift that the displayed accidental must show; a displayed code 2 passes only
      // with adjustment 0 or 2.
      if (law->modeTonalite & 0xFF00) {
        int16_t ligne = 0;
        uint8_t affichee = kAlterationAucune;
        CalcPosAlterationFnNote(staff, note, &ligne, &affichee, 0, tick);
        const int16_t degre = int16_t(((ligne % 7) + 7) % 7);
        int16_t decalage =
            int16_t(DecalageAlteration(key.alterations[degre]) + DecalageAlteration(law->ajustAlteration));
        bool ok;
        switch (affichee & kAlterationMasque) {
          case 0: ok = decalage == 0; break;
          case 1: ok = decalage == 1; break;
          case 2: ok = law->ajustAlteration == 0 || law->ajustAlteration == 2; break;
          case 3: ok = decalage == -1; break;
          case 4: ok = decalage == 2; break;
          case 5: ok = decalage == -2; break;
          default: ok = false;
        }
        if (!ok) return false;
      }
    }
  }
  if (law->selecteurB != kLoiSelecteurBTous && SelecteurBNote(note) != kLoiSelecteurBTous &&
      SelecteurBNote(note) != law->selecteurB)
    return false;
  // The velocity range is tested only for entries of non-negative kind.
  if (law->testPlage && note->kind >= 0 && (NiveauNote(note) < law->plageBas || NiveauNote(note) > law->plageHaut))
    return false;
  // The low byte of testMark turns the mark test on and the high byte names the mark; without a
  // staff the test fails.
  if (law->testMark & 0xFF) {
    if (!staff) return false;
    const ParamEffet* e = GetParamEffetNote(staff, note);
    if (!e || !IsMarkInParamEffet(e, uint8_t(law->testMark >> 8), nullptr)) return false;
  }
  return true;
}

int32_t RechercheLoiSelonNote(Portee** staff, int32_t first, const Signe* note, int32_t tick) {
  int32_t n;
  GetLoisPortee(staff, &n);
  if (first < 0) first = 0;
  for (int32_t i = first; i < n; i++) {
    // Copied: matching may look at other staves, never at this list, but the
    // record must not depend on where the handle's block sits.
    Loi law = GetLoisPortee(staff, &n)[i];
    if (IsNoteMatchLoi(staff, note, &law, tick)) return i;
  }
  return -1;
}

namespace {

// What this unit keeps from one call to the next, on each thread.
struct EtatUnite {
  // The fundamental search matches notes against laws, and a law relative to
  // the fundamental would start the search again: such laws provide nothing,
  // and a search never runs inside another.
  bool rechercheFondamentaleEnCours = false;
};

EtatUnite& etatUnite() { return BlocFil<EtatUnite>(); }

}  // namespace

static bool Fournit(const Loi& law) { return law.fournitFondamentale && !law.relatifFondamentale; }

int16_t RechercheHauteurFondamentale(Partition** score, int32_t tick) {
  auto& etatU = etatUnite();
  // Returns -1 without a score, or when a search is already running on this thread.
  if (!score || etatU.rechercheFondamentaleEnCours) return -1;
  etatU.rechercheFondamentaleEnCours = true;
  int16_t resultat = -1;
  bool trouve = false;
  for (int16_t p = 0; p < (*score)->nbPortees && !trouve; p++) {
    Portee** staff = (*score)->portees[p];
    int32_t nl;
    const Loi* lois = GetLoisPortee(staff, &nl);
    int32_t premiere = 0;
    while (premiere < nl && !Fournit(lois[premiere])) premiere++;
    if (premiere >= nl) continue;
    int32_t i = CvtTempsEnIndexNote(staff, tick);
    int32_t debut = GetTempsLastCvtTempsEnIndxNote();
    int32_t n;
    const Signe* s = GetSignesPortee(staff, &n);
    // GetTempsLastCvtTempsEnIndxNote gives the start of the entry found. When that start lies
    // after the tick, the search steps back to the first entry of the previous chord. A
    // kSigneAccordSuite flag on an entry means the next entry belongs to the same chord.
    if (debut > tick && i > 0) {
      // The chord sounding at the tick started before it.
      i--;
      while (i > 0 && (s[i - 1].flags & kSigneAccordSuite)) i--;
    }
    // Walks the chord's entries until one meets a providing law; the first staff with a match
    // gives the result, as that note's pitch.
    for (; i < n && !trouve; i++) {
      Signe note = GetSignesPortee(staff, &n)[i];
      for (int32_t k = premiere; k < nl && !trouve; k++) {
        Loi law = GetLoisPortee(staff, &nl)[k];
        if (Fournit(law) && IsNoteMatchLoi(staff, &note, &law, tick)) {
          trouve = true;
          resultat = note.kind;
        }
      }
      if (!(note.flags & kSigneAccordSuite)) break;
    }
  }
  // Every path that set the flag clears it here, so a later search can run.
  etatU.rechercheFondamentaleEnCours = false;
  return resultat;
}

void SupprimePorteesVolatilesLois(Partition** score) {
  if (!score) return;
  SupprimePorteesVolatilesRepeteDerniereMesure(score);
  SupprimePorteesVolatilesType(score, kVolatileLoi);
}
