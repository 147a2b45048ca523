// Keys and clefs per bar: lookups and their cache, the table's upkeep, the
// setters, karaoke lines and header widths.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "BarTableFixtures.h"
#include "layout/ServicesMiseEnPage.h"
#include "model/LargeursEntetes.h"
#include "model/ParamEffet.h"
#include "model/Tonalite.h"
#include "model/TonaliteMaths.h"
#include "system/PortLayer.h"
#include "text/Fontes.h"

namespace {

struct TonaliteTest : BarTableTest {
  Portee** staff = nullptr;
  void SetUp() override {
    Mesures(12);
    staff = Portee0();
    (*staff)->affichee = 1;
    // Spaces of the graphic mode at 0: widths count only glyphs and signs.
    std::memset(&(*score)->modeGraphique, 0, sizeof(ModeGraphique));
  }
  Tonalite Std(int16_t index, int32_t mode = 1) {
    Tonalite k;
    CvtTonaliteStdEnTonalite(index, mode, &k);
    return k;
  }
  Clef StdClef(uint32_t type) {
    Clef c;
    CvtTypeClefEnClefStandard(type, &c);
    return c;
  }
  EltTabTonalite* Elts() { return reinterpret_cast<EltTabTonalite*>(*(*staff)->tabTonalite); }
  int16_t StdA(int16_t bar) {
    Tonalite k;
    CvtMesureEnTonalite(staff, bar, &k);
    return CvtTonaliteEnTonaliteStd(&k);
  }
  uint32_t ClefA(int16_t bar) {
    Clef c;
    CvtMesureEnClef(staff, bar, &c);
    return c.type;
  }
  // Entries at 0 (C major, treble), 4 (D major shown) and 8 (bass clef shown).
  void Changements() {
    Tonalite d = Std(2);
    Clef fa = StdClef(kClefFa);
    ASSERT_EQ(FixeTonaliteEtClefMesure(score, staff, 4, &d, nullptr, 0, kVisibleArmure, 0, kLienTonaliteAucun), 1);
    // A clef set on a bar keeps the bar's flags: showing it is a second step.
    ASSERT_EQ(FixeClefMesure(score, staff, 8, &fa, 0), 1);
    ASSERT_EQ(CvtMesureEnVisible(staff, 8), 0u);
    ASSERT_EQ(FixeVisibleMesure(score, staff, 8, kVisibleClef, kVisibleClef), 1);
    ASSERT_EQ((*staff)->nbTonalites, 3);
  }
};

TEST_F(TonaliteTest, LookupsByBarFollowTheEntryInForce) {
  Changements();
  struct Cas {
    int16_t bar;
    int16_t exact, enVigueur, std;
    uint32_t clef;
    int16_t noteDeBase;
  } cas[] = {
      {-1, -1, -1, 0, kClefSol, 64}, {0, 0, 0, 0, kClefSol, 64},   {3, -1, 0, 0, kClefSol, 64},
      {4, 1, 1, 2, kClefSol, 64},    {7, -1, 1, 2, kClefSol, 64},  {8, 2, 2, 2, kClefFa, 43},
      {11, -1, 2, 2, kClefFa, 43},   {500, -1, 2, 2, kClefFa, 43},
  };
  for (const Cas& c : cas) {
    EXPECT_EQ(CvtNumMesureEnIndxTabTonalite(staff, c.bar), c.exact) << c.bar;
    EXPECT_EQ(CvtNumMesureEnLastIndxTabTonalite(staff, c.bar), c.enVigueur) << c.bar;
    EXPECT_EQ(StdA(c.bar), c.std) << c.bar;
    EXPECT_EQ(ClefA(c.bar), c.clef) << c.bar;
    EXPECT_EQ(CvtMesureEnNoteDeBase(staff, c.bar), c.noteDeBase) << c.bar;
  }
  EXPECT_EQ(CvtMesureEnVisible(staff, 4), kVisibleArmure);
  EXPECT_EQ(CvtMesureEnVisible(staff, 8), kVisibleClef);
  EXPECT_EQ(CvtTempsEnNoteDeBase(staff, 8 * kDureeRonde + 10), 43);
  Tonalite k;
  CvtTempsEnTonalite(staff, 5 * kDureeRonde, &k);
  EXPECT_EQ(CvtTonaliteEnTonaliteStd(&k), 2);
  CvtTempsEnTonalite(staff, -1, &k);
  EXPECT_EQ(CvtTonaliteEnTonaliteStd(&k), 0);

  // Drums on a standard staff read the defaults whatever the table holds.
  (*staff)->type = kTypePorteeBatterieStd;
  for (int16_t bar : {0, 5, 9}) {
    EXPECT_EQ(StdA(bar), 0);
    EXPECT_EQ(ClefA(bar), kClefSol);
    EXPECT_EQ(CvtMesureEnNoteDeBase(staff, bar), 64);
  }
  (*staff)->type = kTypePorteeStandard;
  EXPECT_EQ(GetMesureMaxTonalitePartition(score), 8);
}

TEST_F(TonaliteTest, TheCacheNeverOutlivesAnEdit) {
  Changements();
  // Removal: the cached bar gets the entry now in force.
  EXPECT_EQ(CvtNumMesureEnLastIndxTabTonalite(staff, 9), 2);
  SupprimeEltTabTonalite(staff, 2);
  EXPECT_EQ(CvtNumMesureEnLastIndxTabTonalite(staff, 9), 1);
  EXPECT_EQ(ClefA(9), kClefSol);
  // Bars deleted before an entry shift it: the same cached bar is looked up again.
  Clef fa = StdClef(kClefFa);
  FixeClefMesure(score, staff, 8, &fa, 0);
  EXPECT_EQ(CvtNumMesureEnLastIndxTabTonalite(staff, 6), 1);
  DeleteMesureChangeTonalitePortee(staff, 1, 2);  // bar 4 -> 2, bar 8 -> 6
  EXPECT_EQ(CvtNumMesureEnLastIndxTabTonalite(staff, 6), 2);
  EXPECT_EQ(ClefA(6), kClefFa);
  EXPECT_EQ(Elts()[1].mesure, 2);
  // The first entry is never removed.
  SupprimeEltTabTonalite(staff, 0);
  SupprimeEltTabTonalite(staff, 99);
  EXPECT_EQ((*staff)->nbTonalites, 3);
}

TEST_F(TonaliteTest, RewritingInPlaceKeepsColourAndCount) {
  Changements();
  Elts()[1].couleurClef = 5;
  Tonalite f = Std(8);
  InsereEltTabTonalite(staff, 4, &f, nullptr, kVisibleArmure, kVisibleArmure, kLienTonaliteAucun);
  EXPECT_EQ((*staff)->nbTonalites, 3);
  EXPECT_EQ(Elts()[1].couleurClef, 5);
  EXPECT_EQ(StdA(4), 8);
  EXPECT_EQ(CvtMesureEnCouleurClef(staff, 4), 5);
  EXPECT_EQ(CvtMesureEnRappel(staff, 4), kVisibleArmure);
  // A new entry takes the values in force and colour 0.
  InsereEltTabTonalite(staff, 6, nullptr, nullptr, 0, 0, kLienTonaliteAucun);
  EXPECT_EQ((*staff)->nbTonalites, 4);
  EXPECT_EQ(StdA(6), 8);
  EXPECT_EQ(CvtMesureEnCouleurClef(staff, 6), 0);
  // Redundant entries go; shown ones stay.
  EXPECT_EQ(GarbageEltTabTonalite(staff), 1);
  EXPECT_EQ((*staff)->nbTonalites, 3);
  EXPECT_EQ(GarbageEltTabTonalite(staff), 0);
}

// A staff with a change in thousands of bars grows its table by half its
// entries at a time (a long score's load grew faster than its length when it
// grew by one), and a copy given to another staff holds its entries alone.
TEST_F(TonaliteTest, ALongTableGrowsByHalvesAndCopiesHoldItsEntries) {
  int agrandissements = 0;
  Size avant = GetHandleSize((*staff)->tabTonalite);
  for (int16_t bar = 1; bar <= 6000; bar++) {
    Tonalite k = Std(int16_t(bar % 7));
    ASSERT_GE(InsereEltTabTonalite(staff, bar, &k, nullptr, kVisibleArmure, 0, kLienTonaliteAucun), 0);
    if (GetHandleSize((*staff)->tabTonalite) != avant) agrandissements++;
    avant = GetHandleSize((*staff)->tabTonalite);
  }
  EXPECT_EQ((*staff)->nbTonalites, 6001);
  EXPECT_LE(agrandissements, 25);
  EXPECT_EQ(StdA(5998), 5998 % 7);
  EXPECT_EQ(StdA(6000), 6000 % 7);
  Handle copie = DupliqueTabTonalite(staff, 0);
  ASSERT_NE(copie, nullptr);
  EXPECT_EQ(GetHandleSize(copie), Size(6001) * Size(sizeof(EltTabTonalite)));
  DisposeHandle(copie);
}

TEST_F(TonaliteTest, AnEmptyTableGetsItsBarZeroEntry) {
  DisposeTabTonalite(staff);
  EXPECT_EQ(CvtNumMesureEnLastIndxTabTonalite(staff, 3), -1);
  EXPECT_FALSE(CvtMesureEnFondVisible(staff, 3));
  Tonalite d = Std(2);
  Clef fa = StdClef(kClefFa);
  FixeTonaliteEtClefMesure(score, staff, 3, &d, &fa, 0, kVisibleArmure, 0, -1);
  ASSERT_EQ((*staff)->nbTonalites, 2);
  EXPECT_EQ(Elts()[1].lien, kLienTonaliteAucun);
  EXPECT_EQ(Elts()[0].mesure, 0);
  EXPECT_EQ(StdA(1), 0);
  EXPECT_EQ(ClefA(1), kClefSol);
  EXPECT_EQ(StdA(3), 2);
  EXPECT_TRUE(CvtMesureEnFondVisible(staff, 3));
}

TEST_F(TonaliteTest, SettingTheKeyInForceTransposesNothing) {
  Changements();
  AjouteSigne(staff, 60, 5 * kDureeRonde);
  AjouteSigne(staff, 62, kDureeRonde);
  AjouteSigne(staff, 64, kDureeRonde);
  Elts()[2].rappel = kVisibleClef;
  Tonalite d = Std(2);
  FixeTonaliteEtClefMesure(score, staff, 5, &d, nullptr, kTranspositionHaut, 0, kVisibleArmure, kLienTonaliteAucun);
  EXPECT_EQ((*staff)->nbTonalites, 4);
  int32_t n;
  Signe* notes = GetSignesPortee(staff, &n);
  EXPECT_EQ(notes[1].kind, 62);
  EXPECT_EQ(notes[2].kind, 64);
  EXPECT_EQ(Elts()[3].rappel, kVisibleClef);  // the entry at 8 is not rewritten
  // A real change moves the notes of its stretch, past the clef change that shows no key.
  Tonalite e = Std(4);
  FixeTonaliteEtClefMesure(score, staff, 5, &e, nullptr, kTranspositionHaut, 0, 0, kLienTonaliteAucun);
  notes = GetSignesPortee(staff, &n);
  EXPECT_EQ(notes[0].kind, 60);
  EXPECT_EQ(notes[1].kind, 64);
  EXPECT_EQ(notes[2].kind, 66);
  EXPECT_EQ(StdA(9), 4);  // the clef entry inside the stretch took the new key
}

TEST_F(TonaliteTest, AChangeCoversItsStretchUpToTheNextShownChange) {
  Changements();
  // An entry at 6 that shows nothing, and a shown key at 10.
  FixeVisibleMesure(score, staff, 6, 0, 0);
  Tonalite bb = Std(9);
  FixeTonaliteEtClefMesure(score, staff, 10, &bb, nullptr, 0, kVisibleArmure, 0, kLienTonaliteAucun);
  EXPECT_EQ(RechercheMesureEndChangeClefTonalite(score, staff, 4, nullptr, &bb), 10);
  EXPECT_EQ(RechercheMesureEndChangeClefTonalite(score, staff, 4, &Elts()[0].clef, nullptr), 8);
  EXPECT_EQ(RechercheMesureEndChangeClefTonalite(score, staff, 4, nullptr, nullptr), 4);
  EXPECT_EQ(RechercheMesureEndChangeClefTonalite(score, staff, 11, nullptr, &bb), 12);
  // A new key at 4 reaches the silent entry at 6 and the clef change at 8, not bar 10.
  Tonalite a = Std(3);
  FixeTonaliteMesure(score, staff, 4, &a, 0);
  EXPECT_EQ(StdA(6), 3);
  EXPECT_EQ(StdA(9), 3);
  EXPECT_EQ(ClefA(9), kClefFa);
  EXPECT_EQ(StdA(10), 9);
  EXPECT_EQ(CvtMesureEnVisible(staff, 4), kVisibleArmure);
}

TEST_F(TonaliteTest, DeletingTheFirstBarsFoldsTheNextChangeIntoTheFirstEntry) {
  Tonalite d = Std(2);
  int32_t lien = AjouteParamEffet(staff);
  FixeTonaliteEtClefMesure(score, staff, 4, &d, nullptr, 0, kVisibleArmure, 0, uint16_t(lien));
  uint32_t visible0 = Elts()[0].visible;
  DeleteMesureChangeTonalitePortee(staff, 0, 4);
  ASSERT_EQ((*staff)->nbTonalites, 1);
  EXPECT_EQ(Elts()[0].mesure, 0);
  EXPECT_EQ(Elts()[0].visible, visible0);
  EXPECT_EQ(StdA(0), 2);
  // The folded change keeps its attachments.
  EXPECT_EQ(Elts()[0].lien, lien);
  // Deleting everything after the first entry leaves it alone.
  DeleteMesureChangeTonalitePortee(staff, 0, 11);
  EXPECT_EQ((*staff)->nbTonalites, 1);
}

TEST_F(TonaliteTest, ScoreWideSettersPickTheirStaves) {
  Portee** tab = NewPortee(score, kTypePorteeTablature);
  Portee** drums = NewPortee(score, kTypePorteeBatterie);
  Portee** lyrics = NewPortee(score, kTypePorteeParole);
  Tonalite a = Std(3);
  FixeTonaliteMesure(score, nullptr, 2, &a, 0);
  for (Portee** p : {staff, tab}) EXPECT_EQ(CvtNumMesureEnIndxTabTonalite(p, 2), 1);
  for (Portee** p : {drums, lyrics}) EXPECT_EQ(CvtNumMesureEnIndxTabTonalite(p, 2), -1);
  EXPECT_EQ(FixeTonaliteMesure(score, drums, 2, &a, 0), 0);
  Clef fa = StdClef(kClefFa);
  EXPECT_EQ(FixeClefMesure(score, lyrics, 2, &fa, 0), 0);
  Tonalite e = Std(4);
  SetTonalitePartition(score, &e, kVisibleArmure | kVisibleClef);
  Tonalite k;
  CvtMesureEnTonalite(tab, 1, &k);
  EXPECT_EQ(CvtTonaliteEnTonaliteStd(&k), 4);
  EXPECT_EQ(CvtMesureEnVisible(staff, 0), kVisibleArmure | kVisibleClef);
  EXPECT_EQ(StdA(2), 3);  // the later change stays
}

TEST_F(TonaliteTest, KaraokeLinesMapVersesBothWays) {
  // Without mapping every verse is on its own line.
  EXPECT_EQ(CvtPassageKaraokeEnLigneAffichage(staff, 2, 7), 7);
  EXPECT_EQ(CvtLigneAffichageKaraokeEnPassage(staff, 2, 7), 7);
  int16_t* lut = Elts()[0].lignesKaraoke;
  std::memset(lut, 0, sizeof(int16_t) * kNbPassagesKaraoke);
  lut[2] = -1;  // first two values 0: still no mapping
  EXPECT_EQ(CvtPassageKaraokeEnLigneAffichage(staff, 2, 2), 2);
  EXPECT_TRUE(IsCelluleKaraokeVisible(staff, 2, 2));
  for (int v = 0; v < kNbPassagesKaraoke; v++) lut[v] = int16_t(v < 3 ? v : v + 1);
  lut[1] = -1;  // verse 1 hidden; lines 0, 2, 4, 5 ...
  lut[2] = 2;
  struct Cas {
    int16_t verse, ligne;
  } cas[] = {{0, 0}, {1, -1}, {2, 2}, {3, 4}, {255, 256}, {-3, -3}, {300, 300}};
  for (const Cas& c : cas) EXPECT_EQ(CvtPassageKaraokeEnLigneAffichage(staff, 2, c.verse), c.ligne) << c.verse;
  EXPECT_FALSE(IsCelluleKaraokeVisible(staff, 2, 1));
  EXPECT_TRUE(IsCelluleKaraokeVisible(staff, 2, 3));
  EXPECT_EQ(CvtLigneAffichageKaraokeEnPassage(staff, 2, 4), 3);
  EXPECT_EQ(CvtLigneAffichageKaraokeEnPassage(staff, 2, 3), -1);  // no verse on line 3
  EXPECT_EQ(CvtLigneAffichageKaraokeEnPassage(staff, 2, 256), 256);
  // A new entry copies the table in force.
  InsereEltTabTonalite(staff, 5, nullptr, nullptr, 0, 0, kLienTonaliteAucun);
  EXPECT_EQ(CvtPassageKaraokeEnLigneAffichage(staff, 6, 3), 4);
}

TEST_F(TonaliteTest, ShownKeyAndClefAtALineStart) {
  Changements();
  Tonalite key, prev;
  Clef clef;
  bool keyShown, clefShown;
  CalculeTonaliteCleAfficheMesure(staff, 6, &key, &prev, &keyShown, &clef, &clefShown);
  EXPECT_TRUE(keyShown);
  EXPECT_TRUE(clefShown);
  EXPECT_EQ(CvtTonaliteEnTonaliteStd(&key), 2);
  EXPECT_EQ(CvtTonaliteEnTonaliteStd(&prev), 2);  // mid-stretch: no naturals
  EXPECT_EQ(clef.type, kClefSol);
  CalculeTonaliteCleAfficheMesure(staff, 4, &key, &prev, &keyShown, &clef, &clefShown);
  EXPECT_EQ(CvtTonaliteEnTonaliteStd(&prev), 0);  // the change itself: C before it
  CalculeTonaliteCleAfficheMesure(staff, 9, &key, &prev, &keyShown, &clef, &clefShown);
  EXPECT_EQ(clef.type, kClefFa);
  EXPECT_EQ(CvtTonaliteEnTonaliteStd(&key), 2);
  EXPECT_TRUE(IsClefTonaliteChangeMesure(score, nullptr, 4));
  EXPECT_FALSE(IsClefTonaliteChangeMesure(score, nullptr, 5));
  FixeRappelMesure(score, staff, 8, kVisibleClef, kVisibleClef);
  EXPECT_TRUE(IsRappelMesure(score, nullptr, 8));
  EXPECT_EQ(CvtMesureEnVisible(staff, 8), kVisibleClef);  // the reminder kept the rest
  (*staff)->pasImprimee = 1;
  EXPECT_TRUE(IsRappelMesure(score, nullptr, 8));
  EXPECT_FALSE(IsRappelMesure(score, &doc->misesEnPage[0], 8));
}

// A layout looks up the signs a line start shows through an index of the
// shown entries; a line start answers the same inside a layout as outside
// it, in any order of bars, and a layout after an edit sees the edit.
TEST_F(TonaliteTest, ALineStartShowsTheSameSignsInsideALayout) {
  // Shown: the meter at 2 and 6, D major at 4, the bass clef at 8, one flat
  // at 10; the entry at 0 shows treble clef and C major.
  Changements();
  Tonalite f = Std(8);
  ASSERT_EQ(FixeTonaliteEtClefMesure(score, staff, 10, &f, nullptr, 0, kVisibleArmure, 0, kLienTonaliteAucun), 1);
  for (int16_t bar : {2, 6}) ASSERT_EQ(FixeVisibleMesure(score, staff, bar, kVisibleSignature, kVisibleSignature), 1);
  ASSERT_EQ((*staff)->nbTonalites, 6);
  struct Vu {
    int16_t key, previous;
    uint32_t clef;
    bool operator==(const Vu&) const = default;
  };
  auto vu = [&](int16_t bar) {
    Tonalite key, previous;
    Clef clef;
    bool keyShown = false, clefShown = false;
    CalculeTonaliteCleAfficheMesure(staff, bar, &key, &previous, &keyShown, &clef, &clefShown);
    EXPECT_TRUE(keyShown && clefShown) << bar;
    return Vu{CvtTonaliteEnTonaliteStd(&key), CvtTonaliteEnTonaliteStd(&previous), clef.type};
  };
  auto prev = [&](int16_t bar) {
    Tonalite k;
    GetPrevTonaliteVisible(staff, bar, &k);
    return CvtTonaliteEnTonaliteStd(&k);
  };
  // key, the key before the line (its naturals), clef; the key shown at or before the bar.
  const struct {
    int16_t bar;
    Vu attendu;
    int16_t precedente;
  } cas[] = {
      {1, {0, 0, kClefSol}, 0}, {3, {0, 0, kClefSol}, 0}, {4, {2, 0, kClefSol}, 2}, {5, {2, 2, kClefSol}, 2},
      {7, {2, 2, kClefSol}, 2}, {9, {2, 2, kClefFa}, 2},  {10, {8, 2, kClefFa}, 8}, {11, {8, 8, kClefFa}, 8},
  };
  for (const auto& c : cas) {
    EXPECT_EQ(vu(c.bar), c.attendu) << c.bar;
    EXPECT_EQ(prev(c.bar), c.precedente) << c.bar;
  }
  {
    LargeursEntetesRetenues mise;
    // The far bar first, then back down, then up again.
    for (int i = int(std::size(cas)) - 1; i >= 0; i--) EXPECT_EQ(vu(cas[i].bar), cas[i].attendu) << cas[i].bar;
    for (const auto& c : cas) {
      EXPECT_EQ(vu(c.bar), c.attendu) << c.bar;
      EXPECT_EQ(prev(c.bar), c.precedente) << c.bar;
    }
  }
  // With the bass clef and D major no longer shown, the next layout's line
  // starts show what bar 0 shows, treble clef and C major, up to the flat.
  ASSERT_EQ(FixeVisibleMesure(score, staff, 8, 0, kVisibleClef), 1);
  ASSERT_EQ(FixeVisibleMesure(score, staff, 4, 0, kVisibleArmure), 1);
  LargeursEntetesRetenues mise;
  EXPECT_EQ(vu(9), (Vu{0, 0, kClefSol}));
  EXPECT_EQ(vu(10), (Vu{8, 0, kClefSol}));
  EXPECT_EQ(prev(9), 0);
}

TEST_F(TonaliteTest, KeyWidthsCountSignsAndNaturals) {
  // At 72 dpi a sign takes 72 / 12 pixels when the spaces are 0; a key
  // without a clef before it keeps 2 + 72 / 24 pixels clear of the bar line.
  struct Cas {
    int16_t de, vers;  // standard indexes; de -1: no previous key
    uint32_t style;
    int32_t signes;
  } cas[] = {
      {2, 8, 1, 3}, {2, 8, 2, 3}, {-1, 8, 2, 1}, {6, 13, 2, 12}, {6, 13, 1, 7}, {0, 0, 2, 0}, {7, 7, 2, 7},
  };
  for (const Cas& c : cas) {
    Tonalite de = Std(c.de < 0 ? 0 : c.de), vers = Std(c.vers);
    vers.styleAnnulation = c.style;
    EXPECT_EQ(CalculeLargeurEcranArmatureComplete(staff, &vers, c.de < 0 ? nullptr : &de, kVisibleArmure, nullptr),
              6 * c.signes + (c.signes ? 5 : 0))
        << c.de << " -> " << c.vers << " style " << c.style;
  }
  // Drums and volatile staves take no header.
  Tonalite d = Std(2);
  (*staff)->type = kTypePorteeBatterie;
  EXPECT_EQ(CalculeLargeurEcranArmatureComplete(staff, &d, nullptr, 7, nullptr), 0);
  (*staff)->type = kTypePorteeStandard;
  (*staff)->typeVolatile = 1;
  EXPECT_EQ(CalculeLargeurEcranArmatureComplete(staff, &d, nullptr, 7, nullptr), 0);
  (*staff)->typeVolatile = 0;
}

// Header widths are kept by what they are measured from: a header alike in
// all but one thing, measured after the first, takes its own width.
TEST_F(TonaliteTest, AHeaderDifferingInOneThingIsMeasuredAgain) {
  DivisionTemporelle quatreQuatre, douzeHuit, commun;
  CvtMesureEnDivisionTemporelle(score, 0, &quatreQuatre);
  douzeHuit = quatreQuatre;
  douzeHuit.numerateur = douzeHuit.partieAdditive1 = 12;
  douzeHuit.denominateur = douzeHuit.denominateurAdditif = 8;
  commun = quatreQuatre;
  commun.numerateur = commun.partieAdditive1 = 4;
  commun.denominateur = commun.denominateurAdditif = 4;
  commun.octet1 = 1;
  auto chiffres = [](const char* haut, const char* bas) {
    CGrafPtr ancien = SetPortTemporaire();
    SetFontVellari(72);
    TextSize(72);
    TextFace(0);
    const int32_t w = std::max<int32_t>(TextWidthCaractereMusical(haut), TextWidthCaractereMusical(bas));
    SetPort(reinterpret_cast<GrafPtr>(ancien));
    return w;
  };
  const Tonalite deux = Std(2), quatre = Std(4);
  struct Cas {
    const char* nom;
    void (*change)(TonaliteTest&);
    uint32_t visible;
    const Tonalite* precedente;
    const DivisionTemporelle* metre;
    int32_t largeur;  // -1: the meter's signs
  } cas[] = {
      {"two sharps", [](TonaliteTest&) {}, kVisibleArmure, nullptr, &quatreQuatre, 2 * 6 + 5},
      // Twice the room from the bar line too.
      {"at twice the resolution", [](TonaliteTest&) { SetDpiDest(144); }, kVisibleArmure, nullptr, &quatreQuatre,
       2 * 12 + 10},
      {"on a staff twice the size", [](TonaliteTest& t) { (*t.staff)->aspect.tailleUnite = 144; }, kVisibleArmure,
       nullptr, &quatreQuatre, 2 * 12 + 8},
      {"with room before the key", [](TonaliteTest& t) { (*t.score)->modeGraphique.slot[19] = 10; }, kVisibleArmure,
       nullptr, &quatreQuatre, 2 * 6 + 5 + 10},
      {"after four sharps, with two naturals", [](TonaliteTest&) {}, kVisibleArmure, &quatre, &quatreQuatre, 4 * 6 + 5},
      {"the meter 4/4", [](TonaliteTest&) {}, kVisibleSignature, nullptr, &quatreQuatre, -1},
      {"the meter 12/8", [](TonaliteTest&) {}, kVisibleSignature, nullptr, &douzeHuit, -1},
      {"4/4 as the common-time sign", [](TonaliteTest&) {}, kVisibleSignature, nullptr, &commun, -1},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    c.change(*this);
    Tonalite k = deux;
    k.styleAnnulation = 2;
    // A meter alone (a change after a bar line) keeps a 24th of the size
    // clear of the line.
    const int32_t attendu = c.largeur >= 0          ? c.largeur
                            : c.metre == &douzeHuit ? chiffres("12", "8") + 72 / 24
                            : c.metre == &commun    ? chiffres("c", "") + 72 / 24
                                                    : chiffres("4", "4") + 72 / 24;
    EXPECT_EQ(CalculeLargeurEcranArmatureComplete(staff, &k, c.precedente, c.visible, c.metre), attendu);
    SetDpiDest(72);
    (*staff)->aspect.tailleUnite = 0;
    (*score)->modeGraphique.slot[19] = 0;
  }
  EXPECT_NE(chiffres("12", "8"), chiffres("4", "4"));
  EXPECT_NE(chiffres("c", ""), chiffres("4", "4"));
}

TEST_F(TonaliteTest, ABarsHeaderIsItsWidestStaffs) {
  // A key of n sharps shown after the bar line, spaces at 0: 6n + 5 pixels
  // at the standard size, 12n + 8 at twice it; a drum staff has no header.
  struct Entete {
    int16_t sharps;
    int16_t taille;  // 0: the standard size
    bool drums;
  };
  struct Cas {
    const char* nom;
    std::vector<Entete> staves;
    int32_t largeur;
  } cas[] = {
      {"alike", {{2, 0, false}, {2, 0, false}, {2, 0, false}}, 17},
      {"more sharps after two alike", {{2, 0, false}, {2, 0, false}, {4, 0, false}}, 29},
      {"twice the size after two alike", {{2, 0, false}, {2, 0, false}, {2, 144, false}}, 32},
      {"drums first", {{2, 0, true}, {2, 0, false}}, 17},
      {"widest first", {{4, 0, false}, {2, 0, false}, {2, 0, false}}, 29},
  };
  std::vector<Portee**> staves = {staff};
  while (staves.size() < 3) staves.push_back(CreePorteeVide(score, kTypePorteeStandard, 1, 0));
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    for (size_t k = 0; k < staves.size(); k++) {
      Portee** p = staves[k];
      (*p)->affichee = k < c.staves.size() ? 1 : 0;
      if (k >= c.staves.size()) continue;
      const Entete& e = c.staves[k];
      (*p)->type = e.drums ? kTypePorteeBatterie : kTypePorteeStandard;
      (*p)->aspect.tailleUnite = e.taille;
      Tonalite cle = Std(e.sharps);
      ASSERT_EQ(FixeTonaliteEtClefMesure(score, p, 4, &cle, nullptr, 0, kVisibleArmure, 0, kLienTonaliteAucun), 1);
    }
    EXPECT_EQ(CalculeTailleClePixelEcranPorteeMesure(score, nullptr, 4), c.largeur);
  }
}

