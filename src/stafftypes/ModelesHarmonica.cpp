/*
 * Builds harmonica definitions, either from a built-in table of nine models or from the record's
 * own definition. A built-in model is transposed by the gap between the part's reference pitch and
 * the model's. From a definition it fills a work table giving the pitch of each row and hole.
 * Pitch lookups decode a note's row byte against the definition itself, while the reverse lookup
 * scans the work table. The staff wrappers fetch the record through GetTablature and give 0, -1 or
 * 255 when there is none.
 */
#include "stafftypes/ModelesHarmonica.h"

#include <algorithm>
#include <cstring>

#include "model/Portee.h"
#include "model/TablaturePortee.h"
#include "stafftypes/ServicesTypesPortee.h"

namespace {

// One built-in model. The breath arrays have 16 places so the 16-hole chromatic fits, while the
// extra rows, used by the valved models, cover only 10 holes.
struct Modele {
  uint32_t code;
  uint8_t reference;
  const char* francais;
  const char* anglais;
  int16_t trous;
  uint8_t chromatique, bends, valves;
  int16_t premierTrouNormal;
  uint8_t souffle[16], aspire[16], souffleCoulisse[16], aspireCoulisse[16];
  uint8_t rangees[kNbRangeesSupHarmonica][10];
};

// The table's rows; model codes reach them through kRangeeDuCode. Fields:
// code, reference, names, holes, chromatic, bends, valved, first plain hole,
// blow, draw, slide blow, slide draw, extra rows.
// clang-format off
#define RICHTER_SOUFFLE {60, 64, 67, 72, 76, 79, 84, 88, 91, 96}
#define RICHTER_ASPIRE {62, 67, 71, 74, 77, 81, 83, 86, 89, 93}
// The rows are not in code order: code 1 (Chromatic) is row 4 and code 3 is row 1, which is why
// lookups go through kRangeeDuCode.
const Modele kModeles[kNbModelesHarmonica] = {
    {0, 60, "Diatonique Majeur", "Diatonic Major", 10, 0, 1, 0, 0,
     RICHTER_SOUFFLE, RICHTER_ASPIRE, {}, {}, {}},
    {3, 60, "Diatonique Mineur", "Natural Minor Diatonic", 10, 0, 1, 0, 0,
     {60, 63, 67, 72, 75, 79, 84, 87, 91, 96}, {62, 67, 70, 74, 77, 81, 82, 86, 89, 93}, {}, {}, {}},
    {4, 60, "Harmonique Mineur", "Harmonic Minor", 10, 0, 1, 0, 0,
     {60, 63, 67, 72, 75, 79, 84, 87, 91, 96}, {62, 67, 71, 74, 77, 80, 83, 86, 89, 92}, {}, {}, {}},
    {2, 60, "Melody Maker", "Melody Maker", 10, 0, 1, 0, 0,
     {60, 64, 69, 72, 76, 79, 84, 88, 91, 96}, {62, 67, 71, 74, 78, 81, 83, 86, 90, 93}, {}, {}, {}},
    {1, 60, "Chromatique", "Chromatic", 12, 1, 0, 0, 0,
     {60, 64, 67, 72, 72, 76, 79, 84, 84, 88, 91, 96},
     {62, 65, 69, 71, 74, 77, 81, 83, 86, 89, 93, 95},
     {61, 65, 68, 73, 73, 77, 80, 85, 85, 89, 92, 97},
     {63, 66, 70, 72, 75, 78, 82, 84, 87, 90, 94, 98}, {}},
    {5, 48, "Chromatique 16 trous", "Chromatic 16 holes", 16, 1, 0, 0, 5,
     {48, 52, 55, 60, 60, 64, 67, 72, 72, 76, 79, 84, 84, 88, 91, 96},
     {50, 53, 57, 59, 62, 65, 69, 71, 74, 77, 81, 83, 86, 89, 93, 95},
     {49, 53, 56, 61, 61, 65, 68, 73, 73, 77, 80, 85, 85, 89, 92, 97},
     {51, 54, 58, 60, 63, 66, 70, 72, 75, 78, 82, 84, 87, 90, 94, 98}, {}},
    {6, 60, "Diatonique Lydien", "Diatonic Country", 10, 0, 0, 0, 0,
     {60, 64, 67, 72, 76, 79, 84, 88, 91, 96}, {62, 67, 71, 74, 78, 81, 83, 86, 89, 93}, {}, {}, {}},
    {7, 60, "Accordage Richter (valve)", "Richter tuned (valved)", 10, 0, 0, 1, 0,
     RICHTER_SOUFFLE, RICHTER_ASPIRE, {}, {},
     {{61, 66, 70, 73, 0, 80, 82, 85, 0, 92},
      {71, 63, 0, 0, 75, 78, 0, 87, 90, 94},
      {0, 65, 69, 0, 0, 0, 0, 0, 0, 0},
      {},
      {0, 0, 68, 0, 0, 0, 0, 0, 0, 0}}},
    {8, 60, "Valve SUB30 Ultrabend", "Valved SUB30 Ultrabend", 10, 0, 0, 1, 0,
     RICHTER_SOUFFLE, RICHTER_ASPIRE, {}, {},
     {{61, 65, 68, 73, 0, 80, 94, 85, 88, 92},
      {71, 63, 66, 83, 75, 78, 0, 87, 90, 95},
      {0, 66, 69, 0, 0, 0, 0, 0, 0, 0},
      {0, 0, 0, 0, 0, 0, 0, 0, 0, 94},
      {0, 0, 70, 0, 0, 0, 0, 0, 0, 0}}},
};
#undef RICHTER_SOUFFLE
#undef RICHTER_ASPIRE
// clang-format on

// Table row of each model code.
constexpr int kRangeeDuCode[kNbModelesHarmonica] = {0, 4, 3, 1, 2, 5, 6, 7, 8};

// Writes exactly 32 bytes: it clears them all, then copies at most 31 characters, so the last byte
// stays zero even for a longer name.
void Copie(char* dest, const char* src) {
  std::memset(dest, 0, 32);
  std::strncpy(dest, src, 31);
}

// Overblows and every hole past m.trous are left at zero by the value initialisation. The second
// reference pitch gets the same value as the first.
DefinitionHarmonica DepuisTable(const Modele& m) {
  DefinitionHarmonica d{};
  d.code = m.code;
  d.hauteurReference = m.reference;
  d.hauteurReference2 = m.reference;
  Copie(d.nomFrancais, m.francais);
  Copie(d.nomAnglais, m.anglais);
  d.nbTrous = m.trous;
  d.chromatique = m.chromatique;
  d.bends = m.bends;
  d.valves = m.valves;
  d.premierTrouNormal = m.premierTrouNormal;
  for (int t = 0; t < m.trous; t++) {
    d.souffle[t] = m.souffle[t];
    d.aspire[t] = m.aspire[t];
    d.souffleCoulisse[t] = m.souffleCoulisse[t];
    d.aspireCoulisse[t] = m.aspireCoulisse[t];
    // The extra rows of the table are 10 wide, so holes 10 and up keep zero there.
    if (t < 10)
      for (int r = 0; r < kNbRangeesSupHarmonica; r++) d.rangees[r][t] = m.rangees[r][t];
  }
  return d;
}

// A transposed pitch stays a note number; 0 still means no note.
uint8_t Transpose(uint8_t p, int32_t d) { return p ? uint8_t(std::clamp<int32_t>(p + d, 1, 127)) : uint8_t(0); }

// A hole counts as sounding when any of its four breaths has a nonzero pitch. t must be below
// kNbTrousHarmonica.
bool Sonne(const DefinitionHarmonica& d, int t) {
  return d.souffle[t] || d.aspire[t] || d.souffleCoulisse[t] || d.aspireCoulisse[t];
}

// A harmonica has 10, 12 or 16 holes. Any other count (a damaged or foreign
// definition) becomes the smallest of them that keeps every hole that sounds.
int16_t NbTrousValide(const DefinitionHarmonica& d) {
  if (d.nbTrous == 10 || d.nbTrous == 12 || d.nbTrous == 16) return d.nbTrous;
  int dernier = 0;
  for (int t = 0; t < kNbTrousHarmonica; t++)
    if (Sonne(d, t)) dernier = t + 1;
  // For example, a count of 11 whose last sounding hole is the 11th becomes 12. A definition that
  // sounds only up to hole 8 becomes 10.
  return dernier <= 10 ? 10 : dernier <= 12 ? 12 : 16;
}

const Harmonica* RecordHarmonica(Portee** staff) {
  Tablature** t = staff ? GetTablature(staff) : nullptr;
  return t ? &(*t)->harmonica : nullptr;
}

}  // namespace

