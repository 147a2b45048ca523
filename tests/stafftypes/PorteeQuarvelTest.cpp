// The standard staff type: key signatures with their naturals, clefs, time
// signatures and note positions, read back from the recorded drawing.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "layout/Zoom.h"
#include "model/BarTableFixtures.h"
#include "model/CvtTemps.h"
#include "model/ModeAffichage.h"
#include "model/Portee.h"
#include "model/Signe.h"
#include "model/TabEltMesure.h"
#include "model/Tonalite.h"
#include "model/TonaliteMaths.h"
#include "notation/NotationFixtures.h"
#include "stafftypes/PorteeQuarvel.h"
#include "text/Fontes.h"

namespace {

// A glyph drawn at a point: (x, y, code).
using Glyphe = std::tuple<int, int, int>;

// The music glyphs of the text operations with their absolute origins (a
// picture gives each text origin relative to the one before).
std::vector<Glyphe> Places(const std::vector<std::string>& ops) {
  std::vector<Glyphe> out;
  int x = 0, y = 0;
  for (const std::string& op : ops) {
    int a = 0, b = 0;
    if (std::sscanf(op.c_str(), "LongText (%d,%d)", &y, &x) == 2) {
    } else if (std::sscanf(op.c_str(), "DHDVText %d %d", &a, &b) == 2) {
      x += a;
      y += b;
    } else if (std::sscanf(op.c_str(), "DHText %d", &a) == 1) {
      x += a;
    } else if (std::sscanf(op.c_str(), "DVText %d", &b) == 1) {
      y += b;
    } else {
      continue;
    }
    for (int g : Glyphes({op})) out.emplace_back(x, y, g);
  }
  return out;
}

// Bottom line at y 140, interline 6: step n lies at 140 - 3n.
struct PorteeQuarvelTest : BarTableTest {
  EnvNotation env;
  Portee** staff = nullptr;
  static void SetUpTestSuite() { ActiveFonteMusicale(); }
  PorteeQuarvelTest() {
    Mesures(4);
    staff = Portee0();
    Portee& p = **staff;
    p.aspect.tailleUnite = 72;
    p.interligne = 6.0f;
    p.rect = Rect{100, 0, 200, 600};
    p.decalageLigneBas = 40;
  }
  static Clef Cle(uint32_t type) {
    Clef c;
    CvtTypeClefEnClefStandard(type, &c);
    return c;
  }
  static Tonalite Armure(int16_t index, uint32_t naturals = 2) {
    Tonalite t;
    CvtTonaliteStdEnTonalite(index, 1, &t);
    t.styleAnnulation = naturals;
    return t;
  }
  // The signs of a key change drawn from x 10 with an advance of 2, as
  // (glyph, step above the bottom line).
  std::vector<std::pair<int, int>> Signes(const Tonalite* previous, const Tonalite& key, uint32_t clefType) {
    const Clef c = Cle(clefType);
    std::vector<std::pair<int, int>> out;
    for (const Glyphe& g : Places(Enregistre([&] { TraceTonalite(staff, previous, &key, &c, 10, 2); })))
      out.emplace_back(std::get<2>(g), (140 - std::get<1>(g)) / 3);
    return out;
  }
};

constexpr int kDiese = '#', kBemol = 'b', kBecarre = 'n';

TEST_F(PorteeQuarvelTest, KeySignaturesStandOnTheirLinesForEachClef) {
  struct Cas {
    int16_t key;
    uint32_t clef;
    std::vector<int> steps;
  } cas[] = {
      {7, kClefSol, {8, 5, 9, 6, 3, 7, 4}},   // F5 C5 G5 D5 A4 E5 B4
      {14, kClefSol, {4, 7, 3, 6, 2, 5, 1}},  // B4 E5 A4 D5 G4 C5 F4
      {7, kClefFa, {6, 3, 7, 4, 1, 5, 2}},    // F3 C3 G3 D3 A2 E3 B2
      {14, kClefFa, {2, 5, 1, 4, 0, 3, -1}},  // B2 E3 A2 D3 G2 C3 F2
      {7, kClefUt, {7, 4, 8, 5, 2, 6, 3}},    // F4 C4 G4 D4 A3 E4 B3
  };
  for (const Cas& c : cas) {
    const auto signes = Signes(nullptr, Armure(c.key), c.clef);
    ASSERT_EQ(signes.size(), 7u) << c.key << " " << c.clef;
    for (size_t k = 0; k < 7; k++) {
      EXPECT_EQ(signes[k].first, c.key <= 7 ? kDiese : kBemol);
      EXPECT_EQ(signes[k].second, c.steps[k]) << c.key << " clef " << c.clef << " sign " << k;
    }
  }
}

TEST_F(PorteeQuarvelTest, NaturalsCancelWhatTheNewKeyDrops) {
  const Tonalite troisBemols = Armure(10), unBemol = Armure(8);
  // Three flats to two sharps: naturals on B, E and A, then F and C sharp.
  for (uint32_t mode : {1u, 2u}) {
    const auto s = Signes(&troisBemols, Armure(2, mode), kClefSol);
    const std::vector<std::pair<int, int>> attendu = {
        {kBecarre, 4}, {kBecarre, 7}, {kBecarre, 3}, {kDiese, 8}, {kDiese, 5}};
    EXPECT_EQ(s, attendu) << mode;
  }
  // One flat to seven sharps: mode 2 cancels the B flat, mode 1 does not
  // (the new key has a sharp there), mode 0 never draws naturals.
  EXPECT_EQ(Signes(&unBemol, Armure(7, 2), kClefSol).size(), 8u);
  EXPECT_EQ(Signes(&unBemol, Armure(7, 2), kClefSol)[0], std::make_pair(kBecarre, 4));
  EXPECT_EQ(Signes(&unBemol, Armure(7, 1), kClefSol).size(), 7u);
  EXPECT_EQ(Signes(&unBemol, Armure(0, 0), kClefSol).size(), 0u);
  // Nothing drawn leaves x where it was.
  const Clef c = Cle(kClefSol);
  const Tonalite rien = Armure(0);
  EXPECT_EQ(TraceTonalite(staff, nullptr, &rien, &c, 37, 2), 37);
}

TEST_F(PorteeQuarvelTest, DoubleSignsAndTheOrderAFileWrites) {
  constexpr int kDoubleDiese = 220, kDoubleBemol = 186;
  // Nine sharps: F and C double sharp at their sharp places, then the rest.
  Tonalite neuf = Armure(7);
  neuf.alterations[3] = neuf.alterations[0] = 4;
  const std::vector<std::pair<int, int>> dieses = {{kDoubleDiese, 8}, {kDoubleDiese, 5}, {kDiese, 9}, {kDiese, 6},
                                                   {kDiese, 3},       {kDiese, 7},       {kDiese, 4}};
  EXPECT_EQ(Signes(nullptr, neuf, kClefSol), dieses);
  // B flat, E double flat, F double sharp, C sharp, in the order written,
  // each at the place of its kind; from it to D major the flats are
  // cancelled and the double sharp turns sharp without a natural.
  Tonalite libre = Armure(0);
  libre.alterations[6] = 3, libre.alterations[2] = 5, libre.alterations[3] = 4, libre.alterations[0] = 1;
  const uint8_t ordre[7] = {7, 3, 4, 1, 0, 0, 0};
  std::copy(ordre, ordre + 7, libre.ordre);
  const std::vector<std::pair<int, int>> ecrit = {{kBemol, 4}, {kDoubleBemol, 7}, {kDoubleDiese, 8}, {kDiese, 5}};
  EXPECT_EQ(Signes(nullptr, libre, kClefSol), ecrit);
  const std::vector<std::pair<int, int>> reMajeur = {{kBecarre, 4}, {kBecarre, 7}, {kDiese, 8}, {kDiese, 5}};
  EXPECT_EQ(Signes(&libre, Armure(2), kClefSol), reMajeur);
  // The width the spacing reserves holds the wider double flats.
  Tonalite bemols = Armure(14);
  bemols.alterations[6] = bemols.alterations[2] = 5;
  const int16_t extra = int16_t(Zoom(72) / 12);
  const Clef c = Cle(kClefSol);
  TextFontMusicale(staff, 72);
  int16_t fin = 0;
  Enregistre([&] { fin = TraceTonaliteArmature(staff, nullptr, &bemols, &c, 10, extra, 1, 1); });
  EXPECT_LE(fin - 10,
            CalculeLargeurEcranArmatureComplete(staff, &bemols, nullptr, kVisibleClef | kVisibleArmure, nullptr));
}

TEST_F(PorteeQuarvelTest, MetersOfManyTermsAndSingleNumbers) {
  // 3/8 + 2/8 + 3/4: each fraction in turn, the plus signs on the middle
  // line; a single number stands on the middle line.
  DivisionTemporelle d{};
  d.numerateur = d.partieAdditive1 = 11;
  d.denominateur = d.denominateurAdditif = 8;
  const uint8_t termes[3] = {3, 2, 3}, types[3] = {8, 8, 4};
  std::copy(termes, termes + 3, d.termes);
  std::copy(types, types + 3, d.denominateursTermes);
  std::string lu;
  for (const Glyphe& p : Places(Enregistre([&] { TraceDivisionTemps(staff, 10, 128, kSansLimiteDroite, &d); }))) {
    lu += char(std::get<2>(p));
    if (std::get<2>(p) == '+') {
      EXPECT_EQ(std::get<1>(p), 128);
    }
  }
  EXPECT_EQ(lu, "38+28+34");
  DivisionTemporelle un{};
  un.numerateur = un.partieAdditive1 = 3;
  un.denominateur = 4;
  un.denominateurAdditif = -1;
  const auto places = Places(Enregistre([&] { TraceDivisionTemps(staff, 10, 128, kSansLimiteDroite, &un); }));
  ASSERT_EQ(places.size(), 1u);
  EXPECT_EQ(std::get<2>(places[0]), '3');
  EXPECT_EQ(std::get<1>(places[0]), 128);
}

TEST_F(PorteeQuarvelTest, ClefsAndTheirOctaveMarks) {
  struct Cas {
    uint32_t type;
    int8_t octave;
    std::vector<int> glyphes;
  } cas[] = {
      {kClefSol, 0, {38}},
      {kClefFa, 0, {63}},
      {kClefUt, 0, {66}},
      {7, 0, {47}},
      {kClefSol, 1, {38, 165}},
      {kClefSol, -1, {38, 165}},
      {kClefSol, 2, {38, 193, 176}},
      {kClefFa, -2, {63, 193, 176}},
  };
  for (const Cas& c : cas) {
    Clef clef = Cle(c.type == 7 ? 1 : c.type);
    clef.type = c.type;
    clef.decalageOctave = c.octave;
    const auto places = Places(Enregistre([&] { TraceTonaliteArmature(staff, nullptr, nullptr, &clef, 10, 2, 1, 0); }));
    std::vector<int> g;
    for (const Glyphe& p : places) g.push_back(std::get<2>(p));
    EXPECT_EQ(g, c.glyphes) << c.type << " " << int(c.octave);
    if (places.empty()) continue;
    // The treble clef stands on the bottom line; the bass clef a little lower.
    if (c.type == kClefSol) {
      EXPECT_EQ(std::get<1>(places[0]), 140);
    }
    if (c.type == kClefFa) {
      EXPECT_GT(std::get<1>(places[0]), 140);
    }
    // Eight or fifteen above the clef's top, below its bottom.
    if (c.octave > 0) {
      EXPECT_LT(std::get<1>(places[1]), 140 - 24);
    }
    if (c.octave < 0) {
      EXPECT_GT(std::get<1>(places[1]), 140);
    }
  }
}

TEST_F(PorteeQuarvelTest, KeysStartAfterTheClefAndFitTheirWidth) {
  // A full staff and a small one (a clef's advance ends at its ink there).
  for (int16_t unite : {72, 36}) {
    (*staff)->aspect.tailleUnite = unite;
    // The bar pass gives each key sign a twelfth of the unit size.
    const int16_t extra = int16_t(Zoom(unite) / 12);
    for (int16_t index : {1, 4, 7, 8, 14}) {
      const Tonalite key = Armure(index);
      for (uint32_t type : {kClefSol, kClefFa, kClefUt}) {
        SCOPED_TRACE(testing::Message() << "unit " << unite << " key " << index << " clef " << type);
        // The room of a line's clef: a treble clef's advance at the staff's size.
        TextFontMusicale(staff, unite);
        const int clef = CharWidthCaractereMusical(38);
        const Clef c = Cle(type);
        int16_t fin = 0;
        const auto places =
            Places(Enregistre([&] { fin = TraceTonaliteArmature(staff, nullptr, &key, &c, 10, extra, 1, 1); }));
        ASSERT_GE(places.size(), 2u);
        // Every key sign stands clear of the clef, past its whole advance: a
        // 1-sharp key never reads as C major, a 4-sharp key never as three
        // sharps, and a flat on the middle line does not touch the clef's
        // curl.
        for (size_t k = 1; k < places.size(); k++) EXPECT_GT(std::get<0>(places[k]), 10 + clef) << "sign " << k;
        // The widths the spacing reserves hold what is drawn, so that a
        // time signature after seven signs stays off the first note.
        const int16_t largeur =
            CalculeLargeurEcranArmatureComplete(staff, &key, nullptr, kVisibleClef | kVisibleArmure, nullptr);
        EXPECT_LE(fin - 10, largeur);
      }
    }
  }
}

// A clef change within a line is drawn smaller than the line's clef, on the
// same staff line, clear of the bar line before it and within the room of a
// line's clef.
TEST_F(PorteeQuarvelTest, AClefChangeWithinALineIsSmaller) {
  for (uint32_t type : {kClefSol, kClefFa}) {
    const Clef c = Cle(type);
    int16_t finLigne = 0, finChangement = 0;
    const auto ligne =
        Places(Enregistre([&] { finLigne = TraceTonaliteArmature(staff, nullptr, nullptr, &c, 10, 2, 1, 0); }));
    const auto changement = Places(Enregistre(
        [&] { finChangement = TraceTonaliteArmature(staff, nullptr, nullptr, &c, 10, 2, kCleChangement, 0); }));
    ASSERT_EQ(ligne.size(), 1u);
    ASSERT_EQ(changement.size(), 1u);
    EXPECT_EQ(std::get<2>(changement[0]), std::get<2>(ligne[0])) << type;
    const int debut = std::get<0>(changement[0]);
    EXPECT_GT(debut, std::get<0>(ligne[0])) << type;
    EXPECT_LE(finChangement, finLigne) << type;
    EXPECT_LE(finChangement - debut, (finLigne - 10) * 4 / 5) << type;
    EXPECT_GT(finChangement - debut, (finLigne - 10) / 2) << type;
    if (type == kClefSol) {
      EXPECT_EQ(std::get<1>(changement[0]), 140);
    }
  }
}

// Drums on a standard staff show the neutral clef, two heavy bars (not a
// frame), and no key.
TEST_F(PorteeQuarvelTest, DrumsOnAStandardStaffShowTheNeutralClefAndNoKey) {
  InitPorteeBatterieStd(staff);
  EXPECT_EQ((*staff)->vecteurs.HauteurRuban2Note, nullptr);
  const Clef clef = Cle(kClefSol);
  const Tonalite key = Armure(3);
  const auto ops = Enregistre([&] { TraceTonaliteArmature(staff, nullptr, &key, &clef, 10, 2, 1, 1); });
  EXPECT_TRUE(Places(ops).empty());
  EXPECT_EQ(Filtre(ops, {"PaintRect"}).size(), 2u);
  EXPECT_TRUE(Filtre(ops, {"FrameRect"}).empty());
}

TEST_F(PorteeQuarvelTest, TimeSignatures) {
  struct Cas {
    int16_t num, den, add1, add2;
    uint8_t symbole;
    std::string haut;
    bool chiffres;
  } cas[] = {
      {2, 2, 0, 0, 1, "C", false}, {4, 4, 0, 0, 1, "c", false},  {3, 4, 0, 0, 1, "3", true},
      {4, 4, 0, 0, 0, "4", true},  {5, 8, 3, 2, 0, "3+2", true},
  };
  for (const Cas& c : cas) {
    DivisionTemporelle d{};
    d.numerateur = c.num;
    d.denominateur = c.den;
    d.partieAdditive1 = c.add1;
    d.partieAdditive2 = c.add2;
    d.octet1 = c.symbole;
    const auto places = Places(Enregistre([&] { TraceDivisionTemps(staff, 10, 128, kSansLimiteDroite, &d); }));
    std::string haut;
    int yHaut = 0;
    std::vector<int> bas;
    for (const Glyphe& p : places) {
      if (haut.size() < c.haut.size()) {
        haut += char(std::get<2>(p));
        yHaut = std::get<1>(p);
      } else {
        bas.push_back(std::get<2>(p));
      }
    }
    EXPECT_EQ(haut, c.haut);
    if (!c.chiffres) {
      EXPECT_EQ(yHaut, 128);  // a symbol on the middle line
      EXPECT_TRUE(bas.empty());
      continue;
    }
    EXPECT_EQ(yHaut, 128 - 6);  // numbers an interline above and below it
    ASSERT_EQ(bas.size(), 1u);
    EXPECT_EQ(bas[0], '0' + c.den);
    EXPECT_GT(std::get<1>(places.back()), 128);
  }
  // A right limit puts the signature right before it.
  DivisionTemporelle d{};
  d.numerateur = d.denominateur = 4;
  const auto places = Places(Enregistre([&] { TraceDivisionTemps(staff, 10, 128, 300, &d); }));
  ASSERT_FALSE(places.empty());
  EXPECT_GT(std::get<0>(places[0]), 250);
}

TEST_F(PorteeQuarvelTest, NotesAndSignsOnTheStaff) {
  (*staff)->modeQueues = 0;
  struct Cas {
    int8_t kind;
    int16_t y;
    bool bas;
  } cas[] = {
      {64, 140, false},             // E4 on the bottom line
      {71, 128, true},              // B4, the middle line: stem down
      {69, 131, false},             // A4 below it
      {kSigneSpecial, 134, false},  // the one-bar repeat sign: one interline up
      {kSigneSilence, 128, false},  // rests: two
  };
  for (const Cas& c : cas) {
    Signe s;
    RazNote(&s, c.kind, 40320);
    uint8_t flags = 0;
    EXPECT_EQ((*staff)->vecteurs.vect_Note2Ecr(staff, 0, -1, &s, &flags), c.y) << int(c.kind);
    EXPECT_EQ((flags & 128) != 0, c.bas) << int(c.kind);
    if (c.kind < 0) {
      EXPECT_EQ(flags, 2);
    }
  }
  // Line positions outside -5..10 read as hidden.
  EXPECT_FALSE(IsAfficheLignePortee(staff, 11));
  EXPECT_FALSE(IsAfficheLignePortee(staff, -6));
  SetAfficheLignePortee(staff, 11, 1);
  EXPECT_TRUE(IsAfficheLignePortee(staff, 0));
}

// A rest's offset counts thirds of a staff step on a staff of any size: a
// voice's rest moved two interlines off the middle lands on the bottom or top
// line (a whole rest there hangs from a line and reads as one, never as a
// half rest on a ledger line).
TEST_F(PorteeQuarvelTest, RestOffsetsFollowTheStaffSize) {
  struct Cas {
    int8_t offset;
    float lignes;  // interlines above the bottom line
  } cas[] = {{0, 2.0f}, {-12, 0.0f}, {12, 4.0f}, {3, 2.5f}, {-6, 1.0f}};
  for (const auto& [taille, il] : {std::pair{72, 6.0f}, std::pair{60, 5.0f}, std::pair{90, 7.5f}}) {
    (*staff)->aspect.tailleUnite = uint16_t(taille);
    (*staff)->interligne = il;
    for (const Cas& c : cas) {
      Signe s;
      RazNote(&s, kSigneSilence, 161280);
      s.decalageSilence = c.offset;
      uint8_t flags = 0;
      EXPECT_EQ((*staff)->vecteurs.vect_Note2Ecr(staff, 0, -1, &s, &flags), int(140.0f - c.lignes * il))
          << "size " << taille << ", offset " << int(c.offset);
    }
  }
}

// A note's piano-roll area lies around its head: from its x rightwards,
// around its y; a rest's reaches up from its y.
TEST_F(PorteeQuarvelTest, NoteAreasOnThePianoRollHoldTheirNote) {
  AjouteSigne(staff, 64, 40320, 100, 0);
  AjouteSigne(staff, kSigneSilence, 40320, 100, 0);
  for (int32_t i : {0, 1}) {
    BigRect r{};
    ASSERT_EQ((*staff)->vecteurs.CvtIndexNoteEnAireRuban(staff, i, &r), 1) << i;
    const int32_t x = CvtIndexNoteEnPixelRubanSelonSensCorps(staff, i);
    const int32_t y = CvtIndexNoteEnPosRubanLin(staff, i);
    EXPECT_EQ(r.left, x) << i;
    EXPECT_GT(r.right, r.left) << i;
    EXPECT_LT(r.top, y) << i;
    EXPECT_GT(r.bottom, y) << i;
  }
}

}  // namespace
