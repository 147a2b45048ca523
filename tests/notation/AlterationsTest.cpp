// Accidental spelling: pitches spelled in their key, the accidentals in force
// through a bar (over merged staves, grace notes, hidden accidentals and the
// octave switch), the change mark, and the pitch at a line.
#include <vector>

#include "model/Alterations.h"
#include "model/BarTableFixtures.h"
#include "model/ParamEffet.h"
#include "model/QrvLiaison.h"
#include "model/Tonalite.h"
#include "model/TonaliteMaths.h"
#include "system/DonneesModeGraphique.h"

namespace {

constexpr int32_t kNoire = 40320;

Tonalite Cle(int16_t index) {
  Tonalite k;
  CvtTonaliteStdEnTonalite(index, 1, &k);
  return k;
}

struct AlterationsTest : BarTableTest {
  Portee** staff = nullptr;
  AlterationsTest() {
    Mesures(4);
    staff = Portee0();
  }
  ~AlterationsTest() override {
    etatDonneesModeGraphique().GModeGraphique.drapeaux[1] = 0;
    etatAlterations().marqueChangementAlteration = kMGMarqueChangementAlteration;
    SetPriseEnCompteAlterations(1);
  }
  void Cle(Portee** s, int16_t bar, int16_t index) {
    Tonalite k = ::Cle(index);
    InsereEltTabTonalite(s, bar, &k, nullptr, kVisibleArmure, 0, kLienTonaliteAucun);
  }
  // Quarter notes (pitch, accidental byte) on a staff.
  static void Notes(Portee** s, std::vector<std::pair<int8_t, uint8_t>> notes) {
    for (auto [pitch, acc] : notes) {
      AjouteSigne(s, pitch, kNoire);
      int32_t n;
      GetSignesPortee(s, &n)[n - 1].alteration = acc;
    }
  }
  // The shown code of each note of a staff, spelled where it is drawn: each
  // note walked from its bar's start, and again all in order with the walk
  // taken on from the last note (the spacing's way), which must agree.
  static std::vector<int> Montrees(Portee** s) {
    std::vector<int> out, suivies;
    int32_t n;
    GetSignesPortee(s, &n);
    for (int32_t i = 0; i < n; i++) out.push_back(Montree(s, i, CvtIndexNoteEnTemps(s, i)).shown);
    {
      SuiteAlterations suite;
      for (int32_t i = 0; i < n; i++) suivies.push_back(Montree(s, i, CvtIndexNoteEnTemps(s, i)).shown);
    }
    EXPECT_EQ(suivies, out) << "taken on from the last note";
    return out;
  }
  // A note spelled at a tick: its line, shown code and the accidentals then in force.
  struct Epellation {
    int16_t line = 0;
    uint8_t shown = 99;
    std::vector<uint8_t> enVigueur;
  };
  static Epellation Montree(Portee** s, int32_t i, int32_t tick) {
    int32_t n;
    const Signe note = GetSignesPortee(s, &n)[i];
    Epellation e;
    CalcPosAlterationFnNote(s, &note, &e.line, &e.shown, i, tick);
    e.enVigueur.assign(etatAlterations().AlterationCourante,
                       etatAlterations().AlterationCourante + kNbLignesAlteration);
    return e;
  }
};

TEST(Alterations, SpellingInAKey) {
  const struct {
    int16_t key, pitch;
    uint8_t requested;
    int16_t line;
    uint8_t code, shown;
  } cas[] = {
      {1, 66, 2, 38, 1, 2},      // G major: F sharp is the key's, nothing printed
      {1, 65, 2, 38, 0, 0},      // F natural prints a natural
      {0, 61, 1, 35, 1, 1},      // a requested sharp: C sharp
      {0, 61, 3, 36, 3, 3},      // a requested flat: D flat
      {0, 61, 2, 35, 1, 1},      // the default spelling of a black key
      {0, 70, 2, 41, 3, 3},      // A sharp is written B flat
      {8, 70, 2, 41, 3, 2},      // ... which F major holds
      {0, 61, 0, 35, 1, 1},      // a natural on a black key falls back to the spelling
      {0, 61, 6, 35, 1, 1},      // so does a code that means nothing
      {0, 60, 2 | 8, 35, 0, 0},  // always shown: the natural of C
      {0, 0, 1, -1, 1, 1},       // B sharp below the lowest C: the octave below, not 0
      {0, -1, 1, 0, 2, 2},       // a rest has no accidental
      {7, 60, 2, 34, 1, 2},      // C sharp major: C is the key's B sharp, a step below
      {14, 59, 2, 35, 3, 2},     // C flat major: B is the key's C flat, a step above
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(testing::Message() << c.key << " " << c.pitch << " " << int(c.requested));
    const Tonalite k = Cle(c.key);
    for (int l = 0; l < kNbLignesAlteration; l++) etatAlterations().AlterationCourante[l] = k.alterations[l % 7];
    uint8_t acc = c.requested, shown = 99;
    int16_t line = 99;
    EXPECT_EQ(CalcLigneEtAlterationTheoriques(&k, c.pitch, &acc, &shown, &line), c.shown);
    EXPECT_EQ(line, c.line);
    EXPECT_EQ(acc, c.code);
    EXPECT_EQ(shown, c.shown);
  }
}

TEST_F(AlterationsTest, AccidentalsHoldToTheEndOfTheBar) {
  // C major: F#, F#, F natural, F# | F# hidden, F#, F#, G.
  Notes(staff, {{66, 2}, {66, 2}, {65, 2}, {66, 2}, {66, 2 | kAlterationMasquee}, {66, 2}, {66, 2}, {67, 2}});
  // A hidden sharp is still required but is not in force for the next F.
  EXPECT_EQ(Montrees(staff), (std::vector<int>{1, 2, 0, 1, 1, 1, 2, 2}));
  // Without recording the table is neither reset nor written.
  CalculeAlterationsJusquaNous(staff, 3, 3 * kNoire, nullptr, 0);
  ASSERT_EQ(etatAlterations().AlterationCourante[38], 0);
  SetPriseEnCompteAlterations(0);
  CalculeAlterationsJusquaNous(staff, 2, 2 * kNoire, nullptr, 0);
  EXPECT_EQ(etatAlterations().AlterationCourante[38], 0);
  SetPriseEnCompteAlterations(1);
  CalculeAlterationsJusquaNous(staff, 2, 2 * kNoire, nullptr, 0);
  EXPECT_EQ(etatAlterations().AlterationCourante[38], 1);
}

// A note tied over the bar line keeps its accidental unprinted and sets none
// in force: the next note on its line states its own.
TEST_F(AlterationsTest, ATieOverTheBarLineRestatesNothing) {
  // C major: C, C, C, F# tied | F# (tied), F#, G, F natural.
  Notes(staff, {{60, 2}, {60, 2}, {60, 2}, {66, 2}, {66, 2}, {66, 2}, {67, 2}, {65, 2}});
  ASSERT_TRUE(SetLiaison(staff, 3, staff, 4, kLiaisonCoule));
  EXPECT_EQ(Montrees(staff), (std::vector<int>{2, 2, 2, 1, 2, 1, 2, 0}));
  // A slur to another pitch is no tie: the accidental is printed.
  Portee** autre = NewPortee(score, kTypePorteeStandard);
  Notes(autre, {{60, 2}, {60, 2}, {60, 2}, {64, 2}, {66, 2}});
  ASSERT_TRUE(SetLiaison(autre, 3, autre, 4, kLiaisonCoule));
  EXPECT_EQ(Montrees(autre).back(), 1);
}

TEST_F(AlterationsTest, KeysChordsAndOctaves) {
  Cle(staff, 1, 1);  // G major from bar 1
  // Bar 0: a chord F#4 + F#6, then F#6, C, C. Bar 1: F4, F5, F#4, C.
  Notes(staff, {{66, 2}, {78, 2}, {78, 2}, {60, 2}, {60, 2}, {65, 2}, {77, 2}, {66, 2}, {60, 2}});
  int32_t n;
  GetSignesPortee(staff, &n)[0].flags |= kSigneAccordSuite;
  // The chord's own notes do not hold for each other; each octave is a line of its own.
  EXPECT_EQ(Montrees(staff), (std::vector<int>{1, 1, 2, 2, 2, 0, 0, 1, 2}));
  // With accidentals holding in every octave, F natural holds on F5 too.
  etatDonneesModeGraphique().GModeGraphique.drapeaux[1] = 1;
  EXPECT_EQ(Montrees(staff), (std::vector<int>{1, 1, 2, 2, 2, 0, 2, 1, 2}));
  // Drums on a standard staff are spelled in C whatever their key.
  etatDonneesModeGraphique().GModeGraphique.drapeaux[1] = 0;
  (*staff)->type = kTypePorteeBatterieStd;
  EXPECT_EQ(Montrees(staff)[5], 2);
}

TEST_F(AlterationsTest, MergedStavesShareTheirAccidentals) {
  Portee** bas = NewPortee(score, kTypePorteeStandard);
  Fusionne(score, 0, 1, 0);
  Notes(staff, {{66, 2}, {60, 2}, {60, 2}, {60, 2}});
  Notes(bas, {{48, 2}, {48, 2}, {54, 2}, {66, 2}});
  // F#3 is another line; F#4 on the lower staff was sharpened on the upper.
  EXPECT_EQ(Montrees(bas), (std::vector<int>{2, 2, 1, 2}));
  (*staff)->modeFusion = kFusionAucune;
  (*staff)->fusionneAvecSuivante = 0;
  (*bas)->modeFusion = kFusionAucune;
  EXPECT_EQ(Montrees(bas), (std::vector<int>{2, 2, 1, 1}));
}

TEST_F(AlterationsTest, GraceNotesCountBeforeTheirNote) {
  Notes(staff, {{67, 2}, {66, 2}, {67, 2}, {66, 2}});
  // A grace F# before the first G; a grace F# after the third note.
  ASSERT_EQ(AddGraceNote(staff, 0, 0, uint8_t(-1), 2, 0, 0xFFFF), 1);
  ASSERT_EQ(AddGraceNote(staff, 2, 1, uint8_t(-2), 0, 0, 0xFFFF), 1);
  // The after-grace natural of note 2 has not sounded when note 2 starts,
  // but holds by the time note 3 is drawn.
  EXPECT_EQ(Montrees(staff), (std::vector<int>{2, 2, 2, 1}));
  // A grace note spelled where it is drawn records its own accidental.
  CalculeAlterationsJusquaNous(staff, 1, kNoire, nullptr, 0);
  Signe grace{};
  grace.kind = 65;
  grace.alteration = 2;
  int16_t line = 0;
  uint8_t shown = 0;
  CalcPosAlterationGraceNote(staff, &grace, kNoire, &line, &shown);
  EXPECT_EQ(shown, 0);
  EXPECT_EQ(etatAlterations().AlterationCourante[38], 0);
}

// The spacing asks the notes of a bar in order and takes the walk on from
// the last one; any order of questions must get the answers of a walk from
// the bar's start: a note asked again, an earlier one, an earlier tick (as
// another voice's note), a tick that makes an after-grace sound.
TEST_F(AlterationsTest, AWalkTakenOnAnswersAsTheWalkFromTheBarStart) {
  // Bar 0: G (an after-grace F#), F, chord F#4 + C, F#4 tied | F#, F, G#, C.
  Notes(staff, {{67, 2}, {65, 2}, {66, 2}, {60, 2}, {66, 2}, {66, 2}, {65, 2}, {68, 2}, {60, 2}});
  int32_t n;
  GetSignesPortee(staff, &n)[2].flags |= kSigneAccordSuite;
  ASSERT_EQ(AddGraceNote(staff, 0, 1, uint8_t(-1), 2, 0, 0xFFFF), 1);
  ASSERT_TRUE(SetLiaison(staff, 4, staff, 5, kLiaisonCoule));
  GetSignesPortee(staff, &n);
  auto depuisLeDebut = [&](int32_t i, int32_t tick) { return Montree(staff, i, tick); };
  const struct {
    const char* cas;
    std::vector<std::pair<int32_t, int32_t>> questions;  // (note, tick)
  } sequences[] = {
      {"in order", {{0, 0}, {1, kNoire}, {2, 2 * kNoire}, {3, 2 * kNoire}, {4, 3 * kNoire}}},
      {"asked twice, then back", {{1, kNoire}, {1, kNoire}, {4, 3 * kNoire}, {1, kNoire}, {3, 2 * kNoire}}},
      // Note 0 still sounds at tick 1 (its after-grace has not): not at tick kNoire.
      {"an earlier tick, then the note's own", {{1, 1}, {1, kNoire}, {4, 3 * kNoire}}},
      {"a tick before the walked notes end", {{4, 1}, {4, 3 * kNoire}, {3, 2 * kNoire}}},
      {"a later note, then an earlier one at the same tick", {{8, 7 * kNoire}, {7, 7 * kNoire}}},
      {"over the bar line", {{3, 2 * kNoire}, {5, 4 * kNoire}, {6, 5 * kNoire}, {7, 6 * kNoire}, {8, 7 * kNoire}}},
  };
  for (const auto& seq : sequences) {
    SCOPED_TRACE(seq.cas);
    std::vector<Epellation> attendues;
    for (auto [i, tick] : seq.questions) attendues.push_back(depuisLeDebut(i, tick));
    SuiteAlterations suite;
    for (size_t q = 0; q < seq.questions.size(); q++) {
      const auto [i, tick] = seq.questions[q];
      SCOPED_TRACE(testing::Message() << "note " << i << " at " << tick);
      const Epellation e = Montree(staff, i, tick);
      EXPECT_EQ(e.shown, attendues[q].shown);
      EXPECT_EQ(e.line, attendues[q].line);
      EXPECT_EQ(e.enVigueur, attendues[q].enVigueur);
    }
  }
  // The after-grace F# holds once note 0 has sounded: note 1's F is natural.
  EXPECT_EQ(depuisLeDebut(1, kNoire).shown, 0);
  // A note changed after a scope is spelled anew in the next one.
  {
    SuiteAlterations suite;
    EXPECT_EQ(Montree(staff, 4, 3 * kNoire).shown, 2);
  }
  GetSignesPortee(staff, &n)[2].alteration = 2 | kAlterationMasquee;
  SuiteAlterations suite;
  EXPECT_EQ(Montree(staff, 4, 3 * kNoire).shown, 1);
}

// Merged staves are walked together, in time order: taken on from the last
// question, any order of questions over both staves must get the answers of
// the walk from the bar's start, also when a note of one staff taken while it
// sounded has ended by the next question (its after-grace then counts).
TEST_F(AlterationsTest, MergedStavesTakenOnAnswerAsTheWalkFromTheBarStart) {
  Portee** bas = NewPortee(score, kTypePorteeStandard);
  Fusionne(score, 0, 1, 0);
  // Upper: G4 half note with an after-grace A#4, then F4, F4. Lower: F#4,
  // F4, F4, A4 (its natural printed once the grace has sounded).
  AjouteSigne(staff, 67, 2 * kNoire);
  Notes(staff, {{65, 2}, {65, 2}});
  ASSERT_EQ(AddGraceNote(staff, 0, 1, 3, 1, 0, 0xFFFF), 1);
  Notes(bas, {{66, 1}, {65, 2}, {65, 2}, {69, 2}});
  struct Question {
    Portee** s;
    int32_t i;
    int32_t tick;
  };
  const struct {
    const char* cas;
    std::vector<Question> questions;
  } sequences[] = {
      {"in time order",
       {{bas, 0, 0},
        {staff, 0, 0},
        {bas, 1, kNoire},
        {bas, 2, 2 * kNoire},
        {staff, 1, 2 * kNoire},
        {bas, 3, 3 * kNoire},
        {staff, 2, 3 * kNoire}}},
      {"the half note sounding, then ended", {{bas, 1, kNoire}, {bas, 3, 3 * kNoire}}},
      {"back to an earlier tick", {{bas, 3, 3 * kNoire}, {bas, 1, kNoire}, {staff, 2, 3 * kNoire}}},
      {"one tick asked on both staves", {{staff, 1, 2 * kNoire}, {bas, 2, 2 * kNoire}, {staff, 1, 2 * kNoire}}},
  };
  for (const auto& seq : sequences) {
    SCOPED_TRACE(seq.cas);
    std::vector<Epellation> attendues;
    for (const Question& q : seq.questions) attendues.push_back(Montree(q.s, q.i, q.tick));
    SuiteAlterations suite;
    for (size_t q = 0; q < seq.questions.size(); q++) {
      const Question& question = seq.questions[q];
      SCOPED_TRACE(testing::Message() << (question.s == bas ? "lower" : "upper") << " note " << question.i);
      const Epellation e = Montree(question.s, question.i, question.tick);
      EXPECT_EQ(e.shown, attendues[q].shown);
      EXPECT_EQ(e.line, attendues[q].line);
      EXPECT_EQ(e.enVigueur, attendues[q].enVigueur);
    }
  }
  // What a reader checks (0 natural, 1 sharp, 2 nothing printed): the lower
  // F at beat 2 prints its natural against the F# before it, the F at beat 3
  // nothing, and the A at beat 4 its natural against the grace A#.
  EXPECT_EQ(Montrees(bas), (std::vector<int>{1, 0, 2, 0}));
}

// A reader fills a bar note by note and spells each note as it comes: the
// walk taken on from the note before must answer as the walk from the bar's
// start, also when a note is added before where it stopped (a sharp joined
// to an earlier chord makes a later F natural print its natural).
TEST_F(AlterationsTest, AWalkTakenOnWhileTheBarIsFilledAnswersAsTheWalkFromTheBarStart) {
  auto diese = [] {
    Signe d{};
    RazNote(&d, 66, kNoire);
    d.alteration = 1;
    return d;
  };
  // Each run fills a staff of its own: the walk from the start, then taken on.
  auto remplit = [&](bool suivie) {
    Portee** s = NewPortee(score, kTypePorteeStandard);
    std::vector<int> montrees;
    SuiteAlterations suite(suivie);
    auto ajoute = [&](int8_t pitch, uint8_t acc) {
      Notes(s, {{pitch, acc}});
      int32_t n;
      GetSignesPortee(s, &n);
      montrees.push_back(Montree(s, n - 1, CvtIndexNoteEnTemps(s, n - 1)).shown);
    };
    ajoute(65, 2);  // F
    ajoute(67, 2);  // G
    ajoute(66, 1);  // F sharp
    ajoute(65, 2);  // F: its natural printed
    ajoute(65, 2);  // bar 2: F, nothing printed
    ajoute(67, 2);  // G
    ajoute(69, 2);  // A
    ajoute(65, 2);  // F, nothing printed
    // An F sharp joins the G's chord, before where the walk stopped: the F
    // after it, asked again, prints its natural.
    const Signe d = diese();
    EXPECT_GE(InsereNoteDansAccord(s, &d, 5), 0);
    int32_t n;
    const Signe* notes = GetSignesPortee(s, &n);
    int32_t f = n - 1;
    while (f > 0 && notes[f].kind != 65) f--;
    montrees.push_back(Montree(s, f, CvtIndexNoteEnTemps(s, f)).shown);
    return montrees;
  };
  const std::vector<int> depuisLeDebut = remplit(false);
  EXPECT_EQ(depuisLeDebut, (std::vector<int>{2, 2, 1, 0, 2, 2, 2, 2, 0}));
  EXPECT_EQ(remplit(true), depuisLeDebut);
}

// A reader fills merged voices one after the other, each note spelled as it
// comes: taken on, the walk must answer as the walk from the bar's start.
TEST_F(AlterationsTest, MergedVoicesFilledOneAfterTheOtherAnswerAsTheWalkFromTheBarStart) {
  auto remplit = [&](bool suivie) {
    Portee** haut = NewPortee(score, kTypePorteeStandard);
    Portee** bas = NewPortee(score, kTypePorteeStandard);
    Fusionne(score, (*haut)->index, (*bas)->index, (*haut)->index);
    std::vector<int> montrees;
    SuiteAlterations suite(suivie);
    auto ajoute = [&](Portee** s, int8_t pitch, uint8_t acc) {
      Notes(s, {{pitch, acc}});
      int32_t n;
      GetSignesPortee(s, &n);
      montrees.push_back(Montree(s, n - 1, CvtIndexNoteEnTemps(s, n - 1)).shown);
    };
    // Upper voice: F#, G, F, A. Lower voice, after it: F, Ab, A, F#.
    for (auto [pitch, acc] : std::vector<std::pair<int8_t, uint8_t>>{{66, 1}, {67, 2}, {65, 2}, {69, 2}})
      ajoute(haut, pitch, acc);
    for (auto [pitch, acc] : std::vector<std::pair<int8_t, uint8_t>>{{65, 2}, {68, 3}, {69, 2}, {66, 1}})
      ajoute(bas, pitch, acc);
    return montrees;
  };
  const std::vector<int> depuisLeDebut = remplit(false);
  // The lower F on beat 1 prints nothing (the upper F# starts with it); the
  // A on beat 3 its natural against the Ab before it; the F# on beat 4 its
  // sharp again after the upper F natural of beat 3.
  EXPECT_EQ(depuisLeDebut, (std::vector<int>{1, 2, 0, 2, 2, 3, 0, 1}));
  EXPECT_EQ(remplit(true), depuisLeDebut);
}

TEST_F(AlterationsTest, ChangeMarkWhenTheAccidentalMovesTwoSemitones) {
  etatAlterations().marqueChangementAlteration = 1;
  // F double sharp (written on pitch 67), then F natural, then F sharp.
  Notes(staff, {{67, 4}, {65, 0}, {66, 1}, {60, 2}});
  const std::vector<int> montrees = Montrees(staff);
  EXPECT_EQ(montrees[0], 4);
  EXPECT_EQ(montrees[1], 0 | kAlterationChangement);
  EXPECT_EQ(montrees[2], 1);  // from a natural: no mark
}

TEST_F(AlterationsTest, PitchAtALine) {
  const Tonalite g = ::Cle(1);
  const struct {
    int16_t line;
    int32_t tick;
    uint8_t acc;
    int16_t pitch;
    int16_t code;
  } cas[] = {
      {75, -1, 4, 127, 2},                              // A10 double sharp: held at 127, no accidental
      {-1, -1, 0, 0, 2},                                // below the lowest C: held at 0
      {35, -1, 2, 60, 2},                               // C5 in G major
      {38, -1, 2, 66, 2},                               // F5 in G major takes the key's sharp
      {38, -1, 3, 64, 3},  {38, 2 * kNoire, 2, 65, 2},  // after F natural in the bar
      {-8, -1, 1, 0, 2},                                // B sharp two octaves down still clamps
  };
  Cle(staff, 0, 1);
  Notes(staff, {{65, 0}, {67, 2}, {67, 2}, {67, 2}});
  for (const auto& c : cas) {
    SCOPED_TRACE(c.line);
    int16_t note = -5;
    EXPECT_EQ(CalcNoteFnPosAlteration(staff, c.line, c.tick, c.acc, &g, &note), c.code);
    EXPECT_EQ(note, c.pitch);
  }
}

TEST(Alterations, ShiftsAndKeySpelling) {
  const int16_t shifts[] = {0, 1, 0, -1, 2, -2, 0, 0};
  for (uint8_t code = 0; code < 8; code++) EXPECT_EQ(CvtAlterationEnDecalageDemiTon(code), shifts[code]);
  const struct {
    int16_t pitch, key, step;
    uint8_t code;
  } cas[] = {{66, 1, 3, 1}, {61, 0, 0, 1}, {70, 8, 6, 3}, {-2, 8, 6, 3}, {60, 7, 6, 1}};
  for (const auto& c : cas) {
    const Tonalite k = Cle(c.key);
    int16_t step = -1;
    uint8_t code = 99;
    EXPECT_EQ(CalculeNoteFnTonalite(c.pitch, &k, &step, &code), c.step) << c.pitch;
    EXPECT_EQ(step, c.step);
    EXPECT_EQ(code, c.code);
  }
}

// Heights and stem sides are asked with the line alone: it must be the line
// the full spelling gives (in every key, for requested, hidden and tied
// accidentals, in chords), and the accidentals in force must stay as they were
// for the grace notes being drawn.
TEST_F(AlterationsTest, TheLineAloneIsTheSpelledLineAndLeavesTheAccidentalsInForce) {
  Cle(staff, 1, 1);  // G major from bar 1
  Cle(staff, 2, 10);
  // Bar 0: F#, Bb (asked), F natural, chord F#4 (tied on) + A#4 | F#, A#, F, G | Eb, E, F##, Fbb | C, C (always), C#
  // (hidden).
  Notes(staff, {{66, 2},
                {70, 3},
                {65, 2},
                {66, 2},
                {70, 2},
                {66, 2},
                {70, 2},
                {65, 2},
                {67, 2},
                {63, 2},
                {64, 2},
                {67, 4},
                {63, 5},
                {60, 2},
                {60, 2 | 8},
                {61, 2 | kAlterationMasquee}});
  int32_t n;
  GetSignesPortee(staff, &n)[3].flags |= kSigneAccordSuite;
  ASSERT_TRUE(SetLiaison(staff, 3, staff, 5, kLiaisonCoule));
  GetSignesPortee(staff, &n);
  for (int32_t i = 0; i < n; i++) {
    SCOPED_TRACE(i);
    const Signe note = GetSignesPortee(staff, &n)[i];
    const int32_t tick = CvtIndexNoteEnTemps(staff, i);
    int16_t ligne = -99, seule = -98;
    uint8_t montre = 99, montreSeule = 99;
    CalcPosAlterationFnNote(staff, &note, &ligne, &montre, i, tick);
    for (int l = 0; l < kNbLignesAlteration; l++) etatAlterations().AlterationCourante[l] = uint8_t(l % 5);
    {
      LignesSeules hauteurs;
      EXPECT_EQ(CalcPosAlterationFnNote(staff, &note, &seule, &montreSeule, i, tick), kAlterationAucune);
    }
    EXPECT_EQ(seule, ligne);
    EXPECT_EQ(montreSeule, kAlterationAucune);
    for (int l = 0; l < kNbLignesAlteration; l++)
      ASSERT_EQ(etatAlterations().AlterationCourante[l], l % 5) << "line " << l;
  }
  // Out of its scope the full spelling is back: the sharps hold through bar 0.
  EXPECT_EQ(Montrees(staff)[1], 3);
  EXPECT_EQ(Montrees(staff)[2], 0);
}

}  // namespace