bool CalculeDefinitionHarmonica(int32_t code, const Harmonica& h, DefinitionHarmonica* out) {
  if (!out) return false;
  DefinitionHarmonica d;
  // The record's own definition is not transposed. Only its hole count is corrected, and its first
  // plain hole is clamped into 0 to nbTrous.
  if (code == -1) {
    d = h.definition;
    d.nbTrous = NbTrousValide(d);
    d.premierTrouNormal = int16_t(std::clamp<int>(d.premierTrouNormal, 0, d.nbTrous));
  } else if (code >= 0 && code < kNbModelesHarmonica) {
    d = DepuisTable(kModeles[kRangeeDuCode[code]]);
    // With a part reference of 62 and a model reference of 60, the gap is +2, so a blow of 60
    // becomes 62. Transpose clamps to 1..127 and leaves 0 holes empty.
    const int32_t ecart = int32_t(h.hauteurReference) - d.hauteurReference;
    if (ecart != 0) {
      for (int t = 0; t < d.nbTrous; t++) {
        d.souffle[t] = Transpose(d.souffle[t], ecart);
        d.aspire[t] = Transpose(d.aspire[t], ecart);
        d.souffleCoulisse[t] = Transpose(d.souffleCoulisse[t], ecart);
        d.aspireCoulisse[t] = Transpose(d.aspireCoulisse[t], ecart);
        for (auto& r : d.rangees) r[t] = Transpose(r[t], ecart);
      }
    }
  } else {
    return false;
  }
  // Only a plain diatonic takes its bends and overblows from the part. Valved and chromatic models
  // keep the values of their definition.
  if (!d.valves && !d.chromatique) {
    d.bends = h.bendsPermis;
    d.overblows = h.overblowsPermis;
  }
  *out = d;
  return true;
}