TEST_F(TonaliteTest, HeaderWidthsAtBarsLineStartsAndCourtesies) {
  Changements();
  DivisionTemporelle division;
  CvtMesureEnDivisionTemporelle(score, 0, &division);
  int16_t clef = CalculeLargeurEcranArmatureComplete(staff, nullptr, nullptr, kVisibleClef, nullptr);
  int16_t signature = CalculeLargeurEcranArmatureComplete(staff, nullptr, nullptr, kVisibleSignature, &division);
  EXPECT_GT(clef, 0);
  EXPECT_GT(signature, 0);
  // Measured with the music font at the staff's size: the glyph's own width.
  CGrafPtr ancien = SetPortTemporaire();
  SetFontVellari(72);
  TextSize(72);
  TextFace(0);
  EXPECT_EQ(clef, CharWidthCaractereMusical(38));
  // A meter alone keeps a 24th of the size clear of the bar line before it;
  // after a clef it needs no such gap.
  const int16_t ecart = 72 / 24;
  EXPECT_EQ(signature, TextWidthCaractereMusical("4") + ecart);
  SetPort(reinterpret_cast<GrafPtr>(ancien));

  UpdateTabEltMesure(score, kTabEltTout);
  EXPECT_EQ(CalculeTailleClePixelEcranPorteeMesure(score, nullptr, 0), clef + signature - ecart);
  EXPECT_EQ(CalculeTailleClePixelEcranPorteeMesure(score, nullptr, 3), 0);
  EXPECT_EQ(CalculeTailleClePixelEcranPorteeMesure(score, nullptr, 4), 2 * 6 + 5);
  EXPECT_EQ(CalculeTailleClePixelEcranPorteeMesure(score, nullptr, 8), clef);
  EXPECT_EQ(Ligne(4).largeurCleArmure, 2 * 6 + 5);
  EXPECT_EQ(CalculeMaxTailleClePixelEcran(score), clef + signature - ecart);
  // A line starting at bar 9 shows the bass clef and D major, the key a
  // 24th of the size clear of the clef.
  EXPECT_EQ(CalculeLargeurEcranCleDebutLigneImpression(score, 9), clef + 72 / 24 + 2 * 6);
  // Courtesy signs before bar 4: the two sharps.
  EXPECT_EQ(CalculeLargeurEcranCleRappel(score, 4), 0);
  FixeRappelMesure(score, staff, 4, kVisibleArmure, kVisibleArmure);
  EXPECT_EQ(CalculeLargeurEcranCleRappel(score, 4), 2 * 6 + 5);
  EXPECT_EQ(CalculeLargeurEcranCleRappel(score, 0), 0);
}

