// Tuplets: the number of a one-note tuplet, a tuplet split between stem
// directions joined into one bracket, brackets too short for their number,
// hidden numbers, and the list released after the stage.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <utility>

#include "NotationFixtures.h"
#include "model/Portee.h"
#include "model/Signe.h"
#include "notation/Nuplets.h"
#include "notation/ValeursNotes.h"
#include "platform/Memory.h"

namespace {

constexpr int kTrois = 163;  // the tuplet digit 3

struct NupletsTest : NotationTest {
  Portee p{};
  Portee* pp = &p;
  Portee** staff = &pp;
  Signe notes[8]{};
  NupletsTest() {
    p.largeurTete = 8;
    etatValeursNotes().nbQueue = 0;
  }
  ~NupletsTest() override {
    if (etatNuplets().tupletList) DisposeHandle(etatNuplets().tupletList);
    etatNuplets().tupletList = nullptr;
  }
  // A triplet eighth at tick t and x, its stem's tips, into the group.
  int16_t Note(int32_t t, int16_t x, uint8_t down, uint8_t beamed, uint16_t word = kDivisionTriolet | kTupletCrochet) {
    Signe& s = notes[etatValeursNotes().nbQueue];
    s.debut = t;
    s.duree = 13440;
    s.motTuplet = word;
    const int16_t k =
        AjouteQueue(8, x, 1, 20160, down, beamed, beamed, 0, 0, 0, 0, 0, etatValeursNotes().nbQueue, 0, 100, 0, &s);
    etatValeursNotes().TabQueue[k].tuplet = word;
    etatValeursNotes().TabQueue[k].tupletCrochet = kCrochetTupletDefaut;
    etatValeursNotes().TabQueue[k].extremiteHaut = 100;
    etatValeursNotes().TabQueue[k].extremiteBas = 130;
    return k;
  }
  static std::vector<std::string> Traits(const std::vector<std::string>& ops) {
    return Filtre(ops, {"Line", "ShortLine", "LineFrom", "ShortLineFrom"});
  }
  // The leftmost and rightmost x the strokes reach, the pen followed through
  // the picture's short forms.
  static std::pair<int, int> BoutsTraits(const std::vector<std::string>& ops) {
    int h = 0, v = 0, gauche = INT_MAX, droite = INT_MIN;
    const auto vu = [&](int x) {
      gauche = std::min(gauche, x);
      droite = std::max(droite, x);
    };
    for (const std::string& op : Traits(ops)) {
      int a = 0, b = 0, c = 0, d = 0;
      if (std::sscanf(op.c_str(), "Line (%d,%d) (%d,%d)", &a, &b, &c, &d) == 4) {
        vu(b);
        v = c, h = d;
      } else if (std::sscanf(op.c_str(), "ShortLine (%d,%d) %d %d", &a, &b, &c, &d) == 4) {
        vu(b);
        v = a + d, h = b + c;
      } else if (std::sscanf(op.c_str(), "LineFrom (%d,%d)", &a, &b) == 2) {
        vu(h);
        v = a, h = b;
      } else if (std::sscanf(op.c_str(), "ShortLineFrom %d %d", &c, &d) == 2) {
        vu(h);
        v += d, h += c;
      }
      vu(h);
    }
    return {gauche, droite};
  }
};

TEST_F(NupletsTest, OneNoteTupletDrawsItsNumberOffTheStem) {
  // Stem down: three hooks under the bottom; stem up: two above the top.
  const struct {
    uint8_t down;
    const char* position;
  } cas[] = {{1, "(145,"}, {0, "(90,"}};
  for (const auto& c : cas) {
    etatValeursNotes().nbQueue = 0;
    Note(0, 50, c.down, 0);
    ASSERT_TRUE(AjouteTuplets(staff, 0, 0, 1));
    const auto ops = Enregistre([&] { TraceTupletsCollectes(staff); });
    EXPECT_EQ(Glyphes(ops), std::vector<int>{kTrois});
    const auto texte = Filtre(ops, {"LongText"});
    ASSERT_EQ(texte.size(), 1u);
    EXPECT_NE(texte[0].find(c.position), std::string::npos) << texte[0];
    EXPECT_TRUE(Traits(ops).empty());
    EXPECT_EQ(etatNuplets().tupletList, nullptr);
  }
}

TEST_F(NupletsTest, ATupletSplitBetweenDirectionsIsJoined) {
  // The first note stems up (its own group); the other two stem down.
  Note(0, 50, 0, 1);
  Note(13440, 70, 1, 1);
  Note(26880, 90, 1, 0);
  // Recorded as two tuplets (the order of the walks: the down group first).
  ASSERT_TRUE(AjouteTuplets(staff, 1, 2, 1));
  ASSERT_TRUE(AjouteTuplets(staff, 0, 0, 1));
  const auto ops = Enregistre([&] { TraceTupletsCollectes(staff); });
  // One number, one bracket in two halves with its two hooks, from the first
  // note's head (x 50, 8 wide) to the last's (x 90).
  EXPECT_EQ(Glyphes(ops), std::vector<int>{kTrois});
  EXPECT_EQ(Traits(ops).size(), 4u);
  const auto [gauche, droite] = BoutsTraits(ops);
  EXPECT_GE(gauche, 50);
  EXPECT_LE(gauche, 58);
  EXPECT_GE(droite, 90);
  EXPECT_LE(droite, 98);
}

TEST_F(NupletsTest, BracketsAndHiddenNumbers) {
  // A second stem left of the first (a tie across a line start): the
  // bracket is shorter than its number: number only.
  Note(0, 50, 1, 0);
  Note(13440, 40, 1, 0);
  ASSERT_TRUE(AjouteTuplets(staff, 0, 1, 1));
  auto ops = Enregistre([&] { TraceTupletsCollectes(staff); });
  EXPECT_EQ(Glyphes(ops), std::vector<int>{kTrois});
  EXPECT_TRUE(Traits(ops).empty());
  // A hidden number: an unbroken bracket (hook, line, hook), no number.
  etatValeursNotes().nbQueue = 0;
  const uint16_t cache = kDivisionTriolet | kTupletCrochet | kTupletCache;
  Note(0, 50, 1, 0, cache);
  Note(13440, 80, 1, 0, cache);
  ASSERT_TRUE(AjouteTuplets(staff, 0, 1, 1));
  ops = Enregistre([&] { TraceTupletsCollectes(staff); });
  EXPECT_TRUE(Glyphes(ops).empty());
  EXPECT_EQ(Traits(ops).size(), 3u);
  // Without the bracket bit: the number alone.
  etatValeursNotes().nbQueue = 0;
  Note(0, 50, 1, 0, kDivisionTriolet);
  Note(13440, 80, 1, 0, kDivisionTriolet);
  ASSERT_TRUE(AjouteTuplets(staff, 0, 1, 1));
  ops = Enregistre([&] { TraceTupletsCollectes(staff); });
  EXPECT_EQ(Glyphes(ops), std::vector<int>{kTrois});
  EXPECT_TRUE(Traits(ops).empty());
}

TEST_F(NupletsTest, AnEmptyListIsReleased) {
  etatNuplets().tupletList = NewHandleClear(0);
  EXPECT_TRUE(Enregistre([&] { TraceTupletsCollectes(staff); }).empty());
  EXPECT_EQ(etatNuplets().tupletList, nullptr);
  // Records before the first tuplet start are not drawn.
  Note(0, 50, 1, 0);
  ASSERT_TRUE(AjouteTuplets(staff, 0, 0, 1));
  reinterpret_cast<TupletEntry*>(*etatNuplets().tupletList)[0].debut = 0;
  EXPECT_TRUE(Enregistre([&] { TraceTupletsCollectes(staff); }).empty());
  EXPECT_EQ(etatNuplets().tupletList, nullptr);
}

}  // namespace