int16_t CalculeDefinitionHarmonica(int32_t code, Portee** staff, DefinitionHarmonica* out) {
  const Harmonica* h = RecordHarmonica(staff);
  return h && CalculeDefinitionHarmonica(code, *h, out) ? 1 : 0;
}

bool InitTabCalcHarmonica(int32_t code, const Harmonica& h, TabCalcHarmonica* out) {
  if (!out) return false;
  // Clearing first leaves every unfilled row at 0, meaning no note, and leaves the table cleared
  // when the code is unknown.
  std::memset(out, 0, sizeof *out);
  if (!CalculeDefinitionHarmonica(code, h, &out->definition)) return false;
  const DefinitionHarmonica& d = out->definition;
  auto& r = out->rangees;
  for (int t = 0; t < d.nbTrous; t++) {
    const int souffle = d.souffle[t], aspire = d.aspire[t];
    r[kRangeeAspire][t] = uint8_t(aspire);
    r[kRangeeSouffle][t] = uint8_t(souffle);
    // On a chromatic, row 2 holds the slide draw and row 3 the slide blow. Nothing is bent.
    if (d.chromatique) {
      r[2][t] = d.aspireCoulisse[t];
      r[3][t] = d.souffleCoulisse[t];
      continue;
    }
    // Valved models copy their extra rows as they stand into rows 2 and up.
    if (d.valves) {
      for (int k = 0; k < kNbRangeesSupHarmonica; k++) r[2 + k][t] = d.rangees[k][t];
      continue;
    }
    // A hole with one breath only has nothing to bend toward.
    if (!souffle || !aspire) continue;
    if (d.bends) {
      // Blow bends go on the odd rows 3 to 13 and draw bends on the even rows 2 to 12, each one
      // semitone lower and stopping above the other breath. A hole with draw 71 and blow 67 gives
      // row 2 = 70, row 4 = 69 and row 6 = 68. A hole with blow 88 and draw 86 gives only row 3 =
      // 87.
      if (souffle > aspire) {
        for (int k = 1; k <= 6 && souffle - k > aspire; k++) r[1 + 2 * k][t] = uint8_t(souffle - k);
      } else if (aspire - 1 > souffle) {
        for (int k = 1; k <= 6 && aspire - k > souffle; k++) r[2 * k][t] = uint8_t(aspire - k);
      }
    }
    if (d.overblows) {
      // A hole with blow 60 and draw 62 gets overblow row 15 = 63. A hole with blow 88 and draw 86
      // gets overdraw row 14 = 89. When the two breaths are equal, the hole gets neither.
      if (aspire < souffle) r[kRangeeOverdraw][t] = uint8_t(std::min(souffle + 1, 127));
      else if (souffle < aspire) r[kRangeeOverblow][t] = uint8_t(std::min(aspire + 1, 127));
    }
  }
  return true;
}