// A layout keeps each bar's header widths while it tries the bar in systems
// and scales: what it was measured under still decides the width, and a
// change made once the layout is over is seen by the next one.
TEST_F(TonaliteTest, HeaderWidthsKeptByALayoutFollowTheirBar) {
  Changements();
  UpdateTabEltMesure(score, kTabEltTout);
  const int32_t deuxDieses = CalculeTailleClePixelEcranPorteeMesure(score, nullptr, 4);
  ASSERT_EQ(deuxDieses, 2 * 6 + 5);
  SetDpiDest(144);
  const int32_t deuxDiesesA144 = CalculeTailleClePixelEcranPorteeMesure(score, nullptr, 4);
  SetDpiDest(72);
  ASSERT_GT(deuxDiesesA144, deuxDieses);
  const int32_t cleSeule = CalculeTailleClePixelEcranPorteeMesure(score, nullptr, 8);
  const int32_t debutLigne = CalculeLargeurEcranCleDebutLigneImpression(score, 8);
  ASSERT_GT(debutLigne, cleSeule);

  struct Cas {
    const char* nom;
    // Measured once inside the layout, then this change, then measured again
    // (inside the same layout, or in the next one when `apres`).
    void (*change)(TonaliteTest&);
    bool apres;
    int16_t bar;
    bool rappel;
    int32_t avant, ensuite;
  } cas[] = {
      {"a scale tried at twice the resolution", [](TonaliteTest&) { SetDpiDest(144); }, false, 4, false, deuxDieses,
       deuxDiesesA144},
      {"the bar opening a system", [](TonaliteTest& t) { t.Ligne(8).marquePagination = 1; }, false, 8, false, cleSeule,
       debutLigne},
      {"four sharps set after the layout",
       [](TonaliteTest& t) {
         Tonalite quatre = t.Std(4);
         ASSERT_EQ(
             FixeTonaliteEtClefMesure(t.score, t.staff, 4, &quatre, nullptr, 0, kVisibleArmure, 0, kLienTonaliteAucun),
             1);
       },
       true, 4, false, deuxDieses, 4 * 6 + 5},
      {"courtesy sharps shown after the layout",
       [](TonaliteTest& t) { FixeRappelMesure(t.score, t.staff, 4, kVisibleArmure, kVisibleArmure); }, true, 4, true, 0,
       deuxDieses},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    auto mesure = [&] {
      return c.rappel ? CalculeLargeurEcranCleRappel(score, c.bar)
                      : CalculeTailleClePixelEcranPorteeMesure(score, nullptr, c.bar);
    };
    std::optional<LargeursEntetesRetenues> mise(std::in_place);
    EXPECT_EQ(mesure(), c.avant);
    c.change(*this);
    if (c.apres) mise.emplace();
    EXPECT_EQ(mesure(), c.ensuite);
    mise.reset();
    // Back to the bar as it stood.
    SetDpiDest(72);
    Ligne(8).marquePagination = 0;
    Tonalite d = Std(2);
    ASSERT_EQ(FixeTonaliteEtClefMesure(score, staff, 4, &d, nullptr, 0, kVisibleArmure, 0, kLienTonaliteAucun), 1);
    FixeRappelMesure(score, staff, 4, 0, kVisibleArmure);
  }
}