// Without a record the table is still cleared, as it would be on failure.
int16_t InitTabCalcHarmonica(int32_t code, Portee** staff, TabCalcHarmonica* out) {
  const Harmonica* h = RecordHarmonica(staff);
  if (!h) {
    if (out) std::memset(out, 0, sizeof *out);
    return 0;
  }
  return InitTabCalcHarmonica(code, *h, out) ? 1 : 0;
}

int16_t CalculeHauteurNoteHarmonica(const Harmonica& h, uint8_t row, int16_t hole) {
  DefinitionHarmonica d;
  // The pitch is read against the part's own model, h.modele.
  if (!CalculeDefinitionHarmonica(h.modele, h, &d) || hole < 0 || hole >= kNbTrousHarmonica || hole >= d.nbTrous)
    return -1;
  // The row byte's low bit is the breath (1 = blow) and bits 1 to 3 are the bend count. The chord
  // place in the high nibble is masked away. Row 5 is blow minus 2, row 0x12 is draw minus 1, and
  // row 14 gives k = 7, so blow + 1.
  const bool souffle = row & 1;
  const int k = (row >> 1) & 7;
  int p;
  // Once the part uses a chromatic, any nonzero k means the slide note of that breath.
  if (h.chromatiqueUtilise && k != 0) {
    p = souffle ? d.souffleCoulisse[hole] : d.aspireCoulisse[hole];
  } else if (k == kBendsOver) {
    // The other breath's note, a semitone up.
    p = souffle ? d.aspire[hole] : d.souffle[hole];
    if (p) p++;
  } else {
    p = souffle ? d.souffle[hole] : d.aspire[hole];
    if (p) p -= k;
  }
  // An empty hole, or a bend that takes the pitch to zero or below, gives -1.
  return p > 0 ? int16_t(p) : int16_t(-1);
}

int16_t CalculeHauteurNoteTablatureHarmonica(Portee** staff, int16_t row, int16_t hole) {
  const Harmonica* h = RecordHarmonica(staff);
  return h ? CalculeHauteurNoteHarmonica(*h, uint8_t(row), hole) : int16_t(-1);
}

void CalculeCordeCaseNoteTablatureHarmonica(Portee** staff, int16_t pitch, uint8_t* row, uint8_t* hole) {
  if (row) *row = kTrouAucun;
  if (hole) *hole = kTrouAucun;
  TabCalcHarmonica table;
  const Harmonica* h = RecordHarmonica(staff);
  if (!h || pitch <= 0 || !InitTabCalcHarmonica(h->modele, *h, &table)) return;
  // Rows are scanned from 0 and holes from the lowest, and the first match wins. So draw is tried
  // before blow, and plain breaths before bends or over notes.
  for (int r = 0; r < kNbRangeesHarmonica; r++)
    for (int t = 0; t < table.definition.nbTrous; t++)
      if (table.rangees[r][t] == pitch) {
        if (row) *row = uint8_t(r);
        if (hole) *hole = uint8_t(t);
        return;
      }
}