// The bar table's pass measures the headers of a score of two staves, the
// second at twice the size: a bar that changes nothing takes no header, a
// meter change shows its meter on the widest staff, a key or clef change on
// one staff widens its bar alone, and courtesy signs stand where they are
// asked. Each bar's header is the widest of its staves' own, measured staff
// by staff at the pass's resolution.
TEST_F(TonaliteTest, EveryBarOfAPassShowsItsOwnChanges) {
  Portee** grande = CreePorteeVide(score, kTypePorteeStandard, kClefSol, 0);
  (*grande)->affichee = 1;
  (*grande)->aspect.tailleUnite = 144;
  auto metre = [](int16_t num, int16_t den) {
    DivisionTemporelle d;
    GetDivisionTemporelleDefaut(&d);
    d.numerateur = d.partieAdditive1 = num;
    d.denominateur = d.denominateurAdditif = den;
    GetDefautMasqueAccroche(num, d.masqueAccroche);
    return d;
  };
  const DivisionTemporelle troisQuatre = metre(3, 4), douzeHuit = metre(12, 8), quatreQuatre = metre(4, 4);
  FixeDivisionMesurePartition(score, 2, &troisQuatre, 1, false);
  FixeDivisionMesurePartition(score, 5, &douzeHuit, 1, false);
  FixeDivisionMesurePartition(score, 7, &troisQuatre, 1, false);
  FixeDivisionMesurePartition(score, 9, &quatreQuatre, 1, false);
  // Bar 9 also brings D major on the large staff, announced at the end of
  // the bar before; bar 10 the bass clef on the small one.
  Tonalite d = Std(2), c = Std(0);
  ASSERT_EQ(FixeTonaliteEtClefMesure(score, grande, 9, &d, nullptr, 0, kVisibleArmure, 0, kLienTonaliteAucun), 1);
  FixeRappelMesure(score, grande, 9, kVisibleArmure, kVisibleArmure);
  Clef fa = StdClef(kClefFa);
  ASSERT_EQ(FixeClefMesure(score, staff, 10, &fa, 0), 1);
  ASSERT_EQ(FixeVisibleMesure(score, staff, 10, kVisibleClef, kVisibleClef), 1);

  // Each staff's header measured alone at a resolution.
  auto metreSeul = [&](const DivisionTemporelle& m) {
    return std::max(CalculeLargeurEcranArmatureComplete(staff, &c, nullptr, kVisibleSignature, &m),
                    CalculeLargeurEcranArmatureComplete(grande, &c, nullptr, kVisibleSignature, &m));
  };
  for (int16_t resolution : {72, 144}) {
    SCOPED_TRACE(resolution);
    SetDpiDest(resolution);
    const int32_t troisQuatreSeul = metreSeul(troisQuatre), douzeHuitSeul = metreSeul(douzeHuit);
    const int32_t bar9 =
        std::max(CalculeLargeurEcranArmatureComplete(staff, &c, nullptr, kVisibleSignature, &quatreQuatre),
                 CalculeLargeurEcranArmatureComplete(grande, &d, &c, kVisibleArmure, &quatreQuatre));
    const int32_t cleFa = CalculeLargeurEcranArmatureComplete(staff, &c, nullptr, kVisibleClef, &quatreQuatre);
    const int32_t rappel = CalculeLargeurEcranArmatureComplete(grande, &d, &c, kVisibleArmure, &quatreQuatre);
    SetDpiDest(72);
    // Twelve eighths take two digits on top, and the large staff's digits
    // are the widest.
    ASSERT_GT(douzeHuitSeul, troisQuatreSeul);
    ASSERT_GT(troisQuatreSeul,
              CalculeLargeurEcranArmatureComplete(staff, &c, nullptr, kVisibleSignature, &troisQuatre));
    ASSERT_GT(bar9, troisQuatreSeul);

    CalculePosTempsPixelTabElt(score, nullptr, (*score)->tabEltMesure[0], 0, NbLignes(), resolution, -1);
    struct Cas {
      int16_t bar;
      int32_t cle, rappel;
    } cas[] = {
        {1, 0, 0},      {2, troisQuatreSeul, 0},
        {3, 0, 0},      {5, douzeHuitSeul, 0},
        {6, 0, 0},      {7, troisQuatreSeul, 0},
        {8, 0, 0},      {9, bar9, rappel},
        {10, cleFa, 0}, {11, 0, 0},
    };
    for (const Cas& k : cas) {
      EXPECT_EQ(Ligne(k.bar).largeurCleArmure, k.cle) << "bar " << k.bar;
      EXPECT_EQ(Ligne(k.bar).largeurRappel, k.rappel) << "bar " << k.bar;
    }
  }
}

}  // namespace
